// The 16-bit test scan: the page the virtual scanner feeds ends up in the
// TIFF (and the BMP files beside it) in the layout the test-image window
// promises, with the profile values deciding length and files.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "CaptureBench.h"
#include "link/CCmdError.h"
#include "platform/SettingsStore.h"
#include "scanner/CapturePages.h"
#include "scanner/TestScan.h"
#include "support/TempDir.h"

namespace capturetest {
namespace {

std::vector<std::uint8_t> ReadBytes(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

std::uint32_t Le(const std::vector<std::uint8_t>& bytes, std::size_t at, int size) {
  std::uint32_t value = 0;
  for (int i = size - 1; i >= 0; --i) {
    value = value << 8 | bytes.at(at + static_cast<std::size_t>(i));
  }
  return value;
}

// The fields of a one-strip little-endian TIFF as the writer lays it out.
struct Tiff {
  std::map<int, std::uint32_t> tags;  // the value (or offset) of each entry
  std::vector<std::uint8_t> bytes;

  std::uint32_t Width() const { return tags.at(256); }
  std::uint32_t Height() const { return tags.at(257); }
  std::uint32_t SamplesPerPixel() const { return tags.at(277); }
  // Sample `component` of pixel x in row y (16 bits per sample).
  std::uint16_t Sample(std::uint32_t x, std::uint32_t y, std::uint32_t component = 0) const {
    const std::size_t at =
        tags.at(273) + (static_cast<std::size_t>(y) * Width() + x) * SamplesPerPixel() * 2 + component * 2;
    return static_cast<std::uint16_t>(Le(bytes, at, 2));
  }
};

Tiff ReadTiff(const std::filesystem::path& path) {
  Tiff tiff;
  tiff.bytes = ReadBytes(path);
  EXPECT_EQ(Le(tiff.bytes, 0, 2), 0x4949u);
  const std::uint32_t directory = Le(tiff.bytes, 4, 4);
  const std::uint32_t entries = Le(tiff.bytes, directory, 2);
  for (std::uint32_t i = 0; i < entries; ++i) {
    const std::size_t at = directory + 2 + i * 12;
    const int type = static_cast<int>(Le(tiff.bytes, at + 2, 2));
    tiff.tags[static_cast<int>(Le(tiff.bytes, at, 2))] = Le(tiff.bytes, at + 8, type == 3 ? 2 : 4);
  }
  return tiff;
}

// Sets an environment variable for the life of the object.
class ScopedEnvironment {
 public:
  ScopedEnvironment(const char* name, const std::string& value) : name_(name) {
    if (const char* old = std::getenv(name)) {
      old_ = old;
    }
    ::setenv(name, value.c_str(), 1);
  }
  ~ScopedEnvironment() {
    if (old_) {
      ::setenv(name_, old_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

// Runs in its own current and temporary directories.
class TestScanTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(bench_.Connect());
    previousDirectory_ = std::filesystem::current_path();
    std::filesystem::current_path(current_.Path());
    // The adjusted values (record 1, stored LEDs) at a light that keeps the
    // 12-bit samples below saturation.
    CScannerLumo& scanner = bench_.Scanner();
    scanner.gain[kRecordAdjusted] = scanner.gain[kRecordActive];
    scanner.offset[kRecordAdjusted] = scanner.offset[kRecordActive];
    scanner.storedLeds = scanner.activeLeds;
    for (auto& group : scanner.storedLeds) {
      for (std::size_t colour = 0; colour < 3; ++colour) {
        group[colour] = static_cast<std::uint16_t>(group[colour] / 6);
      }
    }
    scanner.xResolution = scanner.yResolution = 300;
    scanner.scanningSide = 0;
    Profile().WriteInt("Scanner", "Scan Length", 40);
    bench_.Device().LoadPaper(1);
  }
  void TearDown() override { std::filesystem::current_path(previousDirectory_); }

  static platform::SettingsStore& Profile() { return platform::SettingsStore::Instance(); }

  CaptureBench bench_;
  testsupport::TempDir current_;
  testsupport::TempDir temporary_;
  ScopedEnvironment tmpdir_{"TMPDIR", temporary_.Path().string()};
  std::filesystem::path previousDirectory_;
};

TEST_F(TestScanTest, GrayPageGoesToTheTiffAndTheShadingBmp) {
  CScannerLumo& scanner = bench_.Scanner();
  const auto path = current_ / "page.tif";
  ASSERT_TRUE(TestScanToTiff(scanner, path));

  const Tiff tiff = ReadTiff(path);
  EXPECT_EQ(tiff.Width(), 2808u) << "the full sensor width, dummy pixels included";
  EXPECT_EQ(tiff.Height(), 40u);
  EXPECT_EQ(tiff.tags.at(258), 16u);
  EXPECT_EQ(tiff.SamplesPerPixel(), 1u);
  EXPECT_EQ(tiff.tags.at(282), 160u) << "resolution rational at offset 160";
  EXPECT_EQ(Le(tiff.bytes, 160, 4), 300u);

  // Column means against the sheet the model shows (the page starts on the
  // sheet at the factory registration).
  sim::ImagingEngine engine(0x5270);
  engine.Setup().ApplySensorPage(bench_.Device().SensorSettingPage());
  sim::ScanFormat format;
  format.width = 2808;
  const std::vector<double> sheet = engine.ExpectedLine(format, 300, sim::Side::Front, 0,
                                                        {true, {sim::scene::Surface::Sheet, sim::Media::PlainPaper}});
  int mismatches = 0;
  for (std::uint32_t x = 0; x < 2808; ++x) {
    double sum = 0.0;
    for (std::uint32_t y = 0; y < 40; ++y) {
      sum += tiff.Sample(x, y);
    }
    const double expected = std::clamp(std::round(sheet[x]), 0.0, 4095.0);
    if (std::abs(sum / 40 - expected) > 3.0 && ++mismatches <= 5) {
      ADD_FAILURE() << "pixel " << x << ": " << sum / 40 << ", the model gives " << expected;
    }
  }
  EXPECT_EQ(mismatches, 0);

  // The shading BMP: 8 bits, bottom-up, the samples shifted down by four.
  const std::vector<std::uint8_t> bmp = ReadBytes(current_ / "shading.bmp");
  ASSERT_EQ(bmp.size(), 1078u + 2808u * 40u);
  EXPECT_EQ(Le(bmp, 28, 2), 8u);
  for (std::uint32_t x = 0; x < 2808; x += 97) {
    EXPECT_EQ(bmp[1078 + 39 * 2808 + x], tiff.Sample(x, 0) >> 4);
  }
  EXPECT_FALSE(std::filesystem::exists(temporary_ / "nama.tif")) << "raw files only when asked";
  EXPECT_FALSE(std::filesystem::exists(current_ / "nama.bmp"));

  // The settings of the test scan stay behind.
  EXPECT_EQ(scanner.scanOption, 0);
  EXPECT_EQ(scanner.bitsPerSample, 12);
  EXPECT_EQ(scanner.vendorFlagSwitch, 1);
  EXPECT_EQ(scanner.firstModeSwitch, 0) << "shorter than the maximum length";
  EXPECT_EQ(scanner.activeLeds, scanner.storedLeds);
}

TEST_F(TestScanTest, ColourPixelsAreThePlanesInReverseOrder) {
  CScannerLumo& scanner = bench_.Scanner();
  scanner.samplesPerPixel = 3;
  Profile().WriteInt("Scanner", "GetRawImage", 1);
  const auto path = current_ / "colour.tif";
  ASSERT_TRUE(TestScanToTiff(scanner, path));

  const Tiff tiff = ReadTiff(path);
  EXPECT_EQ(tiff.SamplesPerPixel(), 3u);
  EXPECT_EQ(tiff.tags.at(262), 2u);
  sim::ImagingEngine engine(0x5270);
  engine.Setup().ApplySensorPage(bench_.Device().SensorSettingPage());
  sim::ScanFormat format;
  format.planes = 3;
  format.width = 2808;
  for (int plane = 0; plane < 3; ++plane) {
    SCOPED_TRACE("plane " + std::to_string(plane + 1));
    const std::vector<double> sheet = engine.ExpectedLine(format, 300, sim::Side::Front, plane,
                                                          {true, {sim::scene::Surface::Sheet, sim::Media::PlainPaper}});
    double error = 0.0;
    for (std::uint32_t x = 0; x < 2808; ++x) {
      double sum = 0.0;
      for (std::uint32_t y = 0; y < 40; ++y) {
        sum += tiff.Sample(x, y, static_cast<std::uint32_t>(2 - plane));
      }
      error = std::max(error, std::abs(sum / 40 - std::clamp(std::round(sheet[x]), 0.0, 4095.0)));
    }
    EXPECT_LT(error, 3.0);
  }
  // With "GetRawImage" the same image also goes to the raw files.
  EXPECT_EQ(ReadBytes(temporary_ / "nama.tif"), tiff.bytes);
  const std::vector<std::uint8_t> bmp = ReadBytes(current_ / "nama.bmp");
  EXPECT_EQ(Le(bmp, 28, 2), 24u);
  EXPECT_EQ(bmp.size(), 54u + 3u * 2808u * 40u);
}

TEST_F(TestScanTest, ProfileDecidesLengthAndFiles) {
  CScannerLumo& scanner = bench_.Scanner();
  Profile().WriteInt("Scanner", "Scan Length", 0);
  Profile().WriteInt("Scanner", "GetShadingImage", 0);
  const auto path = current_ / "none.tif";
  std::size_t lastProgress = 0;
  ASSERT_TRUE(TestScanToTiff(scanner, path, {}, [&lastProgress](std::size_t bytes) { lastProgress = bytes; }));
  EXPECT_FALSE(std::filesystem::exists(path));
  EXPECT_FALSE(std::filesystem::exists(current_ / "shading.bmp"));
  EXPECT_EQ(scanner.length, scanner.GetMaxLength()) << "0 means the maximum length";
  EXPECT_EQ(scanner.firstModeSwitch, 1) << "a maximum-length scan ends at the paper's end";
  EXPECT_GT(lastProgress, 3000u * 4212u) << "the whole sheet came in";
}

// A whole sheet comes in many blocks with lines across their borders, and
// ends before the maximum length the BMP was reserved for: every row of the
// TIFF is a line of the sheet, and the BMP holds the same rows bottom-up.
TEST_F(TestScanTest, APageOfManyBlocksIsWrittenLineForLine) {
  CScannerLumo& scanner = bench_.Scanner();
  Profile().WriteInt("Scanner", "Scan Length", 0);
  const auto path = current_ / "sheet.tif";
  std::size_t bytes = 0;
  ASSERT_TRUE(TestScanToTiff(scanner, path, {}, [&bytes](std::size_t read) { bytes = read; }));

  const Tiff tiff = ReadTiff(path);
  ASSERT_GT(bytes, 4u * 1048576u);
  EXPECT_EQ(tiff.Height(), bytes / 4212) << "every whole line read, 4212 bytes each";
  EXPECT_LT(static_cast<std::int32_t>(tiff.Height()), scanner.GetMaxLength());
  EXPECT_EQ(tiff.tags.at(279), tiff.Height() * 2808u * 2u);
  EXPECT_EQ(tiff.bytes.size(), 256u + tiff.Height() * 2808u * 2u);

  // Every row against the model of the sheet: a line put together wrongly
  // at a block border has its samples out of place, far from it.
  sim::ImagingEngine engine(0x5270);
  engine.Setup().ApplySensorPage(bench_.Device().SensorSettingPage());
  sim::ScanFormat format;
  format.width = 2808;
  const std::vector<double> sheet = engine.ExpectedLine(format, 300, sim::Side::Front, 0,
                                                        {true, {sim::scene::Surface::Sheet, sim::Media::PlainPaper}});
  int badRows = 0;
  for (std::uint32_t y = 0; y < tiff.Height(); ++y) {
    double error = 0.0;
    for (std::uint32_t x = 0; x < 2808; x += 7) {
      error += std::abs(tiff.Sample(x, y) - std::clamp(std::round(sheet[x]), 0.0, 4095.0));
    }
    if (error / (2808 / 7) > 200.0 && ++badRows <= 5) {
      ADD_FAILURE() << "row " << y << " is " << error / (2808 / 7) << " away from the sheet on average";
    }
  }
  EXPECT_EQ(badRows, 0);

  const std::vector<std::uint8_t> bmp = ReadBytes(current_ / "shading.bmp");
  ASSERT_EQ(bmp.size(), 1078u + 2808u * tiff.Height());
  EXPECT_EQ(Le(bmp, 22, 4), tiff.Height());
  EXPECT_EQ(Le(bmp, 2, 4), bmp.size());
  int mismatches = 0;
  for (std::uint32_t y = 0; y < tiff.Height(); ++y) {
    const std::size_t row = 1078 + static_cast<std::size_t>(tiff.Height() - 1 - y) * 2808;
    for (std::uint32_t x = 0; x < 2808; ++x) {
      if (bmp[row + x] != tiff.Sample(x, y) >> 4 && ++mismatches <= 5) {
        ADD_FAILURE() << "BMP pixel " << x << " of row " << y;
      }
    }
  }
  EXPECT_EQ(mismatches, 0);
}

TEST_F(TestScanTest, PixelOrderIsRefusedBeforeAnythingIsScanned) {
  CScannerLumo& scanner = bench_.Scanner();
  // A scan mode page with bit 6 set: the test scan sends it back without it.
  CCDB_DefineScanModeData page = BuildScanModePage(scanner.Record());
  page.SetFlagByte(0x40 | 0x20);
  scanner.DefineScanMode(page);
  scanner.rgbValue = 32;
  bench_.Recorder().Take();
  std::vector<std::string> notices;
  const auto path = current_ / "refused.tif";
  EXPECT_FALSE(TestScanToTiff(scanner, path, [&notices](const std::string& text) { notices.push_back(text); }));
  EXPECT_EQ(notices, std::vector<std::string>{"not line order"});
  EXPECT_FALSE(std::filesystem::exists(path));
  const std::vector<RecordedCommand> sent = bench_.Recorder().Take();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].Opcode(), 0xD5);
  EXPECT_EQ(sent[1].Opcode(), kDefineScanMode);
  EXPECT_EQ(sent[1].dataOut.at(10), 0x20);
}

TEST_F(TestScanTest, AFileThatCannotBeWrittenIsAnError) {
  const auto path = current_ / "missing-folder" / "page.tif";
  EXPECT_THROW(TestScanToTiff(bench_.Scanner(), path), CCmdError);
}

TEST(TestScanImage, FirstWidthSamplesOfEachPlaneLine) {
  // Two lines of 3 planes x 2 sides x 2 pixels: plane p side s pixel x = 100p + 10s + x (+1000 per line).
  std::vector<std::uint16_t> lines;
  for (int line = 0; line < 2; ++line) {
    for (int plane = 1; plane <= 3; ++plane) {
      for (int side = 0; side < 2; ++side) {
        for (int x = 0; x < 2; ++x) {
          lines.push_back(static_cast<std::uint16_t>(1000 * line + 100 * plane + 10 * side + x));
        }
      }
    }
  }
  const TestScanImage colour = BuildTestScanImage(lines, 2, 3, 2, 2);
  EXPECT_EQ(colour.samples,
            (std::vector<std::uint16_t>{300, 200, 100, 301, 201, 101, 1300, 1200, 1100, 1301, 1201, 1101}));
  std::vector<std::uint16_t> gray = {1, 2, 3, 4, 5, 6};  // 2 lines of 1 plane x 1 side x 3 pixels
  EXPECT_EQ(BuildTestScanImage(gray, 2, 1, 1, 3).samples, gray);
}

}  // namespace
}  // namespace capturetest
