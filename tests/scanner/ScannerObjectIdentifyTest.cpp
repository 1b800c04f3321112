/*
 * Tests how the scanner object identifies the device it connects to: which transport and device
 * name it opens, and how it cuts the 28-character identity from the inquiry answer. It also covers
 * how boot mode and main program are decided, and which limits, light values and parameter
 * defaults are filled in afterwards. Faults injected into the simulated device, on the standard
 * inquiry, the vendor page probe or the light page read, show which later results depend on each
 * step. The static helpers InquiryIdentityOf and PartNumberFor are also tested directly on buffers
 * and strings.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "ScannerTestBench.h"
#include "sim/Model.h"

namespace {

using scannertest::ScannerTestBench;

// Each pair selects the command a fault applies to. The test names tie each pair to its
// identification step.
constexpr sim::CommandMatch kStandardInquiry{0x12, 0x00};
constexpr sim::CommandMatch kVendorPageProbe{0x12, 0xF0};
constexpr sim::CommandMatch kLightPageRead{0xFF, 0x1E};

// A fault stays listed in the device status until a matching command consumes it. Finding it still
// listed therefore proves no matching command was sent.
bool FaultStillPending(sim::VirtualScanner& device, const sim::CommandMatch& match) {
  for (const auto& fault : device.GetStatus().faults) {
    if (fault.match == match) {
      return true;
    }
  }
  return false;
}

TEST(ScannerObjectIdentify, MainProgramOfEachModel) {
  struct Case {
    sim::Model model;
    const char* candidate;
    const char* product;
    const char* partNumber;
  };
  // Each model must open its own still-image candidate name and map its product field to its own
  // part number.
  const Case cases[] = {
      {sim::Model::Mx5270A, scannertest::kSti5270, "MX-5270A", "QT5-2093"},
      {sim::Model::Mx5290A, scannertest::kSti5290, "MX-5290A", "QT5-2071"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.product);
    ScannerTestBench bench(c.model);
    auto& scanner = bench.Scanner();
    ASSERT_EQ(bench.Connect(), 1);

    EXPECT_TRUE(scanner.UsesSti());
    EXPECT_EQ(scanner.GetOpenedDeviceName(), c.candidate);
    // Characters 0 to 7 hold the vendor, 8 to 15 the product, and 24 onward the revision that
    // GetFirmwareRevision reports.
    const std::string identity = scanner.GetInquiryIdentity();
    ASSERT_EQ(identity.size(), 28u);
    EXPECT_EQ(identity.substr(0, 8), "VEXOR   ");
    EXPECT_EQ(identity.substr(8, 8), c.product);
    EXPECT_EQ(identity.substr(24), scanner.GetFirmwareRevision());
    EXPECT_EQ(scanner.GetFirmwareRevision(), bench.Device().GetStatus().revision);
    EXPECT_FALSE(scanner.IsBootMode());
    EXPECT_TRUE(scanner.IsMainProgram());
    EXPECT_EQ(scanner.GetPartNumber(), c.partNumber);
    // With "MAIN" as the second argument, the part number is the same placeholder for every model.
    EXPECT_EQ(scanner.GetPartNumber("MAIN"), "QR8-????");
    EXPECT_NE(scanner.GetFlashMap(), nullptr);

    // Limits from the vendor page, then the defaults of the parameters.
    EXPECT_EQ(scanner.baseXResolution, sim::kBaseResolution);
    EXPECT_EQ(scanner.baseYResolution, sim::kBaseResolution);
    EXPECT_EQ(scanner.maxWidthDots, sim::kMaxWidthDots);
    EXPECT_GT(scanner.maxLengthDots, 0u);
    // Defaults applied after the limits: 600 by 600 at a width of 5104, with bytesPerLine equal to
    // the width.
    EXPECT_EQ(scanner.xResolution, 600);
    EXPECT_EQ(scanner.yResolution, 600);
    EXPECT_EQ(scanner.width, 5104);
    EXPECT_EQ(scanner.length, 1000);
    EXPECT_EQ(scanner.bytesPerLine, 5104);
    EXPECT_EQ(scanner.bitsPerSample, 12);
    EXPECT_EQ(scanner.samplesPerPixel, 1);
    EXPECT_EQ(scanner.scanningSide, 1);
    EXPECT_EQ(scanner.composition, 2);
    EXPECT_EQ(scanner.rgbValue, 16);
    // size holds the byte size of the tagSETTING record.
    EXPECT_EQ(scanner.size, sizeof(tagSETTING));
  }
}

TEST(ScannerObjectIdentify, BootProgramIsRecognisedByItsRevision) {
  ScannerTestBench bench;
  auto& scanner = bench.Scanner();
  ASSERT_EQ(bench.Connect(), 1);
  // Entering boot mode and closing restarts the device, so WaitUntilOnline must succeed before the
  // second connect.
  scanner.EnterBootMode();
  scanner.Close();
  ASSERT_TRUE(bench.Device().WaitUntilOnline());

  ASSERT_EQ(bench.Connect(), 1);
  // The boot program is recognised by a revision starting with 'B'.
  EXPECT_EQ(scanner.GetFirmwareRevision().front(), 'B');
  EXPECT_TRUE(scanner.IsBootMode());
  EXPECT_FALSE(scanner.IsMainProgram());
  // No limits, light data or defaults are read from a boot program.
  EXPECT_EQ(scanner.baseXResolution, 0);
  EXPECT_EQ(scanner.maxWidthDots, 0u);
  EXPECT_EQ(scanner.xResolution, 0);
  EXPECT_EQ(scanner.GetMaxWidth(), 0);
  EXPECT_EQ(scanner.GetMaxLength(), 0);
  // The flash map is there for the firmware load all the same.
  EXPECT_NE(scanner.GetFlashMap(), nullptr);
  // The part number still comes from the inquiry product field in boot mode.
  EXPECT_EQ(scanner.GetPartNumber(), "QT5-2093");
}

TEST(ScannerObjectIdentify, FailedVendorPageProbeMeansBootMode) {
  ScannerTestBench bench;
  auto& scanner = bench.Scanner();
  // Only the vendor page probe fails. Identification treats that as boot mode even though the
  // revision has no leading 'B'.
  bench.Device().FailNextCommand(sim::sense::kInvalidFieldInCdb, kVendorPageProbe);

  ASSERT_EQ(bench.Connect(), 1);
  EXPECT_NE(scanner.GetFirmwareRevision().front(), 'B');
  EXPECT_TRUE(scanner.IsBootMode());
  // The main-program flag follows the revision alone.
  EXPECT_TRUE(scanner.IsMainProgram());
  EXPECT_EQ(scanner.baseXResolution, 0);
  EXPECT_EQ(scanner.xResolution, 0);
}

TEST(ScannerObjectIdentify, FlagsSkipTheInquiry) {
  struct Case {
    int flags;
    bool bootMode;
  };
  // Flags 3 yield boot mode and flags 1 a main program. In both cases the standard inquiry is
  // skipped, so its fault stays pending and the identity stays empty.
  for (const Case c : {Case{3, true}, Case{1, false}}) {
    SCOPED_TRACE(c.flags);
    ScannerTestBench bench;
    auto& scanner = bench.Scanner();
    sim::Fault fault;
    fault.match = kStandardInquiry;
    fault.sense = sim::sense::kInvalidOpcode;
    bench.Device().InjectFault(fault);

    ASSERT_EQ(bench.Connect(c.flags), 1);
    EXPECT_EQ(scanner.IsBootMode(), c.bootMode);
    EXPECT_TRUE(FaultStillPending(bench.Device(), kStandardInquiry)) << "a standard INQUIRY was sent";
    EXPECT_TRUE(scanner.GetInquiryIdentity().empty());
    // Flags 1 prepare a main program: limits and defaults are read.
    EXPECT_EQ(scanner.baseXResolution, c.bootMode ? 0 : sim::kBaseResolution);
    EXPECT_EQ(scanner.xResolution, c.bootMode ? 0 : 600);
  }
}

TEST(ScannerObjectIdentify, ReconnectRebuildsTheSettingsRecord) {
  ScannerTestBench bench;
  auto& scanner = bench.Scanner();
  ASSERT_EQ(bench.Connect(), 1);
  // Settings changed after connecting do not survive Connect(0). The record is rebuilt, so
  // scanOption, readerOnly and the resolution return to their defaults.
  scanner.SetScanParameter(kSettingScanOption, 253);
  scanner.readerOnly = 1;
  scanner.SetResolution(300, 300);

  ASSERT_EQ(scanner.Connect(0), 1);
  EXPECT_EQ(scanner.scanOption, 0);
  EXPECT_EQ(scanner.readerOnly, 0);
  EXPECT_EQ(scanner.xResolution, 600);
}

TEST(ScannerObjectIdentify, NoDeviceLeavesThePassThroughSelected) {
  ScannerTestBench bench;
  auto& scanner = bench.Scanner();
  // No simulated device answers this still-image name. Connect returns 0 and leaves the
  // pass-through selected, with no opened name and a link value of 0xFFFF.
  scanner.AddDeviceName("STI\\VEXOR MX-9999Z USB");
  EXPECT_EQ(scanner.Connect(0), 0);
  EXPECT_FALSE(scanner.UsesSti());
  EXPECT_TRUE(scanner.GetOpenedDeviceName().empty());
  EXPECT_EQ(scanner.GetLinkValue(), 0xFFFFu);
}

TEST(ScannerObjectIdentify, OpensThroughThePassThroughWhenNoStillImageNameMatches) {
  ScannerTestBench bench;
  auto& scanner = bench.Scanner();
  // A pass-through name opens without the still-image transport. The opened name is the part after
  // the backslash, and the vendor limits are still read.
  ASSERT_EQ(scanner.ConnectByName("ASPI\\VEXOR   MX-5270A"), 1);
  EXPECT_FALSE(scanner.UsesSti());
  EXPECT_EQ(scanner.GetOpenedDeviceName(), "VEXOR   MX-5270A");
  EXPECT_EQ(scanner.GetLinkValue(), 0xFFFFu);
  EXPECT_EQ(scanner.GetPartNumber(), "QT5-2093");
  EXPECT_FALSE(scanner.IsBootMode());
  EXPECT_EQ(scanner.maxWidthDots, sim::kMaxWidthDots);
}

TEST(ScannerObjectIdentify, DeviceNameListEndsWithAnEmptyName) {
  CScannerLumo scanner;
  // Any index past the last name, or a negative one, gives an empty name, which marks the end of
  // the list.
  scanner.AddDeviceName("STI\\A");
  scanner.AddDeviceName("ASPI\\B");
  EXPECT_EQ(scanner.GetDeviceName(0), "STI\\A");
  EXPECT_EQ(scanner.GetDeviceName(1), "ASPI\\B");
  EXPECT_EQ(scanner.GetDeviceName(2), "");
  EXPECT_EQ(scanner.GetDeviceName(-1), "");
}

TEST(ScannerObjectIdentify, LightAdjustmentPageFillsTheDeviceLightValues) {
  ScannerTestBench bench;
  auto& scanner = bench.Scanner();
  ASSERT_EQ(bench.Connect(), 1);
  // The gray mode's front and back LED triples must appear in deviceLeds, with activeLeds equal to
  // them. The page's gain and offset go to channel 0 for front and channel 1 for back.
  const tagLIGHTADJMODE page = scanner.LightAdjustment();
  const auto& gray = page.modes[kLightGray];
  ASSERT_NE(gray.front.red, 0) << "the virtual scanner should keep light values";

  const tagLEDGROUP front = scanner.deviceLeds[kFront];
  EXPECT_EQ(front[kLedRed], gray.front.red);
  EXPECT_EQ(front[kLedGreen], gray.front.green);
  EXPECT_EQ(front[kLedBlue], gray.front.blue);
  EXPECT_EQ(scanner.deviceLeds[kBack][kLedRed], gray.back.red);
  EXPECT_EQ(scanner.activeLeds, scanner.deviceLeds);
  EXPECT_EQ(scanner.gain[kRecordGray][kChannel0], page.gain.grayFront);
  EXPECT_EQ(scanner.gain[kRecordGray][kChannel1], page.gain.grayBack);
  EXPECT_EQ(scanner.offset[kRecordRedDropOut][kChannel0], page.offset.redFront);
  EXPECT_EQ(scanner.gain[kRecordEmboss][kChannel0], page.gain.embossFront);
}

TEST(ScannerObjectIdentify, UnreadableLightPageTakesTheDefaults) {
  ScannerTestBench bench;
  auto& scanner = bench.Scanner();
  // ledDefault is set before connecting, so the fallback LEDs show 900 instead of the default
  // 1023.
  scanner.Parameters().ledDefault.Set(900);
  bench.Device().FailNextCommand(sim::sense::kInvalidFieldInCdb, kLightPageRead);

  ASSERT_EQ(bench.Connect(), 1);
  // With the light page unreadable, the active gain record gets 15 in its first three entries and
  // the offset 3 in its first two. Each side's first three LEDs take ledDefault.
  EXPECT_EQ(scanner.gain[kRecordActive], (tagANALOGRECORD{15, 15, 15, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(scanner.offset[kRecordActive], (tagANALOGRECORD{3, 3, 0, 0, 0, 0, 0, 0, 0}));
  const tagLEDGROUP expected{900, 900, 900, 0, 0, 0, 0};
  EXPECT_EQ(scanner.deviceLeds[kFront], expected);
  EXPECT_EQ(scanner.deviceLeds[kBack], expected);
  EXPECT_EQ(scanner.activeLeds, scanner.deviceLeds);
  // The rest of the identification went on.
  EXPECT_EQ(scanner.xResolution, 600);
  EXPECT_FALSE(scanner.IsBootMode());
}

TEST(ScannerObjectIdentify, PartNumberByProductField) {
  struct Case {
    const char* identity;
    const char* partNumber;
  };
  const Case cases[] = {
      {"VEXOR   MX-5270A        1.00", "QT5-2093"},
      {"VEXOR   MX-5290A        1.00", "QT5-2071"},
      {"VEXOR     MX-5270A      1.00", "QT5-2093"},  // blanks on both sides
      {"VEXOR   MX-5270A        ", "QT5-2093"},      // 24 characters
      {"VEXOR   MX-5270A       ", ""},               // 23 characters
      {"VEXOR   MX-5280A        1.00", "QT5-????"},
      {"VEXOR   mx-5270a        1.00", "QT5-????"},
      {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.identity);
    EXPECT_EQ(CScanner::PartNumberFor(c.identity, ""), c.partNumber);
    EXPECT_EQ(CScanner::PartNumberFor(c.identity, "MAIN"), "QR8-????");
  }
}

// The identity is always the 28 bytes 8 to 35; a scanner that pads its
// fields with zero bytes still gets its product recognised.
TEST(ScannerObjectIdentify, InquiryIdentityTakesAll28Bytes) {
  struct Case {
    const char* name;
    std::string bytes8To35;
    std::size_t answerLength;
    std::string identity;
    std::string partNumber;
  };
  const std::string blanks = "VEXOR   MX-5270A        1.00";
  // Zero bytes become blanks, so zero padding gives the same identity as blank padding.
  std::string zeros = "VEXOR" + std::string(3, '\0') + "MX-5270A" + std::string(8, '\0') + "1.00";
  // A zero-padded boot revision comes out as 'B' followed by three blanks.
  std::string zeroRevision = "VEXOR   MX-5290A        B" + std::string(3, '\0');
  // A 35-byte answer cannot hold bytes 8 to 35, so the identity is empty. Twenty-eight zero bytes
  // become twenty-eight blanks with an unknown product.
  const Case cases[] = {
      {"blank padding", blanks, 36, blanks, "QT5-2093"},
      {"zero padding", zeros, 36, blanks, "QT5-2093"},
      {"zero revision tail", zeroRevision, 36, "VEXOR   MX-5290A        B   ", "QT5-2071"},
      {"all zero", std::string(28, '\0'), 36, std::string(28, ' '), "QT5-????"},
      {"short answer", blanks, 35, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CMsgBuffer answer(c.answerLength);
    // Only indices that fit the answer are written, so the short answer just lacks its last byte.
    for (std::size_t index = 0; index < c.bytes8To35.size() && 8 + index < c.answerLength; ++index) {
      answer.SetByte(8 + index, static_cast<std::uint8_t>(c.bytes8To35[index]));
    }
    const std::string identity = CScanner::InquiryIdentityOf(answer);
    EXPECT_EQ(identity, c.identity);
    EXPECT_EQ(CScanner::PartNumberFor(identity, ""), c.partNumber);
  }
}

}  // namespace
