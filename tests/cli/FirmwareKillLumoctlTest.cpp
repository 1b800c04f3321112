// `lumoctl firmware load` killed at several points of the load: the
// virtual scanner's state file stays readable, the scanner runs its main or
// its boot program, every block the load reported written is in the flash
// (the virtual flash outlives the program, as a real one does), and the
// backup the load took (if it got that far) brings every block back.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "LumoctlRunner.h"
#include "firmware/FirmwareLoadFiles.h"
#include "firmware/FirmwareLoadSrecCat.h"
#include "firmware/FlashBackup.h"
#include "support/TempDir.h"

namespace {

using clitest::Contains;

using firmtest::Pattern;

// The bytes the last "write N / M" progress line of `log` reports.
std::size_t LastReportedWrite(const std::string& log) {
  const std::string line = "\nwrite ";
  const auto at = ("\n" + log).rfind(line);
  if (at == std::string::npos) {
    return 0;
  }
  std::size_t value = 0;
  for (std::size_t i = at + line.size() - 1; i < log.size() && log[i] >= '0' && log[i] <= '9'; ++i) {
    value = value * 10 + static_cast<std::size_t>(log[i] - '0');
  }
  return value;
}

class FirmwareKillLumoctl : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(std::filesystem::exists(clitest::LumoctlPath())) << clitest::LumoctlPath(); }

  std::vector<std::string> Arguments(const std::vector<std::string>& command) const {
    std::vector<std::string> all{clitest::LumoctlPath().string(), "--profile", (dir_ / "profile").string(),
                                 "--virtual=" + (dir_ / "state").string()};
    all.insert(all.end(), command.begin(), command.end());
    return all;
  }

  struct Outcome {
    int exitCode = -1;
    std::string out;
    std::string err;
  };

  Outcome Lumoctl(const std::vector<std::string>& command) {
    const auto all = Arguments(command);
    const auto out = dir_ / ("out" + std::to_string(++runs_));
    const auto err = dir_ / ("err" + std::to_string(runs_));
    Outcome run;
    run.exitCode = firmtest::RunProgram(all[0], {all.begin() + 1, all.end()}, out, err, {"LUMO_TIME_SCALE=0.1"});
    run.out = firmtest::ReadText(out);
    run.err = firmtest::ReadText(err);
    return run;
  }

  // Starts lumoctl and kills it (SIGKILL) after `after` of real time;
  // true when the kill ended it, false when it had finished before.
  bool RunAndKill(const std::vector<std::string>& command, std::chrono::milliseconds after) {
    auto words = Arguments(command);
    std::vector<char*> argv = clitest::PointerList(words);
    std::vector<std::string> environment = clitest::EnvironmentWithTimeScale("0.1");
    std::vector<char*> envp = clitest::PointerList(environment);
    const auto log = dir_ / ("killed" + std::to_string(++runs_));
    lastLog_ = log;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    pid_t child = 0;
    const int spawned = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    EXPECT_EQ(spawned, 0);
    if (spawned != 0) {
      return false;
    }
    std::this_thread::sleep_for(after);
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFSIGNALED(status);
  }

  std::vector<std::uint8_t> ReadBank() {
    const auto file = dir_ / "bank.bin";
    std::filesystem::remove(file);
    const Outcome run = Lumoctl({"flash", "read", "0x10000000", "0x110000", "--out", file.string()});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    return firmtest::ReadBytes(file);
  }

  // The newest backup whose description was written completely, if any.
  static std::optional<std::filesystem::path> NewestBackup() {
    std::optional<std::filesystem::path> newest;
    std::filesystem::file_time_type newestTime{};
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(firmware::DefaultBackupDirectory(), error)) {
      if (entry.path().extension() == ".bin" && std::filesystem::exists(firmware::SidecarPath(entry.path()))) {
        const auto time = entry.last_write_time();
        if (!newest || time > newestTime) {
          newest = entry.path();
          newestTime = time;
        }
      }
    }
    return newest;
  }

  testsupport::TempDir dir_;
  int runs_ = 0;
  std::filesystem::path lastLog_;  // what the last killed lumoctl printed
};

TEST_F(FirmwareKillLumoctl, AKilledLoadLeavesAScannerThatTheBackupBringsBack) {
  // Nine blocks: with the flash's real erase and write times a load takes
  // about two seconds at this time scale.
  const auto file = firmtest::SRecordFile()
                        .Data(0x10000000, Pattern(0x70000, 21))
                        .Data(0x10070000, Pattern(0x800, 22))
                        .Data(0x10100000, Pattern(0x10000, 23))
                        .Save(dir_ / "new.mot")
                        .string();
  const auto before = ReadBank();
  ASSERT_EQ(before.size(), 0x110000u);
  std::filesystem::remove_all(firmware::DefaultBackupDirectory());

  // The bank after a complete load, and its blocks in the order they are written.
  std::vector<std::uint8_t> loaded(0x110000, 0xFF);
  const auto put = [&loaded](std::size_t offset, const std::vector<std::uint8_t>& bytes) {
    std::copy(bytes.begin(), bytes.end(), loaded.begin() + static_cast<std::ptrdiff_t>(offset));
  };
  put(0, Pattern(0x70000, 21));
  put(0x70000, Pattern(0x800, 22));
  put(0x100000, Pattern(0x10000, 23));
  const std::vector<std::size_t> blockOrder = {0,       0x10000, 0x20000, 0x30000, 0x40000,
                                               0x50000, 0x60000, 0x70000, 0x100000};
  constexpr std::size_t kBlock = 0x10000;

  // The kills land at fractions of one whole load timed on this machine,
  // so that a slow build (sanitizers) or a busy machine still meets every
  // stage of the load. The whole load's backup brings the bank back.
  const auto started = std::chrono::steady_clock::now();
  const Outcome whole = Lumoctl({"firmware", "load", file});
  const auto loadTime =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
  ASSERT_EQ(whole.exitCode, 0) << whole.err;
  ASSERT_TRUE(ReadBank() != before);
  const auto wholeBackup = NewestBackup();
  ASSERT_TRUE(wholeBackup);
  ASSERT_EQ(Lumoctl({"flash", "restore", wholeBackup->string(), "--auto-reset"}).exitCode, 0);
  ASSERT_TRUE(ReadBank() == before);

  int killed = 0;
  int changed = 0;  // kills that left the flash changed
  int bootSeen = 0;
  int blocksChecked = 0;
  for (const double fraction : {0.05, 0.15, 0.25, 0.35, 0.45, 0.55, 0.65, 0.8, 0.95}) {
    const auto ms = static_cast<int>(static_cast<double>(loadTime.count()) * fraction);
    SCOPED_TRACE("killed after " + std::to_string(ms) + " ms of a " + std::to_string(loadTime.count()) + " ms load");
    const auto previous = NewestBackup();
    killed += RunAndKill({"firmware", "load", file}, std::chrono::milliseconds(ms)) ? 1 : 0;

    const Outcome status = Lumoctl({"sim", "status"});
    ASSERT_EQ(status.exitCode, 0) << "the state file cannot be read: " << status.err;
    const bool boot = Contains(status.out, "program: boot");
    EXPECT_TRUE(boot || Contains(status.out, "program: main")) << status.out;

    const auto backup = NewestBackup();
    const auto after = ReadBank();
    ASSERT_EQ(after.size(), loaded.size());
    if (after != before) {
      ++changed;
    }
    // Every block the load reported written before it died was erased and
    // written for good.
    const std::size_t written = LastReportedWrite(firmtest::ReadText(lastLog_));
    for (std::size_t k = 0; k < std::min(written / kBlock, blockOrder.size()); ++k) {
      const auto from = static_cast<std::ptrdiff_t>(blockOrder[k]);
      EXPECT_TRUE(std::equal(after.begin() + from, after.begin() + from + static_cast<std::ptrdiff_t>(kBlock),
                             loaded.begin() + from))
          << "block at bank offset " << blockOrder[k] << " was reported written but is not in the flash";
      ++blocksChecked;
    }
    if (written > 0) {
      EXPECT_NE(after, before) << "writes were reported, the flash is unchanged";
    }
    bootSeen += boot ? 1 : 0;
    if (backup && backup != previous) {
      const Outcome restore = Lumoctl({"flash", "restore", backup->string(), "--auto-reset"});
      ASSERT_EQ(restore.exitCode, 0) << restore.err;
    } else {
      // Killed before its backup was complete: the load had not erased anything yet.
      EXPECT_EQ(after, before);
      if (boot) {
        ASSERT_EQ(Lumoctl({"reselect"}).exitCode, 0);
      }
    }
    EXPECT_TRUE(ReadBank() == before) << "the flash did not come back";
    EXPECT_TRUE(Contains(Lumoctl({"sim", "status"}).out, "program: main"));
  }
  EXPECT_GE(killed, 5) << "too few kills hit a running load";
  EXPECT_GE(bootSeen, 1) << "no kill came after the switch into the boot program";
  EXPECT_GE(changed, 1) << "no kill left a half-written flash behind";
  EXPECT_GE(blocksChecked, 1) << "no kill came after a whole block was reported written";
}

}  // namespace
