/*
 * Launches the built lumoctl as a child process and collects what it did. LumoctlPath finds the
 * binary. RunLumoctl spawns it with stdin from /dev/null and with stdout and stderr sent to files
 * in a temporary folder, waits for it, then reads both files back with ReadFile into a RunResult.
 * The child inherits this process's environment, which RunLumoctl first changes by setting
 * LUMO_TIME_SCALE to 0.
 */
#include "LumoctlRunner.h"

#include <spawn.h>
#include <sys/wait.h>

#include <fcntl.h>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "platform/Directories.h"
#include "support/TempDir.h"

extern char** environ;

namespace clitest {

std::filesystem::path LumoctlPath() {
  // An empty LUMO_BINARY_DIR counts as unset and falls through to the path beside the test
  // program.
  if (const char* binaryDir = std::getenv("LUMO_BINARY_DIR"); binaryDir != nullptr && *binaryDir != '\0') {
    return std::filesystem::path(binaryDir) / "src" / "cli" / "lumoctl";
  }
  // <build>/tests/test_cli
  return platform::directories::ProgramPath().parent_path().parent_path() / "src" / "cli" / "lumoctl";
}

RunResult RunLumoctl(const std::vector<std::string>& arguments, const std::filesystem::path& workingDirectory) {
  testsupport::TempDir outputs;
  const auto outPath = outputs / "stdout";
  const auto errPath = outputs / "stderr";
  const std::string program = LumoctlPath().string();

  std::vector<std::string> words{program};
  words.insert(words.end(), arguments.begin(), arguments.end());
  // These pointers point into words, which stays unchanged until posix_spawn has used them, and
  // the trailing nullptr ends the list.
  std::vector<char*> argv;
  for (auto& word : words) {
    argv.push_back(word.data());
  }
  argv.push_back(nullptr);

  ::setenv("LUMO_TIME_SCALE", "0", 1);
  // File actions run in the child in the order they were added, so the stdout and stderr opens
  // come after any chdir.
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  if (!workingDirectory.empty()) {
    posix_spawn_file_actions_addchdir_np(&actions, workingDirectory.c_str());
  }
  posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  pid_t child = 0;
  const int spawned = posix_spawn(&child, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) {
    throw std::runtime_error("cannot start " + program);
  }
  int status = 0;
  // A wait interrupted by a signal is retried, and any other error means the child's status is
  // lost.
  while (::waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) {
      throw std::runtime_error("lost " + program);
    }
  }
  RunResult result;
  // A child killed by a signal gets the shell convention, so signal 9 gives exit code 137.
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  result.out = ReadFile(outPath);
  result.err = ReadFile(errPath);
  return result;
}

std::vector<std::string> EnvironmentWithTimeScale(const std::string& timeScale) {
  std::vector<std::string> environment;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    // rfind from position 0 is a prefix test, and the '=' keeps a name such as LUMO_TIME_SCALEX
    // from being dropped. Every existing LUMO_TIME_SCALE entry gives way to the one appended
    // below.
    if (std::string(*entry).rfind("LUMO_TIME_SCALE=", 0) != 0) {
      environment.emplace_back(*entry);
    }
  }
  environment.push_back("LUMO_TIME_SCALE=" + timeScale);
  return environment;
}

std::vector<char*> PointerList(std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  for (auto& text : strings) {
    pointers.push_back(text.data());
  }
  pointers.push_back(nullptr);
  return pointers;
}

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace clitest
