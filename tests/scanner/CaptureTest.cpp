// Line captures on the virtual scanner: the averages match the levels the
// imaging model puts in, the commands go out in the order the scanner needs
// them, and the wrappers leave the settings as they promise.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "CaptureBench.h"
#include "base/CSumBuf.h"
#include "link/CCmdError.h"
#include "platform/SettingsStore.h"
#include "scanner/Capture.h"

namespace capturetest {
namespace {

std::uint32_t U32At(const std::vector<std::uint8_t>& bytes, std::size_t at) {
  return static_cast<std::uint32_t>(bytes.at(at)) << 24 | static_cast<std::uint32_t>(bytes.at(at + 1)) << 16 |
         static_cast<std::uint32_t>(bytes.at(at + 2)) << 8 | bytes.at(at + 3);
}

// Lines of the window that the capture sent (the length field is in 1/1200
// inch).
std::uint32_t WindowLines(const std::vector<RecordedCommand>& commands, int resolution) {
  const RecordedCommand* window = Find(commands, kSetWindow);
  return window == nullptr ? 0 : U32At(window->dataOut, 26) * resolution / 1200;
}

std::vector<std::uint8_t> StartIdentifiers(const std::vector<RecordedCommand>& commands) {
  const RecordedCommand* start = Find(commands, kStartScan);
  return start == nullptr ? std::vector<std::uint8_t>{} : start->dataOut;
}

// Compares a capture with the model's levels; returns how many values are
// out of tolerance (and reports the first few).
int Mismatches(const CSumBuf& capture, const ExpectedCapture& expected) {
  EXPECT_EQ(capture.GetSize(), expected.mean.size());
  int bad = 0;
  for (std::size_t i = 0; i < std::min(capture.GetSize(), expected.mean.size()); ++i) {
    if (std::abs(capture[i] - expected.mean[i]) > expected.tolerance[i]) {
      if (++bad <= 5) {
        ADD_FAILURE() << "value " << i << " is " << capture[i] << ", the model gives " << expected.mean[i];
      }
    }
  }
  return bad;
}

class CaptureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(bench_.Connect());
    deviceLeds_ = bench_.Scanner().activeLeds[0];
  }

  // An adjustment read of `lines` lines at `resolution` in the given shape.
  void Prepare(int resolution, int planes, int sides, int readMode, int lines = kAdjustReadLines) {
    CScannerLumo& scanner = bench_.Scanner();
    scanner.xResolution = static_cast<std::uint16_t>(resolution);
    SetupAdjustRead(scanner, lines);
    scanner.scanningSide = sides - 1;
    scanner.samplesPerPixel = static_cast<std::uint16_t>(planes);
    scanner.scanOption = readMode;
    // Light that keeps every pixel below saturation (gray adds the three
    // LEDs; 300 dpi bins two pixels).
    const int divisor = (planes == 1 ? 3 : 1) * (resolution == 300 ? 2 : 1);
    for (auto& group : scanner.activeLeds) {
      for (std::size_t colour = 0; colour < 3; ++colour) {
        group[colour] = static_cast<std::uint16_t>(deviceLeds_[colour] / divisor);
      }
    }
  }

  ExpectedCapture Model(int resolution, int planes, int sides, int lines, bool lightsOn) {
    return ModelCapture(bench_.Model(), bench_.Device().SensorSettingPage(), resolution, planes, sides, lines,
                        lightsOn);
  }

  CaptureBench bench_;
  tagLEDGROUP deviceLeds_{};
};

TEST_F(CaptureTest, AveragesMatchTheModelInEveryShape) {
  struct Case {
    int resolution;
    int planes;
    int sides;
  };
  for (const Case c : {Case{600, 1, 1}, Case{600, 1, 2}, Case{600, 3, 1}, Case{600, 3, 2}, Case{300, 1, 1},
                       Case{300, 1, 2}, Case{300, 3, 1}, Case{300, 3, 2}}) {
    SCOPED_TRACE(std::to_string(c.resolution) + " dpi, planes " + std::to_string(c.planes) + ", sides " +
                 std::to_string(c.sides));
    Prepare(c.resolution, c.planes, c.sides, kReadModeWhite);
    CSumBuf capture;
    EXPECT_EQ(CaptureLines(bench_.Scanner(), capture, 1, 0), 0);
    EXPECT_EQ(capture.GetCount(), 1);
    const std::size_t sidePlane = c.resolution == 600 ? 5104 : 2552;
    EXPECT_EQ(capture.GetSize(), sidePlane * c.planes * c.sides);

    const ExpectedCapture expected = Model(c.resolution, c.planes, c.sides, kAdjustReadLines, true);
    // The far reference is not flat: a pixel in the wrong place shows.
    const auto [low, high] = std::minmax_element(expected.mean.begin(), expected.mean.end());
    ASSERT_GT(*high - *low, 40.0);
    ASSERT_LT(*high, 4000.0);
    EXPECT_EQ(Mismatches(capture, expected), 0);
  }
}

TEST_F(CaptureTest, DarkReadAndMovingReadMatchTheModel) {
  Prepare(600, 3, 2, kReadModeDark);
  CSumBuf dark;
  CaptureLines(bench_.Scanner(), dark, 1, 0);
  EXPECT_EQ(StartIdentifiers(bench_.Recorder().Take()), (std::vector<std::uint8_t>{0xFF, 0xFF}));
  EXPECT_EQ(Mismatches(dark, Model(600, 3, 2, kAdjustReadLines, false)), 0);

  // Flag 4 reads in mode 509 whatever the option word says.
  CSumBuf moving;
  CaptureLines(bench_.Scanner(), moving, 1, kCaptureAdjustReadMode);
  EXPECT_EQ(StartIdentifiers(bench_.Recorder().Take()), (std::vector<std::uint8_t>{0xFD, 0xFD}));
  EXPECT_EQ(Mismatches(moving, Model(600, 3, 2, kAdjustReadLines, true)), 0);
}

TEST_F(CaptureTest, DefiningWindowsSendsThePagesFirstAndOnlyWhenAsked) {
  Prepare(300, 1, 2, kReadModeWhite);
  bench_.Scanner().firstModeSwitch = 1;
  CSumBuf capture;
  CaptureLines(bench_.Scanner(), capture, 1, 0);
  std::vector<RecordedCommand> commands = bench_.Recorder().Take();
  std::vector<std::uint8_t> opcodes = Opcodes(commands);
  ASSERT_GE(opcodes.size(), 8u);
  EXPECT_EQ(std::vector<std::uint8_t>(opcodes.begin(), opcodes.begin() + 8),
            (std::vector<std::uint8_t>{kDefineScanMode, kDefineScanMode, kDefineScanMode, kSetWindow, kSetWindow,
                                       kSetAdjustData, kStartScan, kRead10}));
  // Scan mode, filter and additional page; the first mode switch is off
  // and stays off in the settings; window 0, then window 1.
  EXPECT_EQ(commands[0].dataOut.at(4), 0x32);
  EXPECT_EQ(commands[0].dataOut.at(10) & 0x20, 0);
  EXPECT_EQ(commands[0].dataOut.at(6), 2) << "duplex";
  EXPECT_EQ(commands[1].dataOut.at(4), 0x36);
  EXPECT_EQ(commands[1].dataOut.at(7), 0) << "filter mode";
  EXPECT_EQ(commands[2].dataOut.at(4), 0x30);
  EXPECT_EQ(commands[2].dataOut.at(6), 0) << "additional mode suppressed";
  EXPECT_EQ(commands[3].dataOut.at(8), 0);
  EXPECT_EQ(commands[4].dataOut.at(8), 1);
  EXPECT_EQ(bench_.Scanner().firstModeSwitch, 0);
  EXPECT_EQ(bench_.Scanner().bytesPerLine, 2 * 4212) << "line length stored before the scan";

  // Without defining windows only the sensor page goes before the scan.
  CaptureLines(bench_.Scanner(), capture, 0, 0);
  opcodes = Opcodes(bench_.Recorder().Take());
  ASSERT_GE(opcodes.size(), 3u);
  EXPECT_EQ(std::vector<std::uint8_t>(opcodes.begin(), opcodes.begin() + 3),
            (std::vector<std::uint8_t>{kSetAdjustData, kStartScan, kRead10}));
}

TEST_F(CaptureTest, SensorPageCarriesTheActiveRecords) {
  Prepare(600, 3, 2, kReadModeWhite);
  CScannerLumo& scanner = bench_.Scanner();
  scanner.gain[0] = {1, 2, 3, 11, 12, 13, 21, 22, 23};
  scanner.offset[0] = {4, 5, 6, 31, 32, 33, 41, 42, 43};
  scanner.activeLeds[0] = {100, 200, 300, 1, 2, 3, 4};
  scanner.activeLeds[1] = {400, 500, 600, 1, 2, 3, 4};
  CSumBuf capture;
  CaptureLines(scanner, capture, 1, 0);
  // The spare bytes 3 and 7 of each side carry its channel gain and offset,
  // bytes 14..19 its opposite LEDs (the group's seventh value is not sent).
  const std::array<std::uint8_t, 40> expected = {11, 12, 13, 1, 31, 32, 33, 4, 0, 100, 0, 200, 1, 44, 0, 1, 0, 2, 0, 3,
                                                 21, 22, 23, 2, 41, 42, 43, 5, 1, 144, 1, 244, 2, 88, 0, 1, 0, 2, 0, 3};
  EXPECT_EQ(bench_.Device().SensorSettingPage(), expected);
}

TEST_F(CaptureTest, OtherResolutionsGiveSoftwareErrorAfterAveraging) {
  Prepare(200, 1, 2, kReadModeWhite);
  CSumBuf capture;
  try {
    CaptureLines(bench_.Scanner(), capture, 1, 0);
    FAIL() << "no error";
  } catch (const CCmdError& error) {
    EXPECT_EQ(error.GetErrorText(), "Software error");
  }
  // The averages of both sides, dummy pixels and all.
  EXPECT_EQ(capture.GetSize(), 2u * 1872u);
  EXPECT_EQ(capture.GetCount(), 1);
  EXPECT_GT(capture.GetMax(), 100u);
}

TEST_F(CaptureTest, RawLinesRestoreTheSwitchesAndUseTheCallersReadMode) {
  CScannerLumo& scanner = bench_.Scanner();
  scanner.xResolution = 300;
  scanner.scanOption = kReadModeDark;
  scanner.vendorFlagSwitch = 1;
  scanner.imageSwitches = {1, 2, 3, 1, 2, 3};
  CSumBuf capture;
  CaptureRawLines(scanner, capture);
  const std::vector<RecordedCommand> commands = bench_.Recorder().Take();
  EXPECT_EQ(StartIdentifiers(commands), (std::vector<std::uint8_t>{0xFF, 0xFF}));
  EXPECT_EQ(WindowLines(commands, 300), 8u);
  EXPECT_EQ(U32At(Find(commands, kSetWindow)->dataOut, 22), 5616u * 1200 / 600) << "full sensor width";
  EXPECT_EQ(Find(commands, kSetWindow)->dataOut.at(50), 0) << "vendor flag off for the read";
  EXPECT_EQ(scanner.imageSwitches, (std::array<std::uint8_t, 6>{1, 2, 3, 1, 2, 3}));
  EXPECT_EQ(scanner.vendorFlagSwitch, 0);
  EXPECT_EQ(capture.GetSize(), 2u * 2552u);

  // A failed capture restores them too.
  bench_.Recorder().FailNth(kStartScan, 1, sim::sense::kHardwareError);
  EXPECT_THROW(CaptureRawLines(scanner, capture), CCmdError);
  EXPECT_EQ(scanner.imageSwitches, (std::array<std::uint8_t, 6>{1, 2, 3, 1, 2, 3}));
}

TEST_F(CaptureTest, AdjustLinesReadTheProfilesLineCountInMode509) {
  struct Case {
    const char* stored;  // nullptr: not in the profile
    std::uint32_t lines;
  };
  for (const Case c : {Case{nullptr, 64}, Case{"16", 16}, Case{"0", 64}, Case{"-3", 64}, Case{"999999", 64}}) {
    SCOPED_TRACE(c.stored == nullptr ? "absent" : c.stored);
    auto& store = platform::SettingsStore::Instance();
    if (c.stored == nullptr) {
      store.Remove("Scanner", "AdjustScanLine");
    } else {
      store.WriteString("Scanner", "AdjustScanLine", c.stored);
    }
    CScannerLumo& scanner = bench_.Scanner();
    scanner.xResolution = 600;
    scanner.imageSwitches = {1, 1, 1, 1, 1, 1};
    CSumBuf capture;
    CaptureAdjustLines(scanner, capture);
    const std::vector<RecordedCommand> commands = bench_.Recorder().Take();
    EXPECT_EQ(WindowLines(commands, 600), c.lines);
    EXPECT_EQ(StartIdentifiers(commands), (std::vector<std::uint8_t>{0xFD, 0xFD}));
    EXPECT_EQ(scanner.imageSwitches, (std::array<std::uint8_t, 6>{0, 0, 0, 0, 0, 1})) << "the five stay cleared";
    EXPECT_EQ(scanner.length, static_cast<std::int32_t>(c.lines));
    EXPECT_EQ(capture.GetSize(), 2u * 5104u);
  }
}

TEST_F(CaptureTest, PixelOrderReadsOneSide) {
  CScannerLumo& scanner = bench_.Scanner();
  scanner.rgbValue = 32;
  scanner.xResolution = 600;
  SetupAdjustRead(scanner);
  EXPECT_EQ(scanner.scanningSide, 0);
  EXPECT_EQ(scanner.yResolution, 600);
  EXPECT_EQ(scanner.bitsPerSample, 12);
  EXPECT_EQ(scanner.width, 5616);
  EXPECT_EQ(scanner.bytesPerLine, 8424);
  scanner.rgbValue = 16;
  SetupAdjustRead(scanner, 20);
  EXPECT_EQ(scanner.scanningSide, 1);
  EXPECT_EQ(scanner.bytesPerLine, 16848);
  EXPECT_EQ(scanner.length, 20);
}

TEST_F(CaptureTest, ReadingKeepsOnlyWholeLines) {
  // 64 colour lines of 50544 bytes: the first 1 MiB read ends the data two
  // and a half lines in, and the capture averages the two whole lines.
  constexpr std::size_t kLine = 50544;
  Prepare(600, 3, 2, kReadModeWhite, 64);
  CScannerLumo& scanner = bench_.Scanner();
  const sim::CommandMatch imageRead{kRead10, 0x00};
  bench_.Device().InjectShortRead(2 * kLine + kLine / 2, imageRead);
  CSumBuf capture;
  CaptureLines(scanner, capture, 1, 0);
  EXPECT_EQ(Mismatches(capture, Model(600, 3, 2, 2, true)), 0);

  // The same through the read alone.
  scanner.StartScan(true, kReadModeWhite);
  bench_.Device().InjectShortRead(2 * kLine + kLine / 2, imageRead);
  EXPECT_EQ(ReadScanData(scanner, kLine).size(), 2 * kLine);
  EXPECT_TRUE(scanner.IsEndOfData());
  scanner.StartScan(true, kReadModeWhite);
  EXPECT_EQ(ReadScanData(scanner, 0).size(), 64 * kLine) << "a length of 0 cuts nothing";
}

TEST_F(CaptureTest, ReadLinesGoOnWholeAsTheBlocksComeIn) {
  // 64 colour lines of 50544 bytes come in 1 MiB blocks: the lines across
  // the blocks' borders are joined and handed on each by itself.
  constexpr std::size_t kLine = 50544;
  Prepare(600, 3, 2, kReadModeWhite, 64);
  CScannerLumo& scanner = bench_.Scanner();
  CSumBuf capture;
  CaptureLines(scanner, capture, 1, 0);  // sends the windows the reads below use
  scanner.StartScan(true, kReadModeWhite);
  std::vector<std::size_t> pieces;
  std::size_t progress = 0;
  EXPECT_EQ(ReadScanLines(
                scanner, kLine, [&pieces](std::span<const std::uint8_t> lines) { pieces.push_back(lines.size()); },
                [&progress](std::size_t bytes) { progress = bytes; }),
            64 * kLine);
  EXPECT_EQ(progress, 64 * kLine);
  // Block 1 holds lines 0 to 19 and part of 20, block 2 the rest of 20, 21
  // to 40 and part of 41, block 3 the rest of 41, 42 to 61 and part of 62,
  // block 4 the rest of 62 and line 63.
  EXPECT_EQ(pieces, (std::vector<std::size_t>{20 * kLine, kLine, 20 * kLine, kLine, 20 * kLine, kLine, kLine}));

  // A short read two and a half lines in: the partial line is dropped.
  scanner.StartScan(true, kReadModeWhite);
  bench_.Device().InjectShortRead(2 * kLine + kLine / 2, sim::CommandMatch{kRead10, 0x00});
  pieces.clear();
  EXPECT_EQ(
      ReadScanLines(scanner, kLine, [&pieces](std::span<const std::uint8_t> lines) { pieces.push_back(lines.size()); }),
      2 * kLine);
  EXPECT_EQ(pieces, std::vector<std::size_t>{2 * kLine});

  // Without a line length the blocks go on as they come.
  scanner.StartScan(true, kReadModeWhite);
  pieces.clear();
  ReadScanLines(scanner, 0, [&pieces](std::span<const std::uint8_t> lines) { pieces.push_back(lines.size()); });
  EXPECT_EQ(pieces, (std::vector<std::size_t>{1048576, 1048576, 1048576, 64 * kLine - 3 * 1048576}));
}

}  // namespace
}  // namespace capturetest
