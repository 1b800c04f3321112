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
RunResult RunLumoctl(const std::vector<std::string>& arguments);

}  // namespace clitest
