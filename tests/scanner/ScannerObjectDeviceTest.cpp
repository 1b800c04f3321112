/*
 * Tests the scanner object's device operations against a simulated scanner bench. Each test builds
 * its own ScannerTestBench and connects through it, either by default or by a transport name. It
 * then drives the scanner while bench.Device() injects faults or reports its internal state. The
 * last two tests cover the process-wide registration: registrations nest, the newest live one is
 * what TheScanner() returns, and the free ShowStatus posts only to that scanner's ProgressQueue.
 */
#include <gtest/gtest.h>

#include <string>

#include "ScannerTestBench.h"
#include "base/CMessageString.h"
#include "base/ShowStatus.h"
#include "link/CCmdError.h"
#include "scanner/TheScanner.h"

namespace {

using scannertest::ScannerTestBench;

// The tests expect GetSensorStatus to send a command that matches this pair, so faults keyed on it
// hit that call and no other.
constexpr sim::CommandMatch kSensorStatus{0xFF, 0x52};

// Returns the text of the CCmdError the operation throws, or "(no error)" when it returns
// normally. A missing throw then shows up as a text mismatch instead of an uncaught path.
// Exceptions of other types propagate.
std::string ErrorTextOf(const std::function<void()>& operation) {
  try {
    operation();
  } catch (const CCmdError& error) {
    return error.GetErrorText();
  }
  return "(no error)";
}

TEST(ScannerObjectDevice, HardwareErrorsLeaveWithTheirDiagnosis) {
  struct Case {
    const char* transport;
    std::uint32_t code;
    const char* text;
  };
  // Each transport is tried with more than one code. The expected text is the generic hardware
  // message, then " - ", then the diagnosis for that code.
  const Case cases[] = {
      {"STI\\VEXOR MX-5270A USB", 0x0E30, "Scanner hardware problem. - Pickup Motor Error"},
      {"STI\\VEXOR MX-5270A USB", 0x0E20, "Scanner hardware problem. - Main Motor Error"},
      {"ASPI\\VEXOR   MX-5270A", 0x0E30, "Scanner hardware problem. - Pickup Motor Error"},
      {"ASPI\\VEXOR   MX-5270A", 0x0E44, "Scanner hardware problem. - USS Non Response Error"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.transport);
    // A fresh bench per case, so an error injected for one transport cannot reach the next.
    ScannerTestBench bench;
    auto& scanner = bench.Scanner();
    ASSERT_EQ(scanner.ConnectByName(c.transport), 1);
    // The injected error is consumed by the next matching command, which is why the second
    // GetSensorStatus must succeed.
    bench.Device().InjectHardwareError(c.code, kSensorStatus);
    EXPECT_EQ(ErrorTextOf([&] { scanner.GetSensorStatus(); }), c.text);
    // The scanner answers normally afterwards.
    EXPECT_NO_THROW(scanner.GetSensorStatus());
  }
}

TEST(ScannerObjectDevice, OtherErrorsPassUnchanged) {
  ScannerTestBench bench;
  auto& scanner = bench.Scanner();
  ASSERT_EQ(bench.Connect(), 1);
  // A cover-open sense is not a hardware error, so it reaches the caller with its own pair of
  // values and no diagnosis text.
  bench.Device().FailNextCommand(sim::sense::kCoverOpen, kSensorStatus);
  try {
    scanner.GetSensorStatus();
    FAIL() << "no error";
  } catch (const CCmdError& error) {
    EXPECT_TRUE(error.Matches(3, std::uint16_t{0x8001}));
    EXPECT_TRUE(error.DetailText().empty());
  }
}

TEST(ScannerObjectDevice, MemoryAndVendorData) {
  ScannerTestBench bench;
  auto& scanner = bench.Scanner();
  ASSERT_EQ(bench.Connect(), 1);

  // Worked values: after writing 0x12345678 at 0x00400000, the word at +2 reads 0x5678 and the
  // byte at +1 reads 0x34. Memory therefore holds the most significant byte first.
  scanner.WriteMemoryDWord(0x00400000, 0x12345678);
  EXPECT_EQ(scanner.ReadMemoryDWord(0x00400000), 0x12345678u);
  EXPECT_EQ(scanner.ReadMemoryWord(0x00400002), 0x5678);
  EXPECT_EQ(scanner.ReadMemoryByte(0x00400001), 0x34);
  CMsgBuffer bytes{1, 2, 3, 4, 5};
  scanner.WriteMemory(0x00400100, bytes);
  // The read buffer is sized to the five bytes written and comes back byte-for-byte equal.
  CMsgBuffer back(5);
  scanner.ReadMemory(0x00400100, back);
  EXPECT_EQ(back, bytes);

  std::string name;
  std::string version;
  // Module 0 reports a non-empty name and version. Index 200 yields false rather than throwing.
  ASSERT_TRUE(scanner.GetModuleVersion(0, name, version));
  EXPECT_FALSE(name.empty());
  EXPECT_FALSE(version.empty());
  EXPECT_FALSE(scanner.GetModuleVersion(200, name, version));
}

TEST(ScannerObjectDevice, SerialNumberKeepsFifteenCharacters) {
  ScannerTestBench bench;
  auto& scanner = bench.Scanner();
  ASSERT_EQ(bench.Connect(), 1);
  // Word 4 of the service page is captured so the test can show that SetSerialNumber writes the
  // rest of the page back as read.
  const std::uint32_t totalBefore = scanner.ReadServiceData().GetU32(4);

  scanner.SetSerialNumber("DM000001");
  EXPECT_EQ(scanner.GetSerialNumber(), "DM000001");
  // Twenty characters are cut to the first fifteen. The field spans bytes 108 to 123, so byte 123
  // is its sixteenth byte.
  scanner.SetSerialNumber("ABCDEFGHIJKLMNOPQRST");
  EXPECT_EQ(scanner.GetSerialNumber(), "ABCDEFGHIJKLMNO");
  const CServiceData page = scanner.ReadServiceData();
  EXPECT_EQ(page.GetByte(123), 0) << "the sixteenth byte stays 0";
  EXPECT_EQ(page.GetU32(4), totalBefore) << "the rest of the page is written back as read";

  // An empty serial zeroes all sixteen bytes of the field, and the simulated device's own view of
  // the serial becomes empty too.
  scanner.SetSerialNumber("");
  for (std::size_t i = 108; i < 124; ++i) {
    EXPECT_EQ(scanner.ReadServiceData().GetByte(i), 0);
  }
  EXPECT_EQ(bench.Device().GetStatus().service.SerialNumber(), "");
}

TEST(ScannerObjectDevice, LinkValueAndWindowThroughTheStillImageTransport) {
  ScannerTestBench bench;
  auto& scanner = bench.Scanner();
  ASSERT_EQ(bench.Connect(), 1);
  // Through the pass-through transport the link value is 0xFFFF, so a different value shows the
  // still-image transport answered.
  EXPECT_NE(scanner.GetLinkValue(), 0xFFFFu);
  EXPECT_NO_THROW(scanner.SetWindow(0));
  EXPECT_NO_THROW(scanner.SetWindow(1));
}

TEST(ScannerObjectDevice, ResetReopensTheStillImageDevice) {
  ScannerTestBench bench;
  auto& scanner = bench.Scanner();
  ASSERT_EQ(bench.Connect(), 1);
  // Reset reopens the device so commands work again. After Close, TestUnitReady throws CCmdError.
  scanner.Reset();
  EXPECT_NO_THROW(scanner.TestUnitReady());
  scanner.Close();
  EXPECT_THROW(scanner.TestUnitReady(), CCmdError);
}

TEST(ScannerObjectDevice, TheScannerIsTheRegisteredOne) {
  // With no registration, FindScanner returns null while TheScanner throws NoScannerError.
  EXPECT_EQ(FindScanner(), nullptr);
  EXPECT_THROW(TheScanner(), NoScannerError);
  CScannerLumo outer;
  {
    ScannerRegistration outerRegistration(outer);
    EXPECT_EQ(&TheScanner(), &outer);
    CScannerLumo inner;
    {
      // The inner registration shadows the outer one. ShowStatus then posts a CMessageString with
      // id 56 to the inner queue and leaves the outer queue empty.
      ScannerRegistration innerRegistration(inner);
      EXPECT_EQ(&TheScanner(), &inner);
      ShowStatus(std::string("Regist Adjustment"));
      auto message = inner.ProgressQueue().Get(false);
      ASSERT_NE(message, nullptr);
      const auto* text = dynamic_cast<const CMessageString*>(message.get());
      ASSERT_NE(text, nullptr);
      EXPECT_EQ(text->GetId(), 56);
      EXPECT_EQ(text->GetText(), "Regist Adjustment");
      EXPECT_TRUE(outer.ProgressQueue().IsEmpty());
    }
    // Destroying the inner registration makes the outer scanner current again.
    EXPECT_EQ(&TheScanner(), &outer);
    ShowStatus(std::string("LED Adjustment..."));
    EXPECT_EQ(outer.ProgressQueue().GetCount(), 1u);
    // Cleared so the last check, after deregistration, starts from an empty queue.
    outer.ProgressQueue().Clear();
  }
  EXPECT_EQ(FindScanner(), nullptr);
  // With nothing registered, the message is dropped rather than queued on the former scanner.
  ShowStatus(std::string("nobody listens"));
  EXPECT_TRUE(outer.ProgressQueue().IsEmpty());
}

TEST(ScannerObjectDevice, ScannerShowStatusPostsToItsOwnQueue) {
  CScannerLumo scanner;
  // The member ShowStatus posts to this object's own queue without any registration.
  scanner.ShowStatus("Write Flash :addres 0x10080000 , write 0/1024[byte]");
  auto message = scanner.ProgressQueue().Get(false);
  ASSERT_NE(message, nullptr);
  EXPECT_EQ(message->GetKind(), kMessageString);
}

}  // namespace
