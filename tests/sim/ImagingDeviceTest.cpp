// The imaging model behind the virtual scanner's commands: the pages, the
// start of a scan, the 1 MiB reads that end with the end-of-data condition,
// the read-back of the pages, and the sensor faults of the control surface.

#include <gtest/gtest.h>

#include <algorithm>

#include "ImagingHarness.h"
#include "SimCommands.h"
#include "sim/VirtualScanner.h"

namespace {

using namespace simtest;

class ImagingDeviceTest : public ::testing::Test {
 protected:
  // Sends the pages a scan needs, in this order: the scan mode and filter pages (0xD6), both
  // window pages 0 and 1 even for one side (0x24), then the sensor page (0xE1).
  void SendSetup(const imagingtest::CaptureSettings& s) {
    ASSERT_TRUE(Write(device, Cdb6(0xD6, 0x10, 0, 20), imagingtest::ScanModePage(s.duplex, false)).Good());
    ASSERT_TRUE(Write(device, Cdb6(0xD6, 0x10, 0, 20), imagingtest::FilterPage(0)).Good());
    for (std::uint8_t id = 0; id < 2; ++id) {
      const auto window =
          imagingtest::WindowPage(id, s.resolution, s.resolution, s.Width(), s.lines, s.planes, s.bits, s.rgb);
      ASSERT_TRUE(Write(device, Cdb10(0x24, 0, 0, 52), window).Good());
    }
    ASSERT_TRUE(Write(device, Cdb10(0xE1, 0, 3, 40), imagingtest::SensorPage(s)).Good());
  }

  Result Start(const Bytes& identifiers) {
    // The length byte of the six-byte command is the number of identifier bytes that follow.
    return Write(device, Cdb6(0x1B, 0, 0, static_cast<std::uint8_t>(identifiers.size())), identifiers);
  }

  // The tool's read loop: 1 MiB reads until the end-of-data condition.
  Bytes ReadData(std::uint32_t* residue = nullptr) {
    Bytes all;
    // At most 1000 reads, so a model that never reports the end cannot loop forever; only the
    // transferred bytes of each answer are kept.
    for (int reads = 0; reads < 1000; ++reads) {
      Result r = Read(device, Cdb10(0x28, 0, 0, 1 << 20), 1 << 20);
      all.insert(all.end(), r.data.begin(), r.data.begin() + static_cast<std::ptrdiff_t>(r.answer.transferred));
      // The first answer that is not good ends the data; its information field is how much of the
      // last request went unfilled.
      if (!r.Good()) {
        EXPECT_TRUE(r.Ili()) << "the data end with an incorrect-length condition";
        if (residue != nullptr) {
          *residue = r.Information();
        }
        break;
      }
    }
    return all;
  }

  sim::VirtualScanner scanner{ScannerOptions()};
  platform::ScsiDevice& device = *scanner.Device();
};

TEST_F(ImagingDeviceTest, CaptureEndsWithTheResidueOfTheLastRead) {
  const imagingtest::CaptureSettings s = imagingtest::AdjustedSettings(600, 3);
  SendSetup(s);
  ASSERT_TRUE(Start({0xFE, 0xFE}).Good());
  std::uint32_t residue = 0;
  const Bytes data = ReadData(&residue);
  ASSERT_EQ(data.size(), 8 * s.LineBytes());
  // All eight lines fit in one 1 MiB read, so the residue is 2^20 minus the data size.
  EXPECT_EQ(residue, (1u << 20) - data.size());
  // The data are the model's: unpacked, the image pixels see the lit reference.
  const auto line = imagingtest::ExpandDuplexLine(data.data(), 2 * 5616);
  EXPECT_GT(line[3000], 1500);
  // At 600 dpi, x = 2000 falls inside the second chip's dummy pixels, 1872 to 2339, so it stays
  // dark.
  EXPECT_LT(line[2000], 100) << "dummy pixel of the second chip";
  // After the end a further read is refused.
  EXPECT_FALSE(Read(device, Cdb10(0x28, 0, 0, 1024), 1024).Good());
}

// A short-read fault on the read that reaches the end of the data: the
// bytes the fault keeps still arrive, and the residue counts the rest.
TEST_F(ImagingDeviceTest, ShortReadFaultOnTheLastReadKeepsItsBytes) {
  const imagingtest::CaptureSettings s = imagingtest::AdjustedSettings(600, 3);
  SendSetup(s);
  ASSERT_TRUE(Start({0xFE, 0xFE}).Good());
  const std::size_t total = 8 * s.LineBytes();
  scanner.InjectShortRead(100, *sim::CommandMatch::Parse("28"));
  const Result r = Read(device, Cdb10(0x28, 0, 0, 1 << 20), 1 << 20);
  ASSERT_FALSE(r.Good());
  EXPECT_TRUE(r.Ili());
  EXPECT_EQ(r.answer.transferred, 100u);
  // The residue counts up to the requested 1 MiB, not to the end of the image: 2^20 - 100.
  EXPECT_EQ(r.Information(), (1u << 20) - 100u);
  // The image must be longer than 100 bytes so that the fault, not the end of the data, is what
  // cuts the read.
  ASSERT_GT(total, 100u);
  EXPECT_TRUE(std::any_of(r.data.begin(), r.data.begin() + 100, [](std::uint8_t b) { return b != 0; }))
      << "the kept bytes are the image data, not zeros";
}

TEST_F(ImagingDeviceTest, PagesAreReadBackAsSent) {
  imagingtest::CaptureSettings s = imagingtest::AdjustedSettings(300, 1);
  s.gain = {77, 78};
  SendSetup(s);
  // Both pages come back byte for byte as sent, including the changed gains.
  EXPECT_EQ(Read(device, Cdb10(0xE0, 0, 3, 40), 40).data, imagingtest::SensorPage(s));
  EXPECT_EQ(Read(device, Cdb6(0xD5, 0x10, 0x32, 20), 20).data, imagingtest::ScanModePage(true, false));
}

TEST_F(ImagingDeviceTest, PageScanTakesASheetFromTheFeeder) {
  imagingtest::CaptureSettings s = imagingtest::AdjustedSettings(300, 1, false);
  s.bits = 8;
  s.lines = 30;
  SendSetup(s);
  // The page scan with identifier 0 fails while the feeder is empty.
  EXPECT_FALSE(Start({0}).Good()) << "no paper";
  scanner.LoadPaper(1);
  ASSERT_TRUE(Start({0}).Good());
  const Bytes data = ReadData();
  // Simplex 8-bit at 300 dpi gives 30 lines of 2808 one-byte pixels.
  ASSERT_EQ(data.size(), 30u * 2808);
  const auto image = imagingtest::ConvertPage(data, 2808, false, 300);
  EXPECT_NEAR(image[15][1276], 215, 12) << "plain paper";
  EXPECT_EQ(scanner.GetStatus().sheetsInFeeder, 0);
}

TEST_F(ImagingDeviceTest, ImagingFaultsReachTheData) {
  sim::Faults faults;
  faults.deadLed[0][0] = true;  // front red
  scanner.SetImagingFaults(faults);
  const imagingtest::CaptureSettings s = imagingtest::AdjustedSettings(600, 3);
  SendSetup(s);
  ASSERT_TRUE(Start({0xFE, 0xFE}).Good());
  const Bytes data = ReadData();
  // Each line holds three planes in turn, red first, so green starts one third of the way into the
  // line.
  const std::size_t plane = s.LineBytes() / 3;
  const auto red = imagingtest::ExpandDuplexLine(data.data(), 2 * 5616);
  const auto green = imagingtest::ExpandDuplexLine(data.data() + plane, 2 * 5616);
  EXPECT_LT(red[3000], 100) << "front red plane dark";
  // The back pixels follow the 5616 front ones in the expanded line, so index 5616 + 3000 is on
  // the back side.
  EXPECT_GT(red[5616 + 3000], 1500) << "back red plane lit";
  EXPECT_GT(green[3000], 1500) << "front green plane lit";
}

TEST_F(ImagingDeviceTest, TheCheckWindowsLedSwitchesChooseWhichColoursLight) {
  const imagingtest::CaptureSettings s = imagingtest::AdjustedSettings(600, 3);
  struct Case {
    std::uint8_t switches;
    bool frontRed, frontGreen, backRed, backGreen;
  };
  const Case cases[] = {
      {0x40, true, false, false, false},  // red on the front only
      {0x22, false, true, false, true},   // green on both sides
      {0x00, true, true, true, true},     // nothing switched: the scan's own lighting
  };
  for (const Case& c : cases) {
    // The first byte of FF:53 selects which LEDs light; it is sent before SendSetup and applies to
    // the scan that follows.
    ASSERT_TRUE(Write(device, Cdb10(0xFF, 0x53, 0, 5), {c.switches, 0, 0, 0, 0}).Good());
    SendSetup(s);
    ASSERT_TRUE(Start({0xFE, 0xFE}).Good());
    const Bytes data = ReadData();
    const std::size_t plane = s.LineBytes() / 3;
    const auto red = imagingtest::ExpandDuplexLine(data.data(), 2 * 5616);
    const auto green = imagingtest::ExpandDuplexLine(data.data() + plane, 2 * 5616);
    const auto lit = [](int level) { return level > 1500; };
    EXPECT_EQ(lit(red[3000]), c.frontRed) << int{c.switches};
    EXPECT_EQ(lit(green[3000]), c.frontGreen) << int{c.switches};
    EXPECT_EQ(lit(red[5616 + 3000]), c.backRed) << int{c.switches};
    EXPECT_EQ(lit(green[5616 + 3000]), c.backGreen) << int{c.switches};
  }
}

}  // namespace
