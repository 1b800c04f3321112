/*
 * Checks how a command that fails with sense key 4, ASC 0x80, ASCQ 0x04 gets its message refined.
 * RefiningDevice sends each command to a RecordingCommandObject and catches any CCmdError. It
 * hands the error and itself to RefineHardwareError, then rethrows it. Each test scripts the
 * failing reply first and an 8-byte diagnostic answer second, then checks the final text and the
 * recorded commands. Other errors must pass unchanged with no extra command, a failing diagnostic
 * read must not be refined again, and a short answer keeps the plain text.
 */
#include "link/HardwareErrorRefinement.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "RecordingCommandObject.h"

namespace {

using linktest::RecordingCommandObject;
using linktest::SenseError;
using Bytes = std::vector<std::uint8_t>;

// Routes every command to a recording device and refines the errors that
// come back before rethrowing them, as the scanner object does.
class RefiningDevice : public CCommandObject {
 public:
  using CCommandObject::ReadData;
  using CCommandObject::WriteData;

  std::string GetDeviceName(int) const override { return ""; }
  bool Open() override { return true; }
  void Close() override {}
  void Reset() override {}
  std::uint32_t GetLinkValue() override { return 0; }
  int ReadData(const CCDB& cdb, CMsgBuffer& data) override {
    return Refined([&] { return inner.ReadData(cdb, data); });
  }
  int ReadData(const CCDB& cdb, std::uint8_t* data, std::size_t length) override {
    return Refined([&] { return inner.ReadData(cdb, data, length); });
  }
  int WriteData(const CCDB& cdb, const std::uint8_t* data, std::size_t length) override {
    return Refined([&] { return inner.WriteData(cdb, data, length); });
  }
  int ExecuteCommand(const CCDB& cdb) override {
    return Refined([&] { return inner.ExecuteCommand(cdb); });
  }

  RecordingCommandObject inner;

 private:
  template <class Send>
  int Refined(Send send) {
    try {
      return send();
    } catch (CCmdError& error) {
      // Passing *this means any command RefineHardwareError sends goes back through Refined. The
      // error is caught by non-const reference, so changes made here travel with the rethrow.
      RefineHardwareError(*this, error);
      // A bare throw rethrows the same object, so the caller sees the refined text rather than a
      // copy taken before refinement.
      throw;
    }
  }
};

// Builds the 8 bytes of the diagnostic answer: four zero bytes, then the code big-endian. For
// example, 0x0E20 gives {0,0,0,0,0x00,0x00,0x0E,0x20}.
Bytes DiagnosticAnswer(std::uint32_t code) {
  return {0,
          0,
          0,
          0,
          static_cast<std::uint8_t>(code >> 24),
          static_cast<std::uint8_t>(code >> 16),
          static_cast<std::uint8_t>(code >> 8),
          static_cast<std::uint8_t>(code)};
}

// Sends a 6-byte CDB with opcode 0x00 and returns the resulting error text, or "no error" when
// nothing is thrown.
std::string FailingCommandText(RefiningDevice& device) {
  try {
    device.ExecuteCommand(CCDB{0x00, 0, 0, 0, 0, 0});
  } catch (const CCmdError& error) {
    return error.GetErrorText();
  }
  return "no error";
}

TEST(HardwareErrorRefinement, DiagnosticCodeNamesTheFault) {
  struct Case {
    std::uint32_t code;
    const char* text;
  };
  // Known codes get a named suffix and code 0 gets none. Any other code is appended as uppercase
  // hex without leading zeros, so 0x1234 gives "1234".
  const Case cases[] = {
      {0x0E20, "Scanner hardware problem. - Main Motor Error"},
      {0x0E30, "Scanner hardware problem. - Pickup Motor Error"},
      {0x0E35, "Scanner hardware problem. - FlatBet Motor Error"},
      {0x0E44, "Scanner hardware problem. - USS Non Response Error"},
      {0, "Scanner hardware problem."},
      {0x1234, "Scanner hardware problem. - 1234"},
      {0xABCDEF01, "Scanner hardware problem. - ABCDEF01"},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.text);
    RefiningDevice device;
    device.inner.ScriptError(SenseError(4, 0x80, 0x04));
    device.inner.ScriptData(DiagnosticAnswer(test.code));
    EXPECT_EQ(FailingCommandText(device), test.text);
    // The failing command comes first. The diagnostic read comes second, with opcode 0x1C and 0x08
    // in byte 4 for the 8 bytes it asks for.
    ASSERT_EQ(device.inner.commands.size(), 2u);
    EXPECT_EQ(device.inner.commands[1].cdb, (Bytes{0x1C, 0, 0, 0, 0x08, 0}));
  }
}

TEST(HardwareErrorRefinement, OnlyTheHardwareErrorWithItsCodeIsRefined) {
  // Each error differs from the refined one in ASCQ, ASC or key, or carries no sense at all. None
  // may trigger the diagnostic read, so the scripted answer stays unused.
  for (const auto& error : {SenseError(4, 0x80, 0x05), SenseError(4, 0x00, 0x00), SenseError(3, 0x80, 0x04),
                            CCmdError(std::string("Adjustment failed."))}) {
    RefiningDevice device;
    device.inner.ScriptError(error);
    device.inner.ScriptData(DiagnosticAnswer(0x0E20));
    EXPECT_EQ(FailingCommandText(device), error.GetErrorText());
    EXPECT_EQ(device.inner.commands.size(), 1u);
  }
}

TEST(HardwareErrorRefinement, FailingDiagnosticReadIsNotRefinedAgainAndLeavesTheError) {
  RefiningDevice device;
  device.inner.ScriptError(SenseError(4, 0x80, 0x04));
  device.inner.ScriptError(SenseError(4, 0x80, 0x04));  // the diagnostic read fails the same way
  device.inner.ScriptData(DiagnosticAnswer(0x0E30));    // must not be asked for
  EXPECT_EQ(FailingCommandText(device), "Scanner hardware problem.");
  // Only two commands: the diagnostic read failed, its own failure was not refined, and the
  // scripted answer was never taken.
  EXPECT_EQ(device.inner.commands.size(), 2u);

  // The guard is released: the next hardware error is refined again.
  device.inner.replies.clear();
  // The reply queue is cleared first so the unused answer from above cannot shift this script.
  device.inner.ScriptError(SenseError(4, 0x80, 0x04));
  device.inner.ScriptData(DiagnosticAnswer(0x0E30));
  EXPECT_EQ(FailingCommandText(device), "Scanner hardware problem. - Pickup Motor Error");
}

TEST(HardwareErrorRefinement, ShortDiagnosticAnswerLeavesTheErrorAsItIs) {
  RefiningDevice device;
  // With answerLength set, a CMsgBuffer read ends up holding exactly the 5 scripted bytes. The
  // expected text shows that an answer shorter than 8 bytes adds no suffix.
  device.inner.answerLength = true;
  device.inner.ScriptError(SenseError(4, 0x80, 0x04));
  device.inner.ScriptData({0, 0, 0, 0, 0x0E});
  EXPECT_EQ(FailingCommandText(device), "Scanner hardware problem.");
}

}  // namespace
