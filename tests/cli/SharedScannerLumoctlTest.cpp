// Several lumoctl programs on one virtual scanner at once, as people run
// them from two shells: the scanner is one device, so a second program
// waits for the first and nothing either of them did is lost. Another state
// file is another scanner, free at once.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "LumoctlRunner.h"
#include "firmware/FirmwareLoadFiles.h"
#include "firmware/FirmwareLoadSrecCat.h"
#include "platform/sti/DeviceLockFile.h"
#include "sim/StateFile.h"
#include "support/TempDir.h"

namespace {

using clitest::Contains;

using firmtest::Pattern;

// exitCode stays -1 unless a run sets it.
struct Outcome {
  int exitCode = -1;
  std::string out;
  std::string err;
};

class SharedScannerLumoctl : public ::testing::Test {
 protected:
  // ASSERT in SetUp skips the test body when the lumoctl executable is not built.
  void SetUp() override { ASSERT_TRUE(std::filesystem::exists(clitest::LumoctlPath())) << clitest::LumoctlPath(); }

  // Runs at a tenth of real time: the scanner's restarts during a load take
  // real time, long enough for the other program to start meanwhile.
  Outcome Lumoctl(const std::vector<std::string>& arguments, const std::filesystem::path& state = {}) {
    // An empty state argument selects the fixture's state_; another path is a separate virtual
    // scanner.
    std::vector<std::string> all{"--profile", (dir_ / "profile").string(),
                                 "--virtual=" + (state.empty() ? state_ : state).string()};
    all.insert(all.end(), arguments.begin(), arguments.end());
    // runs_ is atomic because Start runs Lumoctl on other threads, and each run needs its own out
    // and err file names.
    const int run = ++runs_;
    const auto out = dir_ / ("out" + std::to_string(run));
    const auto err = dir_ / ("err" + std::to_string(run));
    Outcome outcome;
    outcome.exitCode = firmtest::RunProgram(clitest::LumoctlPath().string(), all, out, err, {"LUMO_TIME_SCALE=0.1"});
    outcome.out = firmtest::ReadText(out);
    outcome.err = firmtest::ReadText(err);
    return outcome;
  }

  std::future<Outcome> Start(std::vector<std::string> arguments) {
    // Runs Lumoctl on a new thread; arguments are copied into the lambda, and this is captured, so
    // the future must be collected with get() before the fixture goes away.
    return std::async(std::launch::async, [this, arguments] { return Lumoctl(arguments); });
  }

  std::string Firmware() {
    // Writes an S-record firmware file from Pattern data to dir_ and returns its path for the load
    // and verify commands.
    return firmtest::SRecordFile().Data(0x10030000, Pattern(0x20000, 7)).Save(dir_ / "firmware.mot").string();
  }

  testsupport::TempDir dir_;
  std::filesystem::path state_ = dir_ / "scanner.state";
  std::atomic<int> runs_{0};
};

// Inode and modification time in nanoseconds: a rewrite by rename changes the inode, an in-place
// write changes the time, and either makes two stamps differ.
struct FileStamp {
  ino_t inode = 0;
  std::int64_t modified = 0;
  bool operator==(const FileStamp&) const = default;
};

FileStamp Stamp(const std::filesystem::path& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) {
    // A missing file gives an all-zero stamp.
    return {};
  }
  return {info.st_ino, std::int64_t{info.st_mtim.tv_sec} * 1000000000 + info.st_mtim.tv_nsec};
}

TEST_F(SharedScannerLumoctl, CommandsThatChangeNothingLeaveTheStateFileAlone) {
  ASSERT_EQ(Lumoctl({"tur"}).exitCode, 0);
  const FileStamp before = Stamp(state_);
  // A nonzero inode proves the first tur created the state file.
  ASSERT_NE(before.inode, 0u);
  for (const char* command : {"tur", "identify", "serial"}) {
    const Outcome run = Lumoctl({command});
    EXPECT_EQ(run.exitCode, 0) << command << ": " << run.err;
    EXPECT_EQ(Stamp(state_), before) << command << " rewrote an unchanged state file";
  }
}

// The measurement scripts divide system calls by the scanner commands sent.
TEST_F(SharedScannerLumoctl, CountCommandsReportsTheCommandsTheScannerAnswered) {
  const Outcome counted = Lumoctl({"--count-commands", "tur"});
  ASSERT_EQ(counted.exitCode, 0) << counted.err;
  const std::string prefix = "virtual scanner: ";
  // With --count-commands stderr holds "virtual scanner: N"; stoi reads N from just after the
  // prefix.
  const std::size_t at = counted.err.find(prefix);
  ASSERT_NE(at, std::string::npos) << counted.err;
  EXPECT_GT(std::stoi(counted.err.substr(at + prefix.size())), 0) << counted.err;
  const Outcome plain = Lumoctl({"tur"});
  EXPECT_FALSE(Contains(plain.err, prefix)) << "only when asked";
}

TEST_F(SharedScannerLumoctl, AnIdentifyDuringAFirmwareLoadWaitsAndUndoesNothing) {
  const std::string firmware = Firmware();
  for (int attempt = 0; attempt < 2; ++attempt) {
    // Two attempts, each starting the identify 150 ms into a background load so that it meets the
    // load in progress.
    auto load = Start({"firmware", "load", "--auto-reset", firmware});
    std::this_thread::sleep_for(std::chrono::milliseconds{150});
    const Outcome identify = Lumoctl({"identify"});
    // get() waits for the load to finish before its outcome is checked.
    const Outcome loaded = load.get();
    ASSERT_EQ(loaded.exitCode, 0) << loaded.err;
    EXPECT_EQ(identify.exitCode, 0) << identify.err;
    // A verify that fails means the identify's run overwrote what the load wrote.
    const Outcome verify = Lumoctl({"firmware", "verify", firmware});
    EXPECT_EQ(verify.exitCode, 0) << "attempt " << attempt << ": the load was undone\n" << verify.err;
  }
}

TEST_F(SharedScannerLumoctl, SerialNumbersSetBesideAnIdentifyLoopAllStay) {
  ASSERT_EQ(Lumoctl({"tur"}).exitCode, 0);
  std::atomic<bool> stop{false};
  std::atomic<int> identifyFailures{0};
  // Runs identify back to back until stop is set; failures are counted atomically across threads.
  std::thread identifyLoop([&] {
    while (!stop) {
      if (Lumoctl({"identify"}).exitCode != 0) {
        ++identifyFailures;
      }
    }
  });
  std::vector<std::string> lost;
  // Thirty serials SN1000 to SN1029, each read back right after it is set while the identify loop
  // runs.
  for (int i = 0; i < 30; ++i) {
    const std::string serial = "SN" + std::to_string(1000 + i);
    const Outcome set = Lumoctl({"serial", "--set", serial});
    ASSERT_EQ(set.exitCode, 0) << set.err;
    const Outcome read = Lumoctl({"serial"});
    if (!Contains(read.out, serial)) {
      lost.push_back(serial + " (read back: " + read.out + ")");
    }
  }
  stop = true;
  identifyLoop.join();
  EXPECT_TRUE(lost.empty()) << lost.size() << " lost, first " << lost.front();
  EXPECT_EQ(identifyFailures, 0);
  // The last serial set must be the one that stays.
  EXPECT_TRUE(Contains(Lumoctl({"serial"}).out, "SN1029"));
}

TEST_F(SharedScannerLumoctl, PaperPutInDuringALoadReachesTheScannerAndStays) {
  const std::string firmware = Firmware();
  // Five sheets are put in while the load runs in the background; the status afterwards must count
  // all five.
  auto load = Start({"firmware", "load", firmware});
  constexpr int kSheets = 5;
  for (int i = 0; i < kSheets; ++i) {
    const Outcome paper = Lumoctl({"sim", "paper-in", "1"});
    EXPECT_EQ(paper.exitCode, 0) << paper.err;
  }
  const Outcome loaded = load.get();
  ASSERT_EQ(loaded.exitCode, 0) << loaded.err;
  const Outcome status = Lumoctl({"sim", "status"});
  EXPECT_TRUE(Contains(status.out, "sheets-in-feeder: " + std::to_string(kSheets) + "\n")) << status.out;
  const Outcome verified = Lumoctl({"firmware", "verify", firmware});
  EXPECT_EQ(verified.exitCode, 0) << verified.err;
}

TEST_F(SharedScannerLumoctl, AnotherStateFileIsAnotherScannerAndABusyOneSaysWhoHasIt) {
  ASSERT_EQ(Lumoctl({"tur"}).exitCode, 0);
  // This test program stands for a lumotool that holds the scanner.
  platform::sti::DeviceLockFile held(sim::StateFile::ScannerName(state_));
  ASSERT_EQ(held.Acquire(std::chrono::milliseconds{0}), platform::sti::kOk);

  const auto started = std::chrono::steady_clock::now();
  // A different state file must not wait for that lock; five seconds bounds the run.
  const Outcome other = Lumoctl({"identify"}, dir_ / "other.state");
  EXPECT_EQ(other.exitCode, 0) << other.err;
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds{5}) << "it waited for a lock not its own";

  // The same state file must fail with 1 and name this test's process id.
  const Outcome busy = Lumoctl({"tur"});
  EXPECT_EQ(busy.exitCode, 1);
  EXPECT_EQ(busy.err, "The scanner is in use by another program (process " + std::to_string(::getpid()) + ").\n");
  EXPECT_FALSE(Contains(busy.err, "No Devices Found."));
}

TEST_F(SharedScannerLumoctl, AChangeThatCannotBeSavedIsAnErrorNamingTheFile) {
  // A state file of about 70 KB (one flash block differs from the factory
  // image), and a file size limit that lets it be read but not written:
  // this fails the write whoever runs the test.
  sim::StateFile::Contents contents{sim::StoredState::Factory(sim::Model::Mx5270A), {}, sim::Program::Main};
  // Filling block 5 makes the flash differ from the factory image, which grows the saved file past
  // 40 KB.
  auto block = contents.stored.flash.BlockBytes(5);
  std::fill(block.begin(), block.end(), std::uint8_t{0x5A});
  sim::StateFile::Save(state_, contents);
  ASSERT_GT(std::filesystem::file_size(state_), 40u * 1024);

  const auto out = dir_ / "limited.out";
  const auto err = dir_ / "limited.err";
  // The shell sets a file size limit and ignores SIGXFSZ, so an oversized write fails with an
  // error instead of killing the process; exec then runs lumoctl, passed as $0, with its
  // arguments.
  const std::string script = "ulimit -f 40 && trap '' XFSZ && exec \"$0\" \"$@\"";
  const int exitCode =
      firmtest::RunProgram("/bin/sh",
                           {"-c", script, clitest::LumoctlPath().string(), "--profile", (dir_ / "profile").string(),
                            "--virtual=" + state_.string(), "serial", "--set", "LIMITED1"},
                           out, err, {"LUMO_TIME_SCALE=0"});
  const std::string errors = firmtest::ReadText(err);
  EXPECT_EQ(exitCode, 1) << errors;
  EXPECT_TRUE(Contains(errors, state_.string())) << errors;
  // The failed save must leave the old serial in the state file.
  EXPECT_FALSE(Contains(Lumoctl({"serial"}).out, "LIMITED1"));
}

}  // namespace
