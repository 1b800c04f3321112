/*
 * Checks across two real processes that an open still-image transport keeps a second process off
 * the same scanner until it is closed. The parent opens the scanner on its fixture bus, then runs
 * this same test program again through posix_spawn, filtered to StiSecondTool only. It passes the
 * device name, its user runtime folder and the expected Open result through environment variables.
 * The child attaches a device of that name to the global bus, shares the runtime folder, checks
 * Open against the expectation and writes a marker file, so the parent can tell the child really
 * ran rather than skipped.
 */
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "link/StiTransportSupport.h"
#include "platform/Directories.h"

// POSIX leaves environ for the program to declare; it lets the child inherit the parent's whole
// environment plus the three extra variables.
extern char** environ;

namespace {

// Only when all three of these variables are set does a process act as the child.
constexpr char kChildDevice[] = "LUMO_TEST_STI_CHILD_DEVICE";
constexpr char kChildRuntime[] = "LUMO_TEST_STI_CHILD_RUNTIME";
constexpr char kChildExpects[] = "LUMO_TEST_STI_CHILD_EXPECTS_OPEN";

// Starts this test program again, running only the child half below with the
// given device and lock folder; returns the child's exit code.
int RunChildTool(const std::string& device, bool expectsOpen) {
  // The strings in environment must outlive envp, whose pointers point into them until posix_spawn
  // returns.
  std::vector<std::string> environment;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    environment.emplace_back(*entry);
  }
  environment.push_back(std::string(kChildDevice) + "=" + device);
  environment.push_back(std::string(kChildRuntime) + "=" + platform::directories::UserRuntimeDirectory().string());
  environment.push_back(std::string(kChildExpects) + "=" + (expectsOpen ? "1" : "0"));
  std::vector<char*> envp;
  for (auto& text : environment) {
    envp.push_back(text.data());
  }
  envp.push_back(nullptr);

  const std::string program = platform::directories::ProgramPath().string();
  // The filter runs only the child half, and brief output keeps the parent's log short.
  std::string filter = "--gtest_filter=StiSecondTool.OpensOnlyWhenTheFirstToolLetsGo";
  std::string quiet = "--gtest_brief=1";
  std::vector<char*> argv{const_cast<char*>(program.c_str()), filter.data(), quiet.data(), nullptr};
  pid_t pid = 0;
  if (::posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), envp.data()) != 0) {
    return -1;
  }
  int status = 0;
  // -1 covers a failed spawn, a failed wait and a child ended by a signal, so a crash never reads
  // as the success value 0.
  if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) {
    return -1;
  }
  return WEXITSTATUS(status);
}

class StiProcessLockTest : public stitest::StiBusFixture {};

}  // namespace

// The half that runs in the second process; skipped in a normal run.
TEST(StiSecondTool, OpensOnlyWhenTheFirstToolLetsGo) {
  const char* device = std::getenv(kChildDevice);
  const char* runtime = std::getenv(kChildRuntime);
  const char* expects = std::getenv(kChildExpects);
  if (device == nullptr || runtime == nullptr || expects == nullptr) {
    GTEST_SKIP() << "runs only as the second tool of StiProcessLockTest";
  }
  // Share the first tool's lock folder.
  ::setenv("XDG_RUNTIME_DIR", runtime, 1);
  platform::DeviceBus::Instance().Attach(std::make_shared<testfake::FakeScsiDevice>(device, "VEXOR MX-5270A USB"));
  {
    stitest::CandidateSti transport({stitest::k5270});
    // expects is "1" or "0", so Open must succeed only in the second run, after the parent has
    // closed its transport.
    EXPECT_EQ(transport.Open(), std::string(expects) == "1");
  }
  // Tells the first tool that this half really ran.
  std::ofstream(std::filesystem::path(runtime) / (std::string("second-tool-ran-") + expects));
  platform::DeviceBus::Instance().Detach(device);
}

TEST_F(StiProcessLockTest, SecondProcessCannotOpenTheScannerWhileTheFirstHasIt) {
  const std::string device = "shared-scanner-" + std::to_string(::getpid());
  AddScanner(device, "VEXOR MX-5270A USB");
  stitest::CandidateSti transport({stitest::k5270});
  ASSERT_TRUE(transport.Open());
  const auto runtime = platform::directories::UserRuntimeDirectory();
  EXPECT_EQ(RunChildTool(device, false), 0) << "the second tool must not get the scanner";
  // The marker name ends in the expectation, so each run proves that its own child half ran, not
  // only an earlier one.
  EXPECT_TRUE(std::filesystem::exists(runtime / "second-tool-ran-0"));
  transport.Close();
  EXPECT_EQ(RunChildTool(device, true), 0) << "once released, the second tool gets it";
  EXPECT_TRUE(std::filesystem::exists(runtime / "second-tool-ran-1"));
}
