// The 8-bit test scan with its shading options: the six ways of turning
// the scanner's data into a BMP, and the options end to end on the virtual
// scanner with a shading sheet.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <numeric>
#include <string>
#include <vector>

#include "AdjustBench.h"
#include "adjust/ShadingTestScan.h"
#include "adjust/TestScanLine8.h"
#include "base/CMsgBuffer.h"
#include "scanner/CScannerLumo.h"
#include "scanner/CapturePages.h"
#include "support/TempDir.h"

namespace {

using adjusttest::AdjustBench;
using adjusttest::ErrorTextOf;

// The parts of a BMP file the tests look at.
struct Bmp {
  int width = 0;
  int height = 0;
  int bitsPerPixel = 0;
  std::vector<std::uint8_t> bytes;
  std::size_t pixelOffset = 0;

  // Each BMP row is padded to a multiple of 4 bytes: 6 pixels at 24 bits are 18 bytes, so the
  // stride is (18 + 3) / 4 * 4 = 20; 12 pixels at 8 bits are already 12.
  int Stride() const { return (width * bitsPerPixel / 8 + 3) / 4 * 4; }
  // Row 0 is the top row.
  std::uint8_t At(int row, int byteInRow) const {
    // A BMP with a positive height stores its rows bottom-up, so top row `row` is stored row
    // `height - 1 - row`. With height 2, row 1 is the first stored row at `pixelOffset`. There is
    // no bounds check: `ReadBmp` has already made sure the whole pixel array is present.
    return bytes[pixelOffset + static_cast<std::size_t>(height - 1 - row) * Stride() + byteInRow];
  }
};

std::uint32_t U32(const std::vector<std::uint8_t>& b, std::size_t at) {
  // Little-endian 32-bit read. The top byte is cast before the shift by 24 so that it is not
  // shifted into the sign bit of a promoted int.
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}

// Returns nullopt when the file cannot be opened, is shorter than the 54-byte header or does not
// start with "BM". The header fields are read from fixed offsets: 10 for the pixel offset, 18 and
// 22 for width and height, and 28 for the low byte of the bit depth.
std::optional<Bmp> ReadBmp(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    return std::nullopt;
  }
  Bmp bmp;
  bmp.bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  if (bmp.bytes.size() < 54 || bmp.bytes[0] != 'B' || bmp.bytes[1] != 'M') {
    return std::nullopt;
  }
  bmp.pixelOffset = U32(bmp.bytes, 10);
  bmp.width = static_cast<int>(U32(bmp.bytes, 18));
  bmp.height = static_cast<int>(U32(bmp.bytes, 22));
  bmp.bitsPerPixel = bmp.bytes[28];
  // Refuses a file whose pixel array is cut short, so that `At` can index `bytes` without checks.
  if (bmp.bytes.size() < bmp.pixelOffset + static_cast<std::size_t>(bmp.Stride()) * bmp.height) {
    return std::nullopt;
  }
  return bmp;
}

// ---- the six variants on data of our own (no device needed) ----

struct VariantCase {
  const char* name;
  int simplex;
  int colourFlag;
  // Together with `simplex` and `colourFlag`, this selects the duplex variant. In the cases below,
  // 33 is the hsot variant and 11 and 44 are the plain ones.
  int stepCode;
  int expectedWidth;  // of a 6-pixel side
  int expectedBits;
};

class ProcessTestScan : public ::testing::Test {
 protected:
  // The report callback collects each text in `reports_`. `dir_`, `scanner_` and `reports_` are
  // declared before `run_`, so they already exist when `run_` takes the scanner and the lambda.
  ProcessTestScan() : run_(scanner_, {}, [this](const std::string& text) { reports_.push_back(text); }) {
    run_.Params().savePath = dir_.Path() / "scan.bmp";
    run_.Params().shadingFolder = dir_.Path() / "shading";
  }

  // Settings as PrepareTestScan leaves them for a 6-pixel window at 100 dpi
  // (no dummy pixels there).
  void Settings(int simplex, int colourFlag, int lines) {
    // `colourFlag` 0 means colour with three samples a pixel, and any other value means gray.
    // `simplex` nonzero gives `scanningSide` 0.
    scanner_.samplesPerPixel = colourFlag == 0 ? 3 : 1;
    scanner_.scanningSide = simplex != 0 ? 0 : 1;
    scanner_.xResolution = 100;
    scanner_.width = 6;
    scanner_.length = lines;
    // With 0, the data must hold all `length` lines. `ShortOrPartialDataAreRefused` sets 1 to
    // allow a scan that ends early.
    scanner_.firstModeSwitch = 0;
  }

  // Each call posts exactly one block to the queue that `ProcessTestScan` consumes, so a test
  // decides how the data are cut into blocks.
  void Queue(const std::vector<std::uint8_t>& bytes) {
    auto block = std::make_unique<CMsgBuffer>(bytes.size());
    std::copy(bytes.begin(), bytes.end(), block->Data());
    run_.DataQueue().Post(std::move(block));
  }

  testsupport::TempDir dir_;
  CScannerLumo scanner_;
  std::vector<std::string> reports_;
  ShadingTestScan run_;
};

TEST_F(ProcessTestScan, EachVariantWritesItsWidthAndDepth) {
  const VariantCase cases[] = {
      {"simplex gray", 1, 1, 0, 6, 8},       {"simplex colour", 1, 0, 0, 6, 24},
      {"duplex gray hsot", 0, 1, 33, 12, 8}, {"duplex colour hsot", 0, 0, 33, 12, 24},
      {"duplex gray", 0, 1, 11, 12, 8},      {"duplex colour", 0, 0, 44, 12, 24},
  };
  for (const VariantCase& c : cases) {
    SCOPED_TRACE(c.name);
    run_.Params().simplex = c.simplex;
    run_.Params().colourFlag = c.colourFlag;
    run_.Params().stepCode = c.stepCode;
    Settings(c.simplex, c.colourFlag, 2);
    // Bytes per line are width × bits / 8. For simplex gray this is 6 × 8 / 8 = 6, and for duplex
    // colour 12 × 24 / 8 = 36. Two lines of the value 77 are queued.
    const std::size_t lineBytes = static_cast<std::size_t>(c.expectedWidth * c.expectedBits / 8);
    Queue(std::vector<std::uint8_t>(2 * lineBytes, 77));
    // Removing the previous case's file ensures that `ReadBmp` sees this case's output and not a
    // leftover.
    std::filesystem::remove(run_.Params().savePath);
    ASSERT_EQ(ErrorTextOf([&] { run_.ProcessTestScan(); }), "");
    const std::optional<Bmp> bmp = ReadBmp(run_.Params().savePath);
    ASSERT_TRUE(bmp.has_value());
    EXPECT_EQ(bmp->width, c.expectedWidth);
    EXPECT_EQ(bmp->height, 2);
    EXPECT_EQ(bmp->bitsPerPixel, c.expectedBits);
    EXPECT_EQ(bmp->At(1, 0), 77) << "no references: the data as they came";
  }
}

TEST_F(ProcessTestScan, SettingsThatDoNotMatchTheVariantAreInvalid) {
  struct Mismatch {
    const char* name;
    int simplex, colourFlag;                  // the variant
    int settingsSimplex, settingsColourFlag;  // the settings
  };
  const Mismatch cases[] = {
      {"gray variant, colour settings", 1, 1, 1, 0},
      {"colour variant, gray settings", 0, 0, 0, 1},
      {"simplex variant, duplex settings", 1, 1, 0, 1},
      {"duplex variant, simplex settings", 0, 0, 1, 0},
  };
  for (const Mismatch& c : cases) {
    SCOPED_TRACE(c.name);
    run_.Params().simplex = c.simplex;
    run_.Params().colourFlag = c.colourFlag;
    Settings(c.settingsSimplex, c.settingsColourFlag, 1);
    EXPECT_EQ(ErrorTextOf([&] { run_.ProcessTestScan(); }), "invalid");
  }
  // No mismatch case may have written an image.
  EXPECT_FALSE(std::filesystem::exists(run_.Params().savePath));
}

TEST_F(ProcessTestScan, ShortOrPartialDataAreRefused) {
  run_.Params().simplex = 1;
  run_.Params().colourFlag = 1;
  Settings(1, 1, 3);
  Queue(std::vector<std::uint8_t>(12, 1));  // two lines of three
  // With `firstModeSwitch` 0, three lines are required, so two lines are refused with the
  // short-image text.
  EXPECT_EQ(ErrorTextOf([&] { run_.ProcessTestScan(); }), ShadingTestScan::kShortImageText);

  // A whole-sheet scan may end early, but not in the middle of a line.
  scanner_.firstModeSwitch = 1;
  // 13 bytes are two lines of 6 plus one byte: the scan ends inside a line and is refused with "no
  // memory".
  Queue(std::vector<std::uint8_t>(13, 1));
  EXPECT_EQ(ErrorTextOf([&] { run_.ProcessTestScan(); }), "no memory");
  EXPECT_FALSE(std::filesystem::exists(run_.Params().savePath));

  Queue(std::vector<std::uint8_t>(12, 1));
  // 12 bytes are exactly two lines: the early end is accepted and the image is two lines high.
  EXPECT_EQ(ErrorTextOf([&] { run_.ProcessTestScan(); }), "");
  EXPECT_EQ(ReadBmp(run_.Params().savePath)->height, 2);
}

TEST_F(ProcessTestScan, ReferencesCorrectEveryColumnInPixelOrder) {
  // Duplex gray: pixel p of the line gets white 3000 - 100 p, black 0.
  run_.Params().simplex = 0;
  run_.Params().colourFlag = 1;
  run_.Params().stepCode = 11;
  Settings(0, 1, 1);
  CSumBuf white(12);
  for (std::size_t i = 0; i < 12; ++i) {
    // Column i gets white 3000 − 100 i, so a column put in the wrong place would be corrected with
    // the wrong factor and would show in the output.
    white[i] = 3000 - 100 * static_cast<std::uint32_t>(i);
  }
  run_.SetReferences(white, CSumBuf(12));
  // The read-out order of the six-pixel duplex line: every pixel reads 100.
  Queue(std::vector<std::uint8_t>(12, 100));
  ASSERT_EQ(ErrorTextOf([&] { run_.ProcessTestScan(); }), "");
  const std::optional<Bmp> bmp = ReadBmp(run_.Params().savePath);
  ASSERT_TRUE(bmp.has_value());
  for (int x = 0; x < 12; ++x) {
    // Expected value is 100 × 3000 / white, truncated and capped at 255. At x = 0 this is 100; at
    // x = 11 it is 300000 / 1900 = 157.89, which gives 157.
    const int expected = std::min(255, static_cast<int>(100.0 * 3000 / (3000 - 100 * x)));
    EXPECT_EQ(bmp->At(0, x), expected) << "column " << x;
  }
}

TEST_F(ProcessTestScan, SimplexGrayReadsItsReferencesFromTheFiles) {
  run_.Params().simplex = 1;
  run_.Params().colourFlag = 1;
  Settings(1, 1, 1);
  // Zero references set here would give a different result if this variant used them instead of
  // the files.
  run_.SetReferences(CSumBuf(6), CSumBuf(6));  // not used by this variant
  std::filesystem::create_directories(run_.Params().shadingFolder);
  CSumBuf white(6);
  std::fill(white.begin(), white.end(), 1500u);
  ASSERT_TRUE(white.SaveText(run_.Params().shadingFolder / "white.txt"));
  ASSERT_TRUE(CSumBuf(6).SaveText(run_.Params().shadingFolder / "black.txt"));
  Queue(std::vector<std::uint8_t>(6, 60));
  ASSERT_EQ(ErrorTextOf([&] { run_.ProcessTestScan(); }), "");
  // Column 3: 60 × 3000 / 1500 = 120.
  EXPECT_EQ(ReadBmp(run_.Params().savePath)->At(0, 3), 120) << "doubled by the white of 1500";
}

// The image is made line by line as the data come: however the data are
// cut into blocks (lines across their borders, blocks smaller than a
// line), the file is the one of the data in one block.
TEST_F(ProcessTestScan, BlocksCutAnywhereGiveTheSameFile) {
  run_.Params().simplex = 0;
  run_.Params().colourFlag = 0;
  run_.Params().stepCode = 11;
  constexpr int kLines = 40;
  Settings(0, 0, kLines);
  CSumBuf white(36);
  CSumBuf black(36);
  for (std::size_t i = 0; i < 36; ++i) {
    // White and black differ in every one of the 36 columns, so a column or plane placed wrongly
    // changes the output.
    white[i] = 2000 + 37 * static_cast<std::uint32_t>(i);
    black[i] = 50 + static_cast<std::uint32_t>(i);
  }
  run_.SetReferences(white, black);
  const std::size_t lineBytes = 36;  // three planes of two six-pixel sides
  std::vector<std::uint8_t> data(lineBytes * kLines);
  for (std::size_t i = 0; i < data.size(); ++i) {
    // The byte pattern is i × 151 mod 256. It has a period of 256, and one line of 36 bytes shifts
    // it by 60, so no two lines are alike.
    data[i] = static_cast<std::uint8_t>(i * 151 % 256);
  }
  Queue(data);
  ASSERT_EQ(ErrorTextOf([&] { run_.ProcessTestScan(); }), "");
  const std::optional<Bmp> whole = ReadBmp(run_.Params().savePath);
  ASSERT_TRUE(whole.has_value());
  ASSERT_EQ(whole->height, kLines);

  // Block sizes tested: 7 bytes (smaller than a line), 37 (one line plus one byte), 179 (five
  // lines less one byte, crossing line borders), and exactly one line.
  for (const std::size_t blockSize : {std::size_t{7}, lineBytes + 1, 5 * lineBytes - 1, lineBytes}) {
    SCOPED_TRACE("blocks of " + std::to_string(blockSize));
    std::filesystem::remove(run_.Params().savePath);
    for (std::size_t at = 0; at < data.size(); at += blockSize) {
      Queue({data.begin() + static_cast<std::ptrdiff_t>(at),
             data.begin() + static_cast<std::ptrdiff_t>(std::min(at + blockSize, data.size()))});
    }
    ASSERT_EQ(ErrorTextOf([&] { run_.ProcessTestScan(); }), "");
    const std::optional<Bmp> pieces = ReadBmp(run_.Params().savePath);
    ASSERT_TRUE(pieces.has_value());
    // The whole file is compared, header included, not just the pixels.
    EXPECT_TRUE(pieces->bytes == whole->bytes);
  }
}

TEST_F(ProcessTestScan, AColourFlagOtherThanZeroOrOneIsReported) {
  run_.Params().colourFlag = 2;
  // A snapshot of the scanner settings, used to show that the refused colour flag changed nothing.
  const tagSETTING before = scanner_.Record();
  EXPECT_FALSE(run_.PrepareTestScan());
  EXPECT_EQ(reports_, std::vector<std::string>{"invalid color mode"});
  EXPECT_EQ(scanner_.Record(), before) << "nothing more is done";
}

// ---- the options on the virtual scanner ----

class ShadingOptions : public ::testing::Test {
 protected:
  // The prompt callback ignores its second string. `firstModeSwitch` 1 lets the scan of the sheet
  // end before the full scan length.
  ShadingOptions()
      : bench_(300, false),
        run_(
            bench_.Scanner(), [this](const std::string& text, const std::string&) { OnPrompt(text); },
            [this](const std::string& text) { reports_.push_back(text); }) {
    run_.Params().savePath = dir_.Path() / "scan.bmp";
    run_.Params().shadingFolder = dir_.Path() / "shading";
    run_.Params().resolution = 300;
    run_.Params().colourFlag = 1;
    bench_.Scanner().firstModeSwitch = 1;
  }

  // The operator lays the shading sheet in, takes it out and puts a sheet
  // of the same white into the feeder for the scan.
  void OnPrompt(const std::string& text) {
    prompts_.push_back(text);
    // Any other prompt, whatever its case or wording, takes the sheet out of the path and loads
    // one shading sheet into the feeder.
    if (text == "set front shade sheet") {
      bench_.Device().PlaceSheetInPath(sim::Media::ShadingSheet);
    } else {
      bench_.Device().RemovePaper();
      bench_.Device().LoadPaper(1, sim::Media::ShadingSheet);
    }
  }

  // Mean of every column over the middle rows, where the sheet is.
  static std::vector<double> ColumnMeans(const Bmp& bmp) {
    std::vector<double> means(static_cast<std::size_t>(bmp.width), 0.0);
    // Only the middle third of the rows is used, skipping the top and bottom of the image. With
    // height 90, rows 30 to 59 give 30 rows. Height must be at least 3, or the division below is
    // by zero.
    const int from = bmp.height / 3;
    const int to = 2 * bmp.height / 3;
    for (int row = from; row < to; ++row) {
      for (int x = 0; x < bmp.width; ++x) {
        means[static_cast<std::size_t>(x)] += bmp.At(row, x);
      }
    }
    for (double& mean : means) {
      mean /= to - from;
    }
    return means;
  }

  testsupport::TempDir dir_;
  AdjustBench bench_;
  std::vector<std::string> prompts_;
  std::vector<std::string> reports_;
  ShadingTestScan run_;
};

TEST_F(ShadingOptions, ScanWithShadingComesOutFlat) {
  run_.Params().simplex = 1;
  run_.Params().stepCode = ShadingTestScan::kScanWithShading;
  bench_.Device().PlaceSheetInPath(sim::Media::ShadingSheet);
  ASSERT_TRUE(run_.RunShadingOption());
  // The sheet is already in the path, so only the prompt to remove it comes.
  EXPECT_EQ(prompts_, std::vector<std::string>{"remove shading sheet"});
  EXPECT_TRUE(std::filesystem::exists(run_.Params().shadingFolder / "white.txt"));
  EXPECT_TRUE(std::filesystem::exists(run_.Params().shadingFolder / "black.txt"));

  const std::optional<Bmp> bmp = ReadBmp(run_.Params().savePath);
  ASSERT_TRUE(bmp.has_value());
  EXPECT_EQ(bmp->bitsPerPixel, 8);
  EXPECT_EQ(bmp->width, 2552) << "the sensor's dummy pixels are not part of the image";
  ASSERT_GT(bmp->height, 30);
  const std::vector<double> means = ColumnMeans(*bmp);
  for (std::size_t x = 0; x < means.size(); ++x) {
    // Every column within 4 of 187 shows that shading flattened the sensor's column differences.
    ASSERT_NEAR(means[x], 187.0, 4.0) << "column " << x;
  }
  EXPECT_EQ(bench_.Scanner().readerOnly, 1);
}

TEST_F(ShadingOptions, OnlyShadingDataWritesTheFilesAndNoImage) {
  run_.Params().stepCode = ShadingTestScan::kOnlyShadingData;
  // `RunShadingOption` is expected to return false for this option even though it writes every
  // reference file.
  EXPECT_FALSE(run_.RunShadingOption());
  EXPECT_EQ(prompts_, (std::vector<std::string>{"set front shade sheet", "remove shading Sheet"}));
  EXPECT_FALSE(std::filesystem::exists(run_.Params().savePath));
  for (const char* name : {"temaeshiro.txt", "temaekuro.txt", "okushiro,txt", "okukuro.txt", "afterokushiro.txt"}) {
    EXPECT_TRUE(std::filesystem::exists(run_.Params().shadingFolder / name)) << name;
  }
  const CSumBuf& nearWhite = run_.NearWhite();
  const CSumBuf far = *LoadReferenceText(run_.Params().shadingFolder / "okushiro,txt");
  const CSumBuf after = *LoadReferenceText(run_.Params().shadingFolder / "afterokushiro.txt");
  ASSERT_EQ(after.GetSize(), nearWhite.GetSize());
  EXPECT_NE(far.Values(), nearWhite.Values()) << "the far reference is dimmer than the sheet";
  for (std::size_t i = 0; i < after.GetSize(); ++i) {
    // The values are unsigned: an `after` value above `nearWhite` wraps to a huge difference and
    // fails, so this checks 0 ≤ near − after ≤ 1.
    ASSERT_LE(nearWhite[i] - after[i], 1u) << i;
  }
}

TEST_F(ShadingOptions, HsotCorrectionWritesADuplexImageTwoSidesWide) {
  run_.Params().simplex = 0;
  run_.Params().colourFlag = 0;
  run_.Params().stepCode = ShadingTestScan::kHsotCorrection;
  ASSERT_TRUE(run_.RunShadingOption());
  const std::optional<Bmp> bmp = ReadBmp(run_.Params().savePath);
  ASSERT_TRUE(bmp.has_value());
  EXPECT_EQ(bmp->width, 2 * 2552);
  EXPECT_EQ(bmp->bitsPerPixel, 24);
  // 3 planes × 2 sides × 2552 pixels = 15312 far-white values.
  EXPECT_EQ(run_.FarWhite().GetSize(), 3u * 2 * 2552);
}

TEST_F(ShadingOptions, TenchoSendsTheFixedSensorValues) {
  run_.Params().simplex = 1;
  run_.Params().stepCode = ShadingTestScan::kTencho;
  bench_.Device().PlaceSheetInPath(sim::Media::ShadingSheet);
  // The scan needs a sheet in the feeder after the references.
  bench_.Device().LoadPaper(1, sim::Media::ShadingSheet);
  ASSERT_TRUE(run_.RunShadingOption());
  const CCDB_AdjustData page = bench_.Scanner().GetAdjustData();
  for (const std::size_t side : {0u, 1u}) {
    // Front and back are both expected to carry the same fixed offset, gain and led values.
    const tagADJUSTSIDE values = page.GetSide(side == 0 ? CCDB_AdjustData::kFrontOffset : CCDB_AdjustData::kBackOffset);
    SCOPED_TRACE(side);
    EXPECT_EQ(values.offset, (std::array<std::uint8_t, 3>{157, 132, 85}));
    EXPECT_EQ(values.gain, (std::array<std::uint8_t, 3>{0, 0, 0}));
    EXPECT_EQ(values.led, (std::array<std::uint16_t, 3>{290, 407, 232}));
  }
}

}  // namespace
