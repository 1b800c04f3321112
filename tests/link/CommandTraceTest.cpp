// The command tap: what the recorder writes for each command and open, how
// trace lines are read back (and refused when malformed), and the replay
// answering the same commands in place of the device.
#include <gtest/gtest.h>

#include <array>
#include <fstream>
#include <string>
#include <vector>

#include "link/CCmdError.h"
#include "link/CommandTrace.h"
#include "link/TraceRecord.h"
#include "link/TraceRecorder.h"
#include "link/TraceReplay.h"
#include "platform/DeviceBus.h"
#include "support/TempDir.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Byte i is (i × 7 + 3) mod 256, so neighbouring bytes always differ: 3, 10, 17, … and byte 37 is
// 262 mod 256 = 6.
Bytes Counting(std::size_t size) {
  Bytes bytes(size);
  for (std::size_t i = 0; i < size; ++i) {
    bytes[i] = static_cast<std::uint8_t>(i * 7 + 3);
  }
  return bytes;
}

// Sense data of a short read: no sense, incorrect length, residue.
CCmdError ShortRead(std::uint32_t residue) {
  // This is fixed-format sense data: response code 0x70, the incorrect-length bit 0x20 in byte 2,
  // and the residue big-endian in the information bytes 3..6. For 4000 = 0x00000FA0 these bytes
  // are 00 00 0F A0.
  std::array<std::uint8_t, 14> sense{0x70, 0, 0x20, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  sense[3] = static_cast<std::uint8_t>(residue >> 24);
  sense[4] = static_cast<std::uint8_t>(residue >> 16);
  sense[5] = static_cast<std::uint8_t>(residue >> 8);
  sense[6] = static_cast<std::uint8_t>(residue);
  return CCmdError(sense.data(), sense.size());
}

TEST(TracedData, LongDataKeepsItsHashAndEdgesUnlessKeptWhole) {
  struct Case {
    std::size_t size;
    bool keepWhole;
    bool whole;
  };
  // Lengths of 0 and exactly kShortData are kept whole, and one byte more is kept only as a hash
  // plus its first and last kEdgeBytes; keepWhole keeps even 4096 bytes whole.
  for (const Case& test : {Case{0, false, true}, Case{trace::kShortData, false, true},
                           Case{trace::kShortData + 1, false, false}, Case{4096, true, true}}) {
    SCOPED_TRACE(test.size);
    const Bytes data = Counting(test.size);
    const auto traced = trace::TracedData::Of(data, test.keepWhole);
    EXPECT_EQ(traced.whole, test.whole);
    EXPECT_EQ(traced.length, test.size);
    EXPECT_TRUE(traced.Matches(data));
    if (!test.whole) {
      EXPECT_EQ(traced.bytes, Bytes(data.begin(), data.begin() + trace::kEdgeBytes));
      EXPECT_EQ(traced.last, Bytes(data.end() - trace::kEdgeBytes, data.end()));
    }
    if (!data.empty()) {
      Bytes changed = data;
      // One bit flipped in the middle lies outside both kept edges, so only the hash can catch it;
      // dropping the last byte then checks that the length is compared too.
      changed[changed.size() / 2] ^= 1;
      EXPECT_FALSE(traced.Matches(changed));
      changed.pop_back();
      EXPECT_FALSE(traced.Matches(changed));
    }
  }
}

TEST(TraceLine, EveryKindOfRecordReadsBackAsWritten) {
  // One record of each shape: a successful open, a short read-in, a read whose data came back
  // short with sense data, a write with a text error, and a no-data command with a numeric error
  // code.
  std::vector<trace::Record> records(5);
  records[0].kind = trace::Record::Kind::Open;
  records[0].transport = "sti";
  records[0].opened = true;
  records[0].device = "STI\\VEXOR MX-5270A USB";
  records[1].cdb = {0x12, 0, 0, 0, 0x24, 0};
  records[1].direction = trace::Direction::In;
  records[1].in = trace::TracedData::Of(Counting(36), false);
  records[2].cdb = {0x28, 0, 0, 0, 0, 0, 0x10, 0, 0, 0};
  records[2].direction = trace::Direction::In;
  records[2].SetError(ShortRead(4000));
  // The read asked for 4096 bytes, but only 96 moved; the recorder test further down shows that
  // only those 96 bytes are kept.
  records[2].in = trace::TracedData::Moved(Counting(4096), 96);
  records[3].cdb = {0xD6, 0x10, 0, 0, 0x14, 0};
  records[3].direction = trace::Direction::Out;
  records[3].out = trace::TracedData::Of(Counting(300), false);
  records[3].SetError(CCmdError(CCmdError::kScannerNotAnsweringText));
  records[4].cdb = {0x00, 0, 0, 0, 0, 0};
  records[4].SetError(CCmdError(std::uint32_t{0x00E30001}));
  for (std::size_t i = 0; i < records.size(); ++i) {
    records[i].number = i + 1;
    records[i].time = "2026-12-13T12:00:00.000Z";
    // Only the open record was given a transport, so each command record gets "aspi".
    if (records[i].transport.empty()) {
      records[i].transport = "aspi";
    }
    records[i].milliseconds = 0.25 * static_cast<double>(i);
  }
  for (const auto& written : records) {
    SCOPED_TRACE(trace::ToLine(written));
    // FromLine stores the line number it is given, here 7, so that later errors can point back
    // into the file.
    const trace::Record read = trace::FromLine(trace::ToLine(written), "t.jsonl", 7);
    EXPECT_EQ(read.line, 7u);
    EXPECT_EQ(read.kind, written.kind);
    EXPECT_EQ(read.number, written.number);
    EXPECT_EQ(read.transport, written.transport);
    EXPECT_EQ(read.opened, written.opened);
    EXPECT_EQ(read.device, written.device);
    EXPECT_EQ(read.cdb, written.cdb);
    EXPECT_EQ(read.direction, written.direction);
    EXPECT_EQ(read.in.length, written.in.length);
    EXPECT_EQ(read.in.bytes, written.in.bytes);
    EXPECT_EQ(read.out.length, written.out.length);
    EXPECT_EQ(read.out.sha256, written.out.sha256);
    EXPECT_EQ(read.status, written.status);
    EXPECT_DOUBLE_EQ(read.milliseconds, written.milliseconds);
    // Only failed commands carry an error, so the text, sense and code are compared only for
    // those.
    if (written.kind == trace::Record::Kind::Command && written.status != trace::Status::Good) {
      EXPECT_STREQ(read.Error().what(), written.Error().what());
      EXPECT_EQ(read.Error().Sense(), written.Error().Sense());
      EXPECT_EQ(read.Error().Code(), written.Error().Code());
    }
  }
  const trace::Record shortRead = trace::FromLine(trace::ToLine(records[2]), "t.jsonl", 1);
  // The residue is taken back out of the stored sense data, and the operation name comes from the
  // CDB's opcode 0x28. The written line also carries the residue as a field of its own.
  EXPECT_EQ(shortRead.Residue(), 4000u);
  EXPECT_EQ(shortRead.operation, "ReadImageBlock");
  EXPECT_NE(trace::ToLine(records[2]).find("\"residue\":4000"), std::string::npos);
}

// Each case breaks one field of an otherwise good line. The error must begin with the file name
// and the line number that were passed in, and it must name the problem.
TEST(TraceLine, MalformedLinesNameTheFileLineAndField) {
  const std::string good =
      R"("n":1,"time":"t","transport":"sti","cdb":"000000000000","dir":"none","status":"good","ms":0.1)";
  struct Case {
    std::string line;
    const char* problem;
  };
  const std::vector<Case> cases = {
      {"not json", "not a JSON object"},
      {"[1,2]", "not a JSON object"},
      {"{" + good.substr(good.find(",\"time") + 1) + "}", "no \"n\""},
      {"{\"n\":-1" + good.substr(good.find(",\"time")) + "}", "\"n\" is not a count"},
      {R"({"n":1,"time":"t","transport":"sti","cdb":"00F","dir":"none","status":"good","ms":0})", "odd number"},
      {R"({"n":1,"time":"t","transport":"sti","cdb":"zz","dir":"none","status":"good","ms":0})", "\"cdb\" is not hex"},
      {R"({"n":1,"time":"t","transport":"sti","cdb":"","dir":"none","status":"good","ms":0})", "\"cdb\" is empty"},
      {R"({"n":1,"time":"t","transport":"sti","cdb":"00","dir":"up","status":"good","ms":0})", "\"dir\""},
      {R"({"n":1,"time":"t","transport":"sti","cdb":"00","dir":"in","status":"good","ms":0})", "no \"in\""},
      {R"({"n":1,"time":"t","transport":"sti","cdb":"00","dir":"in","in":{"length":9,"moved":"0102"},"status":"fine","ms":0})",
       "\"status\""},
      {R"({"n":1,"time":"t","transport":"sti","cdb":"00","dir":"in","in":{"length":1,"moved":"0102"},"status":"good","ms":0})",
       "moved more bytes"},
      {R"({"n":1,"time":"t","transport":"sti","cdb":"00","dir":"in","in":{"length":300,"sha256":"ab","first":"","last":""},"status":"good","ms":0})",
       "not a valid hashed data object"},
      {R"({"n":1,"time":"t","transport":"sti","cdb":"00","dir":"none","status":"check","record":"0102","ms":0})",
       "80-byte"},
      {R"({"n":1,"time":"t","transport":"sti","cdb":"00","dir":"none","status":"failed","ms":0})", "no \"error\""},
      {R"({"n":1,"time":"t","transport":"sti","open":"yes"})", "\"open\" is not true or false"},
  };
  // The unbroken line is accepted, so every refusal below comes from the field that was changed.
  EXPECT_NO_THROW(trace::FromLine("{" + good + "}", "t.jsonl", 1));
  for (const auto& test : cases) {
    SCOPED_TRACE(test.line);
    try {
      trace::FromLine(test.line, "t.jsonl", 3);
      ADD_FAILURE() << "accepted";
    } catch (const trace::TraceFileError& error) {
      const std::string text = error.what();
      // rfind with position 0 matches only at the start, so this is a prefix check.
      EXPECT_EQ(text.rfind("t.jsonl line 3: ", 0), 0u) << text;
      EXPECT_NE(text.find(test.problem), std::string::npos) << text;
    }
  }
}

// A little program of commands, as a transport sends them through the tap.
struct Step {
  // Step is one command: out is what an Out command sends, and readLength sizes the buffer that an
  // In command fills.
  CCDB cdb;
  trace::Direction direction;
  Bytes out;
  std::size_t readLength;
};

struct Device {
  // What the device answers when the step reaches it: data in, or a failure.
  std::function<void(std::size_t, Bytes&)> answer;
};

// Six commands: one without data, a 36-byte read, a 20-byte write and a 1024-byte write, a
// 4096-byte read that comes back short, and a read that fails with sense data.
std::vector<Step> Program() {
  return {
      {CCDB{0x00, 0, 0, 0, 0, 0}, trace::Direction::None, {}, 0},
      {CCDB{0x12, 0, 0, 0, 0x24, 0}, trace::Direction::In, {}, 36},
      {CCDB{0xD6, 0x10, 0, 0, 0x14, 0}, trace::Direction::Out, Counting(20), 0},
      {CCDB{0x2D, 0, 0x10, 0, 0, 0, 0, 0x04, 0, 0}, trace::Direction::Out, Counting(1024), 0},
      {CCDB{0x28, 0, 0, 0, 0, 0, 0x10, 0, 0, 0}, trace::Direction::In, {}, 4096},
      {CCDB{0xFF, 0, 0x52, 0, 0, 0, 0, 0, 2, 0}, trace::Direction::In, {}, 4},
  };
}

// Runs the program through the attached tap; `device` is what a real send
// would do. Returns each step's read bytes or error text.
std::vector<std::string> RunSteps(const std::vector<Step>& steps, const Device& device, int* sends) {
  std::vector<std::string> results;
  for (std::size_t i = 0; i < steps.size(); ++i) {
    const Step& step = steps[i];
    // The buffer is filled with 0xEE first, so any byte the device or the replay leaves unwritten
    // shows in the hex result.
    Bytes buffer(step.readLength, 0xEE);
    const trace::Command command{"sti", step.cdb, step.direction, buffer, step.out};
    try {
      // Carried runs the lambda as the real send. The sends counter shows whether the device was
      // reached, and each replay test expects it to stay at 0.
      trace::Carried(command, [&] {
        ++*sends;
        device.answer(i, buffer);
      });
      results.push_back(trace::Hex(buffer));
    } catch (const CCmdError& error) {
      // A residue is printed only when the error has its incorrect-length bit set; otherwise 0 is
      // printed.
      results.push_back(trace::Hex(buffer) + " " + error.what() + " residue " +
                        std::to_string(error.Ili() ? error.Information() : 0));
    }
  }
  return results;
}

const Device& Scanner() {
  static const Device device{[](std::size_t index, Bytes& buffer) {
    if (index == 4) {
      // A short read: 96 bytes moved of 4096.
      std::fill(buffer.begin(), buffer.end(), 0);
      const Bytes image = Counting(96);
      std::copy(image.begin(), image.end(), buffer.begin());
      throw ShortRead(4000);
    }
    if (index == 5) {
      // Sense key 3 is in byte 2 and additional sense code 0x3A in byte 12; the test without a tap
      // shows that this error's text is "No page was found in the feeder."
      std::array<std::uint8_t, 14> sense{0x70, 0, 0x03, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x3A, 0x00};
      throw CCmdError(sense.data(), sense.size());
    }
    const Bytes answer = Counting(buffer.size());
    std::copy(answer.begin(), answer.end(), buffer.begin());
  }};
  return device;
}

class TapTest : public ::testing::Test {
 protected:
  // The tap is set through a free function rather than on this fixture, so detaching it here keeps
  // a tap from a failed test out of the next test.
  ~TapTest() override { trace::Attach(nullptr); }

  // Records Program() into a file in the temporary directory. It checks that every step reached
  // the device exactly once and was counted by the recorder, then returns the records read back
  // from the file.
  std::vector<trace::Record> Record(trace::DataMode mode, std::vector<std::string>& results) {
    const auto path = dir_ / "t.jsonl";
    auto recorder = std::make_shared<trace::TraceRecorder>(path, mode);
    trace::Attach(recorder);
    int sends = 0;
    results = RunSteps(Program(), Scanner(), &sends);
    // The tap is detached before the file is read back, so nothing sent afterwards is recorded.
    trace::Attach(nullptr);
    EXPECT_EQ(sends, static_cast<int>(Program().size()));
    EXPECT_EQ(recorder->Commands(), Program().size());
    return trace::ReadTraceFile(path);
  }

  testsupport::TempDir dir_;
  // The replay puts the devices it opens on this bus, so the opens test can check what is present.
  platform::DeviceBus bus_;
};

TEST_F(TapTest, WithoutATapEveryCommandGoesStraightToTheDevice) {
  ASSERT_FALSE(trace::Active());
  int sends = 0;
  const auto results = RunSteps(Program(), Scanner(), &sends);
  EXPECT_EQ(sends, static_cast<int>(Program().size()));
  EXPECT_NE(results[5].find("No page was found in the feeder."), std::string::npos) << results[5];
}

TEST_F(TapTest, TheRecorderKeepsWhatWentOverTheLinkAndReplayAnswersTheSame) {
  std::vector<std::string> recorded;
  const auto records = Record(trace::DataMode::Replay, recorded);
  ASSERT_EQ(records.size(), Program().size());
  EXPECT_EQ(records[1].operation, "Inquiry");
  EXPECT_TRUE(records[1].in.whole);
  // Even in Replay mode the 1 KiB write is kept only as its hash, because what goes out can be
  // checked against a hash, while data coming in must be given back in full.
  EXPECT_FALSE(records[3].out.whole);          // 1 KiB written: its hash
  EXPECT_EQ(records[4].in.bytes.size(), 96u);  // the short read: what moved
  EXPECT_EQ(records[4].Residue(), 4000u);
  EXPECT_EQ(records[5].status, trace::Status::Check);
  EXPECT_EQ(records[5].Sense()[12], 0x3A);

  auto replay = std::make_shared<trace::TraceReplay>(records, bus_);
  trace::Attach(replay);
  int sends = 0;
  // The replay must give each step the same bytes, error text and residue as the device did,
  // without one send.
  EXPECT_EQ(RunSteps(Program(), Scanner(), &sends), recorded);
  EXPECT_EQ(sends, 0);
  EXPECT_NO_THROW(replay->CheckComplete());
}

TEST_F(TapTest, ShortTracesHashLongAnswersWhichTheReplayCannotGive) {
  std::vector<std::string> recorded;
  const auto records = Record(trace::DataMode::Short, recorded);
  EXPECT_FALSE(records[4].in.whole);
  EXPECT_EQ(records[4].in.length, 4096u);
  auto replay = std::make_shared<trace::TraceReplay>(records, bus_);
  trace::Attach(replay);
  int sends = 0;
  // In Short mode the 4096-byte read is kept only as a hash, so the replay cannot fill the buffer.
  // It throws, and the reason stays available through Failure().
  EXPECT_THROW(RunSteps(Program(), Scanner(), &sends), trace::ReplayMismatch);
  ASSERT_TRUE(replay->Failure());
  EXPECT_NE(replay->Failure()->find("command 5 (trace line 5): the trace keeps only a hash"), std::string::npos)
      << *replay->Failure();
}

TEST_F(TapTest, TheFirstDifferenceEndsTheReplayAndIsNamed) {
  std::vector<std::string> recorded;
  const auto records = Record(trace::DataMode::Replay, recorded);
  struct Case {
    const char* name;
    std::function<void(std::vector<Step>&)> change;
    const char* expected;
  };
  // Each case changes the program in one way; the first command that differs ends the replay with
  // a message naming it.
  const std::vector<Case> cases = {
      {"CDB", [](auto& steps) { steps[1].cdb.SetByte(4, 0x30); },
       "command 2 (trace line 2) differs from the trace: CDB differs: the program sent 12 00 00 00 30 00 (Inquiry), "
       "the trace has 12 00 00 00 24 00 (Inquiry)"},
      {"page", [](auto& steps) { steps[2].out[5] ^= 0xFF; },
       "command 3 (trace line 3) differs from the trace: data-out differs from byte 5"},
      {"hashed data", [](auto& steps) { steps[3].out[700] ^= 1; },
       "command 4 (trace line 4) differs from the trace: data-out differs from byte 64: the program sent 2D 00 10"},
      {"order", [](auto& steps) { std::swap(steps[1], steps[2]); },
       "command 2 (trace line 2) differs from the trace: CDB differs: the program sent D6 10 00 00 14 00 "
       "(DefineScanMode)"},
      {"read length", [](auto& steps) { steps[5].readLength = 2; }, "read length differs"},
      {"longer", [](auto& steps) { steps.push_back(steps[0]); },
       "command 7: the trace ends after 6 records; the program sent 00 00 00 00 00 00 (TestUnitReady)"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    auto steps = Program();
    test.change(steps);
    auto replay = std::make_shared<trace::TraceReplay>(records, bus_);
    trace::Attach(replay);
    int sends = 0;
    try {
      RunSteps(steps, Scanner(), &sends);
      ADD_FAILURE() << "replayed";
    } catch (const trace::ReplayMismatch& error) {
      EXPECT_NE(std::string(error.what()).find(test.expected), std::string::npos) << error.what();
    }
    // After a mismatch the replay also counts as incomplete.
    EXPECT_THROW(replay->CheckComplete(), trace::ReplayMismatch);
    EXPECT_EQ(sends, 0);
  }
}

TEST_F(TapTest, OpensFollowTheTraceWithTheDeviceOnTheBusOnlyWhereItOpened) {
  const auto path = dir_ / "opens.jsonl";
  {
    auto recorder = std::make_shared<trace::TraceRecorder>(path, trace::DataMode::Replay);
    trace::Attach(recorder);
    // Three opens are recorded: a successful one with its device name, a failed one, and an aspi
    // open whose walk sends an Inquiry inside the open.
    EXPECT_TRUE(trace::Opened(
        "sti", [] { return true; }, [] { return std::string("STI\\VEXOR MX-5270A USB"); }));
    EXPECT_FALSE(trace::Opened(
        "sti", [] { return false; }, [] { return std::string(); }));
    // The pass-through transport's walk sends its commands inside the open.
    EXPECT_TRUE(trace::Opened(
        "aspi",
        [] {
          Bytes buffer(36);
          const CCDB inquiry{0x12, 0, 0, 0, 0x24, 0};
          trace::Carried({"aspi", inquiry, trace::Direction::In, buffer, {}}, [&] { buffer.assign(36, 0x41); });
          return true;
        },
        [] { return std::string("VEXOR"); }));
    trace::Attach(nullptr);
  }
  const auto records = trace::ReadTraceFile(path);
  ASSERT_EQ(records.size(), 4u);
  // The Inquiry sent inside the aspi open is written before that open's own record, which comes
  // last.
  EXPECT_EQ(records[2].kind, trace::Record::Kind::Command);
  EXPECT_EQ(records[3].kind, trace::Record::Kind::Open);

  auto replay = std::make_shared<trace::TraceReplay>(records, bus_);
  trace::Attach(replay);
  // present() reports whether the replay has put any device on the bus yet.
  const auto present = [&] { return !bus_.Devices().empty(); };
  std::vector<bool> seen;
  const auto opened = [&](std::string_view transport) {
    return trace::Opened(
        transport,
        [&] {
          // seen records whether a device was on the bus while each open ran: true for the sti
          // open the trace has as successful, false for the failed one, and true for aspi.
          seen.push_back(present());
          if (transport == "aspi") {
            Bytes buffer(36);
            const CCDB inquiry{0x12, 0, 0, 0, 0x24, 0};
            trace::Carried({"aspi", inquiry, trace::Direction::In, buffer, {}}, [] {});
            // The aspi open succeeds only if the replay fills the buffer with the 0x41 bytes
            // recorded earlier; the send lambda itself writes nothing.
            return buffer == Bytes(36, 0x41);
          }
          return present();
        },
        [] { return std::string(); });
  };
  EXPECT_TRUE(opened("sti"));
  ASSERT_EQ(bus_.Devices().size(), 1u);
  // The device's name on the bus is the recorded name without its leading "STI\".
  EXPECT_EQ(bus_.Devices()[0]->FriendlyName(), "VEXOR MX-5270A USB");
  EXPECT_FALSE(opened("sti"));
  EXPECT_TRUE(opened("aspi"));
  EXPECT_EQ(seen, (std::vector<bool>{true, false, true}));
  EXPECT_NO_THROW(replay->CheckComplete());

  // An open the trace does not have at that point fails, and stays failed.
  auto again = std::make_shared<trace::TraceReplay>(records, bus_);
  trace::Attach(again);
  // The trace's first open is over sti, so an aspi open fails at once, and Failure() stays set.
  EXPECT_FALSE(opened("aspi"));
  ASSERT_TRUE(again->Failure());
  EXPECT_NE(again->Failure()->find("the program opens the device over aspi, the trace has an open over sti"),
            std::string::npos)
      << *again->Failure();
}

}  // namespace
