#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "platform/Clock.h"
#include "support/TempDir.h"

// Every test program runs with the platform clock at time scale 0 (fixed
// waits take no real time) and with its own settings store, so no test ever
// reads or writes the user's real profile.
int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  platform::Clock::SetTimeScale(0.0);
  auto profile = std::make_unique<testsupport::TempDir>();
  ::setenv("LUMO_PROFILE_DIR", profile->Path().c_str(), 1);
  auto runtime = std::make_unique<testsupport::TempDir>();
  ::setenv("XDG_RUNTIME_DIR", runtime->Path().c_str(), 1);
  // Flash backups and other data files go to a folder of this run.
  auto data = std::make_unique<testsupport::TempDir>();
  ::setenv("XDG_DATA_HOME", data->Path().c_str(), 1);
  return RUN_ALL_TESTS();
}
