// lumoctl capture, scan-page and test-scan on the virtual scanner: the
// files they write are read back (TIFFs by libtiff's own tiffinfo), the
// captured values are the model's, and failures end with the operator text.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "LumoctlRunner.h"
#include "scanner/CaptureBench.h"
#include "scanner/CapturePages.h"
#include "support/TempDir.h"

namespace {

using clitest::Contains;

using clitest::RunLumoctl;
using clitest::RunResult;

// Runs libtiff's tiffinfo on the file through a shell pipe. The path is in single quotes, and
// stderr is folded into stdout so libtiff's warnings and errors land in the returned text. Callers
// search that text, so a tool that cannot start or exits nonzero is reported as text ("cannot run
// tiffinfo", or a trailing "(tiffinfo failed)") rather than by stopping the test.
std::string Tiffinfo(const std::filesystem::path& path) {
  std::string output;
  std::FILE* pipe = ::popen(("tiffinfo '" + path.string() + "' 2>&1").c_str(), "r");
  if (pipe == nullptr) {
    return "cannot run tiffinfo";
  }
  char buffer[4096];
  std::size_t read = 0;
  // fread returns 0 both at the end of the output and on a read error, so either one ends the
  // loop.
  while ((read = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) {
    output.append(buffer, read);
  }
  const int status = ::pclose(pipe);
  return status == 0 ? output : output + "\n(tiffinfo failed)";
}

// Reads the whole file as bytes in binary mode so nothing is translated. A file that cannot be
// opened yields an empty vector, which the size assertion in the caller then catches.
std::vector<std::uint8_t> ReadBytes(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// Runs lumoctl in a folder of its own (the test scan leaves shading.bmp in
// the current folder) with a fresh profile.
class CaptureCli : public ::testing::Test {
 protected:
  // The lumoctl path is checked first, so a missing build fails here with the path printed. The
  // old folder is saved before the switch so TearDown can restore it for the tests that follow.
  void SetUp() override {
    ASSERT_TRUE(std::filesystem::exists(clitest::LumoctlPath())) << clitest::LumoctlPath();
    previous_ = std::filesystem::current_path();
    std::filesystem::current_path(folder_.Path());
  }
  void TearDown() override { std::filesystem::current_path(previous_); }

  // Each call is a separate lumoctl process, and the state file named by --virtual carries the
  // scanner from one run to the next. That is how a sim command in one run sets up the scan in the
  // next. The fixture options come first and the test's own arguments follow.
  RunResult Run(std::vector<std::string> arguments) {
    std::vector<std::string> all{"--profile", (folder_ / "profile").string(), "--virtual=" + StatePath()};
    all.insert(all.end(), arguments.begin(), arguments.end());
    return RunLumoctl(all);
  }
  std::string StatePath() const { return (folder_ / "scanner.state").string(); }

  testsupport::TempDir folder_;
  std::filesystem::path previous_;
};

TEST_F(CaptureCli, TestScanOnAFreshVirtualScannerWritesATiffThatTiffinfoAccepts) {
  const auto path = folder_ / "x.tif";
  // This uses plain --virtual without the fixture's state file, and so bypasses Run.
  const RunResult result = RunLumoctl(
      {"--profile", (folder_ / "profile").string(), "--virtual", "test-scan", "--dpi", "300", "--out", path.string()});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  EXPECT_TRUE(Contains(result.err, "MiB read")) << "progress on stderr: " << result.err;
  const std::string info = Tiffinfo(path);
  // "rror" and "arning" match Error and error, Warning and warning alike; "failed" catches the
  // marker Tiffinfo appends on a nonzero exit.
  EXPECT_FALSE(Contains(info, "rror")) << info;
  EXPECT_FALSE(Contains(info, "arning")) << info;
  EXPECT_FALSE(Contains(info, "failed")) << info;
  EXPECT_TRUE(Contains(info, "Image Width: 2808 Image Length: ")) << info;
  EXPECT_TRUE(Contains(info, "Bits/Sample: 16")) << info;
  EXPECT_TRUE(Contains(info, "Resolution: 300, 300 pixels/inch")) << info;
  EXPECT_TRUE(std::filesystem::exists(folder_ / "shading.bmp"));
}

TEST_F(CaptureCli, TestScanInColourAndRefusals) {
  const auto path = folder_ / "c.tif";
  RunResult result = Run({"test-scan", "--dpi", "300", "--color", "--out", path.string()});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  const std::string info = Tiffinfo(path);
  EXPECT_TRUE(Contains(info, "Samples/Pixel: 3")) << info;
  EXPECT_TRUE(Contains(info, "Photometric Interpretation: RGB color")) << info;

  // Exit code 2 is a refused option set: here a .bmp output, which test-scan does not accept, and
  // then 200 dpi.
  result = Run({"test-scan", "--out", (folder_ / "x.bmp").string()});
  EXPECT_EQ(result.exitCode, 2) << "a TIFF file only";
  result = Run({"test-scan", "--dpi", "200", "--out", path.string()});
  EXPECT_EQ(result.exitCode, 2);
}

TEST_F(CaptureCli, ScanPageWritesTheSheetWithProgress) {
  // Two sheets with chart media go into the saved state, one for each scan-page run below.
  ASSERT_EQ(Run({"sim", "paper-in", "2", "--media", "chart"}).exitCode, 0);
  const auto bmp = folder_ / "page.bmp";
  RunResult result = Run({"scan-page", "--dpi", "300", "--simplex", "--out", bmp.string()});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  EXPECT_TRUE(Contains(result.out, "scan-page: 2552 x ")) << result.out;
  EXPECT_TRUE(Contains(result.err, " lines\n")) << result.err;
  EXPECT_FALSE(Contains(result.err, "put into the feeder")) << "the loaded sheet was used";
  const std::vector<std::uint8_t> file = ReadBytes(bmp);
  // An 8-bit BMP has a 14-byte file header, a 40-byte info header and a 256-entry palette of 4
  // bytes each, so 1078 bytes come before any pixel data. Offsets 18 and 19 hold the low two bytes
  // of the little-endian width, and offset 28 holds the bits per pixel.
  ASSERT_GT(file.size(), 1078u);
  EXPECT_EQ(file[0], 'B');
  EXPECT_EQ(file[18] | file[19] << 8, 2552);
  EXPECT_EQ(file[28], 8);

  const auto tif = folder_ / "page.tif";
  // Without --simplex both sides are read and written next to each other, so the width doubles
  // from 2552 to 5104.
  result = Run({"scan-page", "--dpi", "300", "--out", tif.string()});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  const std::string info = Tiffinfo(tif);
  EXPECT_FALSE(Contains(info, "rror")) << info;
  EXPECT_TRUE(Contains(info, "Image Width: 5104 Image Length: ")) << "both sides side by side: " << info;
  EXPECT_TRUE(Contains(info, "Bits/Sample: 8")) << info;
}

TEST_F(CaptureCli, ScanPageFailureEndsWithTheOperatorText) {
  ASSERT_EQ(Run({"sim", "paper-in", "1"}).exitCode, 0);
  // The injected fault makes the scan fail. lumoctl must then exit 1, print the operator message
  // on stderr and leave no output file behind.
  ASSERT_EQ(Run({"sim", "fault", "sense", "3", "80", "00", "--match", "28:00"}).exitCode, 0);
  const auto path = folder_ / "failed.bmp";
  const RunResult result = Run({"scan-page", "--dpi", "300", "--out", path.string()});
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_TRUE(Contains(result.err, "Paper jammed in scanner; clear paper and continue.")) << result.err;
  EXPECT_FALSE(std::filesystem::exists(path));
}

// The page file is written as the page comes in: a file that cannot be
// made is found out at the end of the page, which is still read whole, so
// that the next scan starts on a clean scanner.
TEST_F(CaptureCli, ScanPageToAMissingFolderFailsAfterThePage) {
  ASSERT_EQ(Run({"sim", "paper-in", "2"}).exitCode, 0);
  // The parent folder does not exist, and lumoctl must not create it.
  const auto missing = folder_ / "missing" / "page.tif";
  RunResult result = Run({"scan-page", "--dpi", "300", "--out", missing.string()});
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_TRUE(Contains(result.err, "Cannot write the file.")) << result.err;
  EXPECT_FALSE(std::filesystem::exists(folder_ / "missing"));

  // This run takes the second loaded sheet. Its success shows that the failed run still read its
  // own page through.
  const auto path = folder_ / "next.bmp";
  result = Run({"scan-page", "--dpi", "300", "--out", path.string()});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  EXPECT_TRUE(std::filesystem::exists(path));
}

// The values lumoctl captures from a fresh virtual scanner against what the
// imaging model gives for the scanner's own analog settings.
TEST_F(CaptureCli, CaptureValuesAreTheModels) {
  // The bench's own connected scanner supplies the sensor setting page for the model; only the
  // first 40 bytes of that page are copied and passed on.
  capturetest::CaptureBench bench;
  ASSERT_TRUE(bench.Connect());
  const CCDB_AdjustData page = BuildSensorSettingPage(bench.Scanner().Record());
  std::array<std::uint8_t, 40> sensorPage{};
  std::copy_n(page.Data(), sensorPage.size(), sensorPage.begin());

  struct Case {
    std::vector<std::string> options;
    int resolution;
    int planes;
    int sides;
    int lines;
  };
  // The second case gives only --simplex, so its 600 dpi, one plane and 8 lines are the values
  // lumoctl must use when nothing else is given.
  const Case cases[] = {
      {{"--dpi", "300", "--color", "--duplex", "--lines", "16"}, 300, 3, 2, 16},
      {{"--simplex"}, 600, 1, 1, 8},
  };
  for (const Case& c : cases) {
    // Every case writes to, and overwrites, the same capture.txt.
    const auto path = folder_ / "capture.txt";
    std::vector<std::string> arguments{"capture", "--out", path.string()};
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    const RunResult result = Run(arguments);
    ASSERT_EQ(result.exitCode, 0) << result.err;
    std::ifstream file(path);
    std::vector<double> values;
    // Reads whitespace-separated numbers until one fails to parse or the file ends. A missing file
    // leaves the vector empty, which fails the size check.
    for (double value = 0; file >> value;) {
      values.push_back(value);
    }
    const capturetest::ExpectedCapture expected =
        capturetest::ModelCapture(bench.Model(), sensorPage, c.resolution, c.planes, c.sides, c.lines, true);
    ASSERT_EQ(values.size(), expected.mean.size());
    // Each value is compared with the model's mean within its own tolerance, and only the number
    // of misses is asserted. A failing case therefore gives one failure line rather than one per
    // value.
    int mismatches = 0;
    for (std::size_t i = 0; i < values.size(); ++i) {
      mismatches += std::abs(values[i] - expected.mean[i]) > expected.tolerance[i];
    }
    EXPECT_EQ(mismatches, 0);
  }
}

TEST_F(CaptureCli, CaptureSummaryNamesEverySideAndPlane) {
  RunResult result = Run({"capture", "--dpi", "300", "--color", "--simplex"});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  std::istringstream lines(result.out);
  std::vector<std::string> names;
  // Every stdout line must yield all five fields: a name, a lowercase side ending at the colon,
  // then min, max and mean, with the mean between the other two. The %31 widths keep each string
  // within its 32-byte buffer.
  for (std::string line; std::getline(lines, line);) {
    unsigned low = 0;
    unsigned high = 0;
    unsigned mean = 0;
    char name[32] = {};
    char side[32] = {};
    ASSERT_EQ(std::sscanf(line.c_str(), "%31s %31[a-z]: min %u max %u mean %u", name, side, &low, &high, &mean), 5)
        << line;
    EXPECT_LE(low, mean);
    EXPECT_LE(mean, high);
    names.push_back(std::string(name) + " " + side);
  }
  // Colour with --simplex must list exactly the three planes in red, green, blue order, all on the
  // front side.
  EXPECT_EQ(names, (std::vector<std::string>{"red front", "green front", "blue front"}));

  // With read mode 255 the summary must include both a gray front line and a gray back line.
  result = Run({"capture", "--read-mode", "255"});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  EXPECT_TRUE(Contains(result.out, "gray front: min ")) << result.out;
  EXPECT_TRUE(Contains(result.out, "gray back: min ")) << result.out;

  // Each of these is refused with exit 2: zero lines, 200 dpi, --gray together with --color, and
  // read mode 7. The last argument labels the failure.
  for (const std::vector<std::string>& bad : {std::vector<std::string>{"capture", "--lines", "0"},
                                              {"capture", "--dpi", "200"},
                                              {"capture", "--gray", "--color"},
                                              {"capture", "--read-mode", "7"}}) {
    EXPECT_EQ(Run(bad).exitCode, 2) << bad.back();
  }
}

}  // namespace
