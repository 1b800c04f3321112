// Command traces of lumoctl: --trace on the virtual scanner writes one line
// per command it served, "trace show" names every one, and the traces kept
// in tests/traces play back through --replay with the same results, while a
// trace whose commands were changed fails with the first difference shown.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "LumoctlRunner.h"
#include "link/TraceRecord.h"
#include "support/TempDir.h"

namespace {

using clitest::Contains;

using clitest::RunLumoctl;
using clitest::RunResult;

std::filesystem::path TracesDir() {
  if (const char* source = std::getenv("LUMO_SOURCE_DIR"); source != nullptr && *source != '\0') {
    return std::filesystem::path(source) / "tests" / "traces";
  }
  return LUMO_TEST_TRACES_DIR;
}

std::string ReadText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The stored trace of `name`: plain when small, else compressed.
std::filesystem::path StoredTrace(const std::string& name) {
  const auto plain = TracesDir() / (name + ".jsonl");
  return std::filesystem::exists(plain) ? plain : TracesDir() / (name + ".jsonl.gz");
}

// Writes `records` as a trace file.
void WriteTrace(const std::filesystem::path& path, const std::vector<trace::Record>& records) {
  std::ofstream out(path, std::ios::binary);
  for (const auto& record : records) {
    out << trace::ToLine(record) << '\n';
  }
}

class TraceCli : public ::testing::Test {
 protected:
  // A fresh settings folder, with the stored profile of `name` if there is one.
  std::filesystem::path Profile(const std::string& name) {
    const auto profile = dir_ / ("profile-" + name + std::to_string(++profiles_));
    std::filesystem::create_directories(profile);
    const auto ini = TracesDir() / (name + ".ini");
    if (std::filesystem::exists(ini)) {
      std::filesystem::copy_file(ini, profile / "5270CTool.ini");
    }
    return profile;
  }

  RunResult Replay(const std::string& name, const std::filesystem::path& traceFile, std::vector<std::string> command) {
    std::vector<std::string> arguments{"--profile", Profile(name).string(), "--replay", traceFile.string()};
    arguments.insert(arguments.end(), command.begin(), command.end());
    return RunLumoctl(arguments, dir_.Path());
  }

  testsupport::TempDir dir_;
  int profiles_ = 0;
};

struct StoredCase {
  const char* name;
  std::vector<std::string> command;
};

// What scripts/record-traces recorded, with the same command lines.
const std::vector<StoredCase>& StoredCases() {
  static const std::vector<StoredCase> cases{
      {"adjust-sensors", {"adjust", "sensors"}},
      {"firmware-load", {"firmware", "load", (TracesDir() / "firmware-load.mot").string(), "--no-backup"}},
      {"test-scan", {"test-scan", "--out", "scan.tif"}},
  };
  return cases;
}

TEST_F(TraceCli, StoredTracesReplayWithTheRecordedResults) {
  for (const StoredCase& stored : StoredCases()) {
    SCOPED_TRACE(stored.name);
    const RunResult run = Replay(stored.name, StoredTrace(stored.name), stored.command);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, ReadText(TracesDir() / (std::string(stored.name) + ".out"))) << run.err;
  }
  // The test scan's image is the one the recorded run wrote.
  const std::string recorded = ReadText(TracesDir() / "test-scan.sha256");
  const std::string image = ReadText(dir_ / "scan.tif");
  ASSERT_FALSE(image.empty());
  EXPECT_EQ(recorded.substr(0, 64),
            trace::Sha256Hex(std::span(reinterpret_cast<const std::uint8_t*>(image.data()), image.size())));
}

// Two different setting pages of the adjustment swapped: the program still
// sends them in its own order, so the first of them differs.
TEST_F(TraceCli, SwappedSettingPagesFailAtTheFirstOneWithBothSidesShown) {
  auto records = trace::ReadTraceFile(StoredTrace("adjust-sensors"));
  std::size_t first = records.size();
  std::size_t second = records.size();
  for (std::size_t i = 0; i < records.size(); ++i) {
    if (records[i].operation != "DefineScanMode") {
      continue;
    }
    if (first == records.size()) {
      first = i;
    } else if (records[i].out.bytes != records[first].out.bytes) {
      second = i;
      break;
    }
  }
  ASSERT_LT(second, records.size()) << "the trace has no two different setting pages";
  std::swap(records[first], records[second]);
  const auto changed = dir_ / "swapped.jsonl";
  WriteTrace(changed, records);

  const RunResult run = Replay("adjust-sensors", changed, {"adjust", "sensors"});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_TRUE(Contains(run.err, "replay: command " + std::to_string(first + 1) + " (trace line " +
                                    std::to_string(first + 1) + ") differs from the trace: data-out differs"))
      << run.err;
  EXPECT_TRUE(Contains(run.err, "D6 10 00 00 14 00 (DefineScanMode) with ")) << run.err;
  EXPECT_TRUE(Contains(run.err, ", the trace has ")) << run.err;
}

TEST_F(TraceCli, ReplayFailsWhereTheTraceEndsOrCannotAnswer) {
  const auto records = trace::ReadTraceFile(StoredTrace("firmware-load"));
  ASSERT_GT(records.size(), 12u);

  // Cut short: the program goes on past the end.
  const auto shortened = dir_ / "short.jsonl";
  WriteTrace(shortened, {records.begin(), records.begin() + 12});
  const StoredCase& load = StoredCases()[1];
  RunResult run = Replay("firmware-load", shortened, load.command);
  EXPECT_NE(run.exitCode, 0);
  EXPECT_TRUE(Contains(run.err, "command 13: the trace ends after 12 records; the program sent ")) << run.err;

  // One answer kept only as a hash (a trace written without --trace-data replay).
  auto hashed = records;
  std::size_t read = 0;
  for (std::size_t i = 0; i < hashed.size(); ++i) {
    if (hashed[i].operation == "ReadFlashWithProgress") {
      read = i;
      break;
    }
  }
  ASSERT_NE(read, 0u);
  hashed[read].in = trace::TracedData::Of(hashed[read].in.bytes, false);
  const auto hashedFile = dir_ / "hashed.jsonl";
  WriteTrace(hashedFile, hashed);
  run = Replay("firmware-load", hashedFile, load.command);
  EXPECT_NE(run.exitCode, 0);
  EXPECT_TRUE(Contains(run.err, "the trace keeps only a hash of the answer")) << run.err;
  EXPECT_TRUE(Contains(run.err, "--trace-data replay")) << run.err;

  // A trace that the program does not finish.
  const auto longer = dir_ / "longer.jsonl";
  auto extended = records;
  extended.push_back(records[1]);
  WriteTrace(longer, extended);
  run = Replay("firmware-load", longer, load.command);
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_TRUE(Contains(run.err, "replay: the program stopped after record " + std::to_string(records.size())))
      << run.err;
}

TEST_F(TraceCli, MalformedTraceIsRefusedWithItsLine) {
  const auto file = dir_ / "bad.jsonl";
  std::ofstream(file) << ReadText(StoredTrace("firmware-load")).substr(0, 200) << "\n{\"n\": 2, \"time\": 5}\n";
  for (const std::vector<std::string>& command : {std::vector<std::string>{"trace", "show", file.string()},
                                                  std::vector<std::string>{"--replay", file.string(), "tur"}}) {
    const RunResult run = RunLumoctl(command, dir_.Path());
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(Contains(run.err, "bad.jsonl line ")) << run.err;
  }
}

TEST_F(TraceCli, ReplayTakesThePlaceOfAScannerAndNeedsItsFile) {
  const std::string trace = StoredTrace("firmware-load").string();
  struct Case {
    std::vector<std::string> arguments;
    int exitCode;
    const char* text;
  };
  const std::vector<Case> cases = {
      {{"--virtual", "--replay", trace, "tur"}, 2, "--replay takes the place of a scanner"},
      {{"--replay", trace, "--trace", (dir_ / "t.jsonl").string(), "tur"}, 2, "--replay takes the place of a scanner"},
      {{"--replay", (dir_ / "missing.jsonl").string(), "tur"}, 1, "cannot open the trace"},
      {{"--trace", (dir_ / "no-such-folder" / "t.jsonl").string(), "--virtual", "tur"}, 1, "cannot write the trace"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.arguments.back());
    const RunResult run = RunLumoctl(test.arguments, dir_.Path());
    EXPECT_EQ(run.exitCode, test.exitCode);
    EXPECT_TRUE(Contains(run.err, test.text)) << run.err;
  }
}

// The acceptance run: as many trace lines as the virtual scanner served
// commands, every one named, and the recorded run replays to the same
// output. The registration adjustment feeds a whole sheet (a trace of
// tens of megabytes), so it is recorded here rather than kept.
TEST_F(TraceCli, RecordedRunsCountEveryServedCommandAndReplay) {
  struct Case {
    const char* name;
    std::vector<std::string> setup;
    std::vector<std::string> command;
    bool showSummary;
  };
  const std::vector<Case> cases{
      {"sensors", {}, {"adjust", "sensors"}, true},
      {"registration", {"sim", "paper-in", "1"}, {"adjust", "registration"}, false},
  };
  for (const Case& run : cases) {
    SCOPED_TRACE(run.name);
    const auto profile = Profile(run.name);
    const auto state = dir_ / (std::string(run.name) + ".state");
    const auto traceFile = dir_ / (std::string(run.name) + ".jsonl");
    const std::vector<std::string> common{"--profile", profile.string(), "--virtual=" + state.string()};
    if (!run.setup.empty()) {
      std::vector<std::string> setup = common;
      setup.insert(setup.end(), run.setup.begin(), run.setup.end());
      ASSERT_EQ(RunLumoctl(setup).exitCode, 0);
    }
    std::vector<std::string> recording = common;
    recording.insert(recording.end(), {"--trace", traceFile.string(), "--trace-data", "replay"});
    recording.insert(recording.end(), run.command.begin(), run.command.end());
    const RunResult recorded = RunLumoctl(recording, dir_.Path());
    ASSERT_EQ(recorded.exitCode, 0) << recorded.err;

    std::smatch counts;
    ASSERT_TRUE(
        std::regex_search(recorded.err, counts,
                          std::regex(R"(trace: (\d+) commands written to .* \(the virtual scanner served (\d+)\))")))
        << recorded.err;
    EXPECT_EQ(counts[1].str(), counts[2].str());
    // One line per command and per open.
    const std::string text = ReadText(traceFile);
    const auto lines = std::count(text.begin(), text.end(), '\n');
    std::size_t opens = 0;
    for (auto at = text.find("\"open\":"); at != std::string::npos; at = text.find("\"open\":", at + 1)) {
      ++opens;
    }
    EXPECT_EQ(std::to_string(static_cast<std::size_t>(lines) - opens), counts[2].str());

    if (run.showSummary) {
      const RunResult summary = RunLumoctl({"trace", "show", traceFile.string(), "--summary"});
      EXPECT_EQ(summary.exitCode, 0) << summary.err;
      EXPECT_FALSE(Contains(summary.out, "unknown")) << summary.out;
      EXPECT_TRUE(Contains(summary.out, counts[2].str() + " commands in ")) << summary.out;
      const RunResult shown = RunLumoctl({"trace", "show", traceFile.string()});
      EXPECT_EQ(std::count(shown.out.begin(), shown.out.end(), '\n'), lines);
      EXPECT_FALSE(Contains(shown.out, "unknown")) << shown.out;
    }

    const RunResult replayed = Replay(run.name, traceFile, run.command);
    EXPECT_EQ(replayed.exitCode, 0) << replayed.err;
    EXPECT_EQ(replayed.out, recorded.out);
  }
}

}  // namespace
