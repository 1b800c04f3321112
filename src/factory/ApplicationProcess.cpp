#include "factory/ApplicationProcess.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <vector>

extern char** environ;

namespace factory {

namespace {

// The first descriptor the program does not get: 0, 1 and 2 stay.
constexpr int kFirstClosedDescriptor = 3;

class SpawnActions {
 public:
  SpawnActions() { ok_ = ::posix_spawn_file_actions_init(&actions_) == 0; }
  ~SpawnActions() {
    if (ok_) {
      ::posix_spawn_file_actions_destroy(&actions_);
    }
  }
  SpawnActions(const SpawnActions&) = delete;
  SpawnActions& operator=(const SpawnActions&) = delete;
  bool Ok() const { return ok_; }
  posix_spawn_file_actions_t* Get() { return &actions_; }

 private:
  posix_spawn_file_actions_t actions_{};
  bool ok_ = false;
};

}  // namespace

ApplicationProcess::~ApplicationProcess() {
  if (pid_ > 0) {
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
  }
}

std::optional<std::string> ApplicationProcess::Start(const std::string& path) {
  if (pid_ > 0) {
    return std::string("another program still runs");
  }
  if (path.empty()) {
    return std::string("no program selected");
  }
  SpawnActions actions;
  if (!actions.Ok() || ::posix_spawn_file_actions_addclosefrom_np(actions.Get(), kFirstClosedDescriptor) != 0) {
    return std::string("cannot prepare the program's start");
  }
  std::vector<char> program(path.begin(), path.end());
  program.push_back('\0');
  char* argv[] = {program.data(), nullptr};
  pid_t pid = -1;
  // posix_spawn, not posix_spawnp: the path is taken as it stands, never
  // searched for along PATH.
  const int error = ::posix_spawn(&pid, program.data(), actions.Get(), nullptr, argv, environ);
  if (error != 0) {
    return std::string(std::strerror(error));
  }
  pid_ = pid;
  exitCode_ = 0;
  return std::nullopt;
}

bool ApplicationProcess::PollEnded() {
  if (pid_ <= 0) {
    return true;
  }
  int status = 0;
  const pid_t done = ::waitpid(pid_, &status, WNOHANG);
  if (done == 0 || (done < 0 && errno == EINTR)) {
    return false;
  }
  exitCode_ = done > 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  pid_ = -1;
  return true;
}

std::string ApplicationStartPath(const std::string& stored) {
  namespace fs = std::filesystem;
  const fs::path path(stored);
  std::error_code error;
  if (stored.empty() || fs::exists(path, error) || path.has_extension()) {
    return stored;
  }
  const std::string withExe = stored + ".exe";
  return fs::exists(fs::path(withExe), error) ? withExe : stored;
}

}  // namespace factory
