#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace clitest {

struct RunResult {
  int exitCode = -1;
  std::string out;
  std::string err;
};

// The lumoctl program of this build: $LUMO_BINARY_DIR/src/cli/lumoctl, or
// beside the test program's build folder when the variable is not set.
std::filesystem::path LumoctlPath();

// Runs lumoctl with `arguments` (no shell), waits for it and collects its
// output. The program runs with the platform clock at time scale 0.
// Its standard input is empty (a prompt that waits for Enter sees the end
// of input at once); it runs in `workingDirectory` when one is given.
RunResult RunLumoctl(const std::vector<std::string>& arguments, const std::filesystem::path& workingDirectory = {});

// This process's environment for a spawned lumoctl, with LUMO_TIME_SCALE
// set to `timeScale`.
std::vector<std::string> EnvironmentWithTimeScale(const std::string& timeScale);

// The pointers execve and posix_spawn take: one per string, then nullptr.
// Valid while `strings` lives and is not changed.
std::vector<char*> PointerList(std::vector<std::string>& strings);

// Whether `text` holds `part`.
bool Contains(const std::string& text, const std::string& part);

// A whole file's bytes; empty when it cannot be read.
std::string ReadFile(const std::filesystem::path& path);

}  // namespace clitest
