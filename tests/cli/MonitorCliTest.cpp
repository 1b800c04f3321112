// lumoctl's live monitors on the virtual scanner: a header and one row per
// reading, rows that follow the scanner, refused arguments, and Ctrl-C
// ending the run cleanly with the motors stopped.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "LumoctlRunner.h"
#include "support/TempDir.h"

namespace {

using clitest::RunLumoctl;
using clitest::RunResult;

// Splits text at newlines with getline, so an empty text gives no lines and a last line without a
// newline still counts; a run that printed nothing yields an empty vector.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    lines.push_back(line);
  }
  return lines;
}

// Splits one row at commas with getline, which drops a trailing empty field: "a,b," gives two
// fields, not three, and that matters for the column counts the tests compare.
std::vector<std::string> Fields(const std::string& row) {
  std::vector<std::string> fields;
  std::istringstream in(row);
  for (std::string field; std::getline(in, field, ',');) {
    fields.push_back(field);
  }
  return fields;
}

// The value of column `name` in every row.
std::vector<int> Column(const std::string& out, const std::string& name) {
  // Returns the column named in the header's first line, parsed from each later line; an empty
  // output or a missing name gives an empty vector rather than failing.
  const auto lines = Lines(out);
  std::vector<int> values;
  if (lines.empty()) {
    return values;
  }
  const auto header = Fields(lines[0]);
  const auto at = std::find(header.begin(), header.end(), name);
  if (at == header.end()) {
    return values;
  }
  // Position of the name in the header, used for every data row; a row shorter than the header
  // makes at() throw.
  const auto index = static_cast<std::size_t>(at - header.begin());
  for (std::size_t i = 1; i < lines.size(); ++i) {
    // Base 0 lets stoi read decimal or 0x-prefixed values, so "1,120" under "reading,level" gives
    // 120 for "level"; a non-numeric field throws.
    values.push_back(std::stoi(Fields(lines[i]).at(index), nullptr, 0));
  }
  return values;
}

// A mean in double; an empty vector gives 0.0 instead of dividing by zero, so a run without rows
// fails the greater-than checks instead of producing NaN.
double Mean(const std::vector<int>& values) {
  double sum = 0;
  for (const int value : values) {
    sum += value;
  }
  return values.empty() ? 0.0 : sum / static_cast<double>(values.size());
}

// Each test gets a fresh TempDir, so scanner state carries from run to run inside one test through
// the state file there, but never from one test to the next.
class MonitorCli : public ::testing::Test {
 protected:
  std::vector<std::string> Arguments(const std::vector<std::string>& command) const {
    // The profile and the virtual scanner's state file "s" go before the command words on every
    // run.
    std::vector<std::string> all{"--profile", (folder_ / "profile").string(), "--virtual=" + (folder_ / "s").string()};
    all.insert(all.end(), command.begin(), command.end());
    return all;
  }
  RunResult Run(const std::vector<std::string>& command) { return RunLumoctl(Arguments(command)); }

  // Overwrites "batch" each call; the temporary ofstream is flushed and closed at the end of the
  // statement, before lumoctl can read the file.
  std::string WriteBatch(const std::string& text) {
    const auto path = folder_ / "batch";
    std::ofstream(path) << text;
    return path.string();
  }

  testsupport::TempDir folder_;
};

TEST_F(MonitorCli, EachMonitorPrintsAHeaderAndOneFullRowPerReading) {
  // One monitor command, the prefix its header must start with, and the field count every line
  // (header and rows) must have.
  struct Case {
    std::vector<std::string> command;
    std::string firstColumns;
    std::size_t columns;
  };
  const Case cases[] = {
      {{"monitor", "ad", "--count", "4"}, "reading,time_ms,ad0,", 18},
      {{"monitor", "ad", "--count", "3", "--average", "30"}, "reading,time_ms,ad0,", 18},
      {{"monitor", "uss", "--count", "5"}, "reading,time_ms,level,", 8},
      {{"monitor", "sensors", "--count", "2"}, "reading,time_ms,word,", 10},
      {{"monitor", "lines", "--count", "2", "--gray"}, "reading,time_ms,front_max,", 8},
      {{"monitor", "lines", "--count", "2", "--dpi", "600", "--color"}, "reading,time_ms,front_r_max,", 20},
  };
  for (const Case& c : cases) {
    // Labels failures with the monitor and the last word, for example "ad 30" or "lines --color".
    const std::string name = c.command[1] + " " + c.command.back();
    const RunResult result = Run(c.command);
    ASSERT_EQ(result.exitCode, 0) << name << ": " << result.err;
    const auto lines = Lines(result.out);
    // The reading count is taken from the fourth word, so every case must put the --count value
    // there.
    const std::size_t count = std::stoul(c.command[3]);
    // Header plus one line per reading: "--count 4" gives five lines.
    ASSERT_EQ(lines.size(), count + 1) << name << ":\n" << result.out;
    // rfind with position 0 only matches at the start, so this checks that the header begins with
    // the prefix.
    EXPECT_EQ(lines[0].rfind(c.firstColumns, 0), 0u) << name << ": " << lines[0];
    for (std::size_t i = 0; i < lines.size(); ++i) {
      EXPECT_EQ(Fields(lines[i]).size(), c.columns) << name << " line " << i << ": " << lines[i];
    }
    // The reading column must run 1, 2, … count in order, for example {1, 2, 3, 4} for four
    // readings.
    EXPECT_EQ(Column(result.out, "reading"), [count] {
      std::vector<int> numbers;
      for (std::size_t i = 1; i <= count; ++i) {
        numbers.push_back(static_cast<int>(i));
      }
      return numbers;
    }()) << name;
  }
}

TEST_F(MonitorCli, RefusesArgumentsOutsideTheirRange) {
  const std::vector<std::vector<std::string>> refused = {
      {"monitor", "ad", "--average", "0"},       {"monitor", "ad", "--average", "31"},
      {"monitor", "uss", "--count", "0"},        {"monitor", "sensors", "--interval", "5"},
      {"monitor", "lines", "--dpi", "200"},      {"monitor", "lines", "--dpi", "1200"},
      {"monitor", "lines", "--gray", "--color"},
  };
  // Each refused command must end with 2 and print no CSV at all, not even a header.
  for (const auto& command : refused) {
    const RunResult result = Run(command);
    EXPECT_EQ(result.exitCode, 2) << command[1] << ' ' << command[2] << ' ' << command.back() << ": " << result.out;
    EXPECT_TRUE(result.out.empty()) << command[1] << ": no rows for a refused command";
  }
}

TEST_F(MonitorCli, SensorRowsFollowTheCover) {
  // The simulated cover is set by one program and read by the next through the state file; bit26
  // follows it from 1 to 0.
  ASSERT_EQ(Run({"sim", "cover-open"}).exitCode, 0);
  const RunResult open = Run({"monitor", "sensors", "--count", "2"});
  ASSERT_EQ(open.exitCode, 0) << open.err;
  EXPECT_EQ(Column(open.out, "bit26"), (std::vector<int>{1, 1}));
  ASSERT_EQ(Run({"sim", "cover-close"}).exitCode, 0);
  const RunResult closed = Run({"monitor", "sensors", "--count", "2"});
  EXPECT_EQ(Column(closed.out, "bit26"), (std::vector<int>{0, 0}));
}

TEST_F(MonitorCli, UltrasonicRowsWithoutPaperShowNoPaperAndAHighLevel) {
  // Without paper, twenty readings must average a level above 118 with detect_paper 0 in each.
  const RunResult result = Run({"monitor", "uss", "--count", "20"});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  const auto level = Column(result.out, "level");
  ASSERT_EQ(level.size(), 20u);
  EXPECT_GT(Mean(level), 118.0);
  EXPECT_EQ(Column(result.out, "detect_paper"), std::vector<int>(20, 0));
}

// Twenty readings each: no paper, one sheet between the transducers, then
// two sheets stuck together. A sheet laid in the path lasts only as long as
// the program, so the three runs share one batch.
TEST_F(MonitorCli, UltrasonicLevelDropsWithASheetAndFurtherWithADoubleFeed) {
  const RunResult result =
      Run({"batch", WriteBatch("monitor uss --count 20\nsim sheet-in-path\nmonitor uss --count 20\n"
                               "sim sheet-in-path --double\nmonitor uss --count 20\n")});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  std::vector<std::string> runs;
  // Splits the batch output into one CSV text per monitor run: a line starting "reading," opens a
  // new run, later lines with a comma join it, and lines without one or before the first header
  // are dropped.
  for (const auto& line : Lines(result.out)) {
    if (line.rfind("reading,", 0) == 0) {
      runs.push_back(line + '\n');
    } else if (!runs.empty() && line.find(',') != std::string::npos) {
      runs.back() += line + '\n';
    }
  }
  ASSERT_EQ(runs.size(), 3u) << result.out;
  struct Expected {
    int detectPaper;
    int byLevel;
  };
  // Expected flags per run: no paper shows neither, one sheet only detect_paper, two stuck sheets
  // both detect_paper and by_level.
  const Expected expected[] = {{0, 0}, {1, 0}, {1, 1}};
  std::vector<double> means;
  for (std::size_t run = 0; run < runs.size(); ++run) {
    const auto level = Column(runs[run], "level");
    ASSERT_EQ(level.size(), 20u) << runs[run];
    means.push_back(Mean(level));
    EXPECT_EQ(Column(runs[run], "detect_paper"), std::vector<int>(20, expected[run].detectPaper)) << run;
    EXPECT_EQ(Column(runs[run], "by_level"), std::vector<int>(20, expected[run].byLevel)) << run;
  }
  // Each added sheet must lower the mean level by more than 30.
  EXPECT_GT(means[0], means[1] + 30.0) << "one sheet";
  EXPECT_GT(means[1], means[2] + 30.0) << "two sheets";
}

// The motors run only while the program does: a batch keeps one scanner.
TEST_F(MonitorCli, EndingTheCountStopsTheMotors) {
  const RunResult result =
      Run({"batch", WriteBatch("mecha main start\nsim status\nmonitor sensors --count 1\nsim status\n")});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  // The search for "stopped" begins at "running", so it must come from the status printed after
  // the monitor ended.
  const auto running = result.out.find("feed-motor: running");
  ASSERT_NE(running, std::string::npos) << result.out;
  EXPECT_NE(result.out.find("feed-motor: stopped", running), std::string::npos) << result.out;
}

// Ctrl-C while the monitor runs: the last row is whole, the program ends
// with 0 and the feed motor is stopped (the batch goes on after the
// monitor and shows it).
TEST_F(MonitorCli, InterruptEndsCleanlyWithTheScannerAtRest) {
  // Built by hand instead of through Run because the test needs the child's pid to signal it;
  // without --count the monitor keeps reading until interrupted.
  auto words = Arguments({"batch", WriteBatch("mecha main start\nmonitor sensors --interval 50\nsim status\n")});
  // The executable's path becomes argv[0], ahead of the profile and virtual options.
  words.insert(words.begin(), clitest::LumoctlPath().string());
  std::vector<char*> argv = clitest::PointerList(words);
  std::vector<std::string> environment = clitest::EnvironmentWithTimeScale("1");
  std::vector<char*> envp = clitest::PointerList(environment);
  const auto out = folder_ / "out";
  const auto err = folder_ / "err";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The child's stdout and stderr go to truncated files so the test can poll the output while the
  // child still runs.
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t child = 0;
  // posix_spawn reports failure through its return value, zero meaning started; the file actions
  // are already applied, so they are destroyed at once.
  const int spawned = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  ASSERT_EQ(spawned, 0);

  // Reads a whole file; a file not yet created gives an empty string.
  const auto readText = [](const std::filesystem::path& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  };
  // Keeps only lines holding a comma, the monitor's header and rows, so other lines in the batch
  // output are not counted.
  const auto rows = [](const std::string& text) {
    std::vector<std::string> csv;
    for (const auto& line : Lines(text)) {
      if (line.find(',') != std::string::npos) {
        csv.push_back(line);
      }
    }
    return csv;
  };
  // Wait (at most 60 s, the machine may be slow) for the header and two rows.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  // Polls every 20 ms for header plus two rows; on timeout the test still interrupts and the later
  // checks report the failure.
  while (rows(readText(out)).size() < 3 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ::kill(child, SIGINT);
  int status = 0;
  ::waitpid(child, &status, 0);
  // WIFEXITED holds only when the process exited by itself; a process killed by SIGINT fails here,
  // so lumoctl must handle the signal.
  ASSERT_TRUE(WIFEXITED(status)) << "ended by the signal instead of finishing";
  EXPECT_EQ(WEXITSTATUS(status), 0) << readText(err);

  const std::string text = readText(out);
  const auto csv = rows(text);
  // At least the three lines seen before the interrupt must remain.
  EXPECT_GE(csv.size(), 3u);
  for (const auto& line : csv) {
    // Ten fields, as in the sensors case above; a row cut short by the interrupt would have fewer.
    EXPECT_EQ(Fields(line).size(), 10u) << "every row is whole: " << line;
  }
  EXPECT_NE(readText(err).find("monitor: stopped after"), std::string::npos);
  // Found only because the batch went on to "sim status" after the interrupted monitor.
  EXPECT_NE(text.find("feed-motor: stopped"), std::string::npos) << text;
}

}  // namespace

namespace {

// Each run here is its own program: what one arms or lays in the paper path
// is met by the next only through the state file.
class MonitorAcrossPrograms : public MonitorCli {
 protected:
  // ASSERT in a void helper returns only from Arm, so the calling test records the failure but
  // keeps running.
  void Arm(const std::vector<std::string>& command) {
    const RunResult result = Run(command);
    ASSERT_EQ(result.exitCode, 0) << command.back() << ": " << result.err;
  }
  // Runs a monitor and averages one column; EXPECT lets the test go on, and a missing column
  // averages to 0.0.
  double MeanOf(const std::vector<std::string>& monitor, const std::string& column) {
    const RunResult result = Run(monitor);
    EXPECT_EQ(result.exitCode, 0) << result.err;
    const auto values = Column(result.out, column);
    EXPECT_FALSE(values.empty()) << column << " in:\n" << result.out;
    return Mean(values);
  }
};

TEST_F(MonitorAcrossPrograms, UltrasonicLevelFollowsPaperLaidInByAnotherProgram) {
  // Each MeanOf and Arm below is a separate program, so the sheets reach each monitor only through
  // the state file.
  const std::vector<std::string> uss{"monitor", "uss", "--count", "20"};
  const double empty = MeanOf(uss, "level");
  Arm({"sim", "sheet-in-path"});
  const double one = MeanOf(uss, "level");
  Arm({"sim", "sheet-in-path", "--double"});
  const double two = MeanOf(uss, "level");
  Arm({"sim", "paper-out"});
  const double cleared = MeanOf(uss, "level");
  EXPECT_GT(empty, one + 30.0) << "one sheet";
  EXPECT_GT(one, two + 30.0) << "two sheets";
  // After paper-out the level must come back within 10 of the empty mean.
  EXPECT_NEAR(cleared, empty, 10.0) << "paper taken out";
}

// A fault armed by `sim fault` in one program changes what another meets,
// until `--repair` in a third.
TEST_F(MonitorAcrossPrograms, SensorFaultsArmedInOneProgramAreMetInAnother) {
  struct Case {
    std::vector<std::string> fault;
    std::vector<std::string> command;
    // What the command shows with the fault armed (and not without it).
    std::function<bool(const RunResult&)> broken;
  };
  const std::vector<std::string> connection{"check", "connection"};
  // Builds a predicate true when the check exits with 1 and stderr names "<side> Image sensor";
  // side is captured by value so the predicate outlives this call.
  const auto failsOn = [](const std::string& side) {
    return [side](const RunResult& r) {
      return r.exitCode == 1 && r.err.find(side + " Image sensor") != std::string::npos;
    };
  };
  const Case cases[] = {
      {{"led-dead", "front", "red"}, connection, failsOn("Front")},
      {{"led-dead", "back"}, connection, failsOn("Back")},
      {{"sensor-disconnected", "back"}, connection, failsOn("Back")},
      {{"glass-covered", "front"}, connection, failsOn("Front")},
      {{"stuck-on", "01000000"},
       {"monitor", "sensors", "--count", "3"},
       [](const RunResult& r) { return Column(r.out, "bit24") == std::vector<int>(3, 1); }},
      {{"stuck-off", "04000000"},
       {"monitor", "sensors", "--count", "3"},
       [](const RunResult& r) { return Column(r.out, "bit26") == std::vector<int>(3, 0); }},
      {{"noisy-uss"},
       {"monitor", "uss", "--count", "20"},
       [](const RunResult& r) { return Mean(Column(r.out, "noise")) > 30.0; }},
  };
  for (const Case& c : cases) {
    // Label from the first and last fault words, for example "led-dead red" or "noisy-uss
    // noisy-uss".
    const std::string name = c.fault.front() + " " + c.fault.back();
    // With the cover open the healthy bit26 reads 1, as SensorRowsFollowTheCover shows, so a fault
    // holding it at 0 becomes visible.
    if (c.fault.front() == "stuck-off") {
      Arm({"sim", "cover-open"});  // the bit it holds at 0
    }
    // The predicate must be false before arming, so it detects the fault and not something always
    // present.
    EXPECT_FALSE(c.broken(Run(c.command))) << name << ": healthy";
    std::vector<std::string> arm{"sim", "fault"};
    arm.insert(arm.end(), c.fault.begin(), c.fault.end());
    Arm(arm);
    const RunResult broken = Run(c.command);
    EXPECT_TRUE(c.broken(broken)) << name << ": " << broken.out << broken.err;
    // The same fault words with --repair, run as a third program.
    arm.push_back("--repair");
    Arm(arm);
    EXPECT_FALSE(c.broken(Run(c.command))) << name << ": repaired";
    // Closed after every case, including cases that never opened it, so the next case starts with
    // the cover closed.
    Arm({"sim", "cover-close"});
  }
}

// `sim status` lists every armed fault, each program's arming adds to what
// the others armed, and `sim fault clear` removes them all.
TEST_F(MonitorAcrossPrograms, StatusListsEveryArmedFaultUntilCleared) {
  // "both" arms front and back separately, so together with dark-excess the status counts three
  // imaging faults.
  Arm({"sim", "fault", "led-dead", "both", "blue"});
  Arm({"sim", "fault", "dark-excess", "back", "150.5"});
  Arm({"sim", "fault", "sense", "3", "3A", "0", "--match", "28", "--after", "2"});
  const RunResult status = Run({"sim", "status"});
  ASSERT_EQ(status.exitCode, 0) << status.err;
  for (const char* line :
       {"imaging-faults: 3\n", "imaging-fault: led-dead front blue\n", "imaging-fault: led-dead back blue\n",
        "imaging-fault: dark-excess back 150.5\n", "fault: match=28 sense=3/3A/00 remaining=1 after=2\n"}) {
    EXPECT_NE(status.out.find(line), std::string::npos) << line << " in:\n" << status.out;
  }
  Arm({"sim", "fault", "clear"});
  const RunResult cleared = Run({"sim", "status"});
  // Both counts must read 0 on consecutive lines in this order.
  EXPECT_NE(cleared.out.find("faults: 0\nimaging-faults: 0\n"), std::string::npos) << cleared.out;

  const std::vector<std::vector<std::string>> refused = {
      {"led-dead"},
      {"led-dead", "top"},
      {"led-dead", "front", "white"},
      {"dark-excess", "front"},
      {"dark-excess", "front", "5000"},
      {"dark-excess", "front", "-1"},
      {"stuck-on", "123456789"},
      {"stuck-on", "0xG"},
      {"noisy-uss", "front"},
      {"glass-covered", "front", "red"},
  };
  // Each malformed fault must be refused with 2.
  for (const auto& words : refused) {
    std::vector<std::string> command{"sim", "fault"};
    command.insert(command.end(), words.begin(), words.end());
    const RunResult result = Run(command);
    EXPECT_EQ(result.exitCode, 2) << words.front() << " " << words.back() << ": " << result.out;
  }
  // Checked after the clear, so any imaging fault here could only come from a refused command.
  EXPECT_NE(Run({"sim", "status"}).out.find("imaging-faults: 0\n"), std::string::npos)
      << "a refused fault is not armed";
}

}  // namespace
