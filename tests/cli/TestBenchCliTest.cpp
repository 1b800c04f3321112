// lumoctl's test bench on a virtual scanner kept in a state file: the
// memory-read timing, the waveform file, the power LED, the 8-bit test scan
// with its shading options (references in the current directory, the image
// flat across every column), and the light correction on the white plate.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "LumoctlRunner.h"
#include "support/TempDir.h"

namespace {

using clitest::Contains;
using clitest::ReadFile;

using clitest::RunLumoctl;
using clitest::RunResult;

// The parts of an uncompressed bottom-up BMP the tests look at.
struct Bmp {
  int width = 0;
  int height = 0;
  int bits = 0;
  std::string bytes;
  std::size_t pixels = 0;

  // Bytes per row rounded up to a multiple of four: 2552 pixels at 8 bits stay 2552, 5 pixels at
  // 24 bits give 15, rounded to 16.
  std::size_t Stride() const { return (static_cast<std::size_t>(width) * bits / 8 + 3) / 4 * 4; }
  // Mean of every column over the middle third of the rows, where the sheet is.
  std::vector<double> ColumnMeans() const {
    std::vector<double> means(static_cast<std::size_t>(width), 0.0);
    // The middle third of the rows, for example rows 30 to 59 when the height is 90.
    const int from = height / 3;
    const int to = 2 * height / 3;
    for (int row = from; row < to; ++row) {
      const std::size_t start = pixels + static_cast<std::size_t>(row) * Stride();
      for (int x = 0; x < width; ++x) {
        // Reads one byte per column, so the means are only right for 8-bit images.
        means[static_cast<std::size_t>(x)] += static_cast<std::uint8_t>(bytes[start + static_cast<std::size_t>(x)]);
      }
    }
    for (double& mean : means) {
      mean /= to - from;
    }
    return means;
  }
};

// Reads four bytes little-endian, the byte order of BMP header fields.
std::uint32_t U32(const std::string& b, std::size_t at) {
  const auto byte = [&b](std::size_t i) { return static_cast<std::uint32_t>(static_cast<std::uint8_t>(b[i])); };
  return byte(at) | byte(at + 1) << 8 | byte(at + 2) << 16 | byte(at + 3) << 24;
}

std::optional<Bmp> ReadBmp(const std::filesystem::path& path) {
  Bmp bmp;
  bmp.bytes = ReadFile(path);
  // Rejects files shorter than the fixed headers, without the "BM" magic, or whose size field
  // differs from the real size.
  if (bmp.bytes.size() < 54 || bmp.bytes[0] != 'B' || bmp.bytes[1] != 'M' || U32(bmp.bytes, 2) != bmp.bytes.size()) {
    return std::nullopt;
  }
  // Pixel offset at 10, width at 18, height at 22 and bits per pixel at 28, as in the standard BMP
  // headers; a top-down file's negative height fails the check below.
  bmp.pixels = U32(bmp.bytes, 10);
  bmp.width = static_cast<int>(U32(bmp.bytes, 18));
  bmp.height = static_cast<int>(U32(bmp.bytes, 22));
  bmp.bits = static_cast<std::uint8_t>(bmp.bytes[28]);
  // The pixel rows must fit in the file, so ColumnMeans never reads past the end.
  if (bmp.width <= 0 || bmp.height <= 0 || bmp.bytes.size() < bmp.pixels + bmp.Stride() * bmp.height) {
    return std::nullopt;
  }
  return bmp;
}

class TestBenchCli : public ::testing::Test {
 protected:
  // TMPDIR is set in this process and inherited by each lumoctl it runs; TearDown removes it so
  // later tests do not see it.
  void SetUp() override {
    ASSERT_TRUE(std::filesystem::exists(clitest::LumoctlPath())) << clitest::LumoctlPath();
    std::filesystem::create_directories(Work());
    std::filesystem::create_directories(Temp());
    // The light correction files go to lumoctl's temporary directory.
    setenv("TMPDIR", Temp().c_str(), 1);
  }
  void TearDown() override { unsetenv("TMPDIR"); }

  std::filesystem::path Work() const { return folder_ / "work"; }
  std::filesystem::path Temp() const { return folder_ / "tmp"; }

  // lumoctl run in the work folder, its current directory.
  RunResult Run(std::vector<std::string> arguments) {
    std::vector<std::string> all{"--profile", (folder_ / "profile").string(),
                                 "--virtual=" + (folder_ / "scanner.state").string()};
    all.insert(all.end(), arguments.begin(), arguments.end());
    // Work() is lumoctl's current directory, so relative outputs such as "a.bmp" and the shading
    // references land there.
    return RunLumoctl(all, Work());
  }

  testsupport::TempDir folder_;
};

// ---- read-throughput ----

TEST_F(TestBenchCli, ReadThroughputPrintsTheTimeAndTheRate) {
  struct Case {
    std::vector<std::string> arguments;
    int exitCode;
    std::string out;  // part of stdout
    std::string err;  // part of stderr
  };
  // Expected exit code and substrings; an empty substring is in every output, so it checks
  // nothing.
  const std::vector<Case> cases = {
      {{"--size", "1048576", "--count", "64"}, 0, "ReadBuffer 1048576[Bytes] x 64: ", ""},
      {{"--size", "0", "--count", "5"}, 0, "ReadBuffer 0[Bytes] x 5: 0 [msec], 0.0 MB/s", ""},
      {{"--size", "4096", "--count", "0"}, 0, "ReadBuffer 4096[Bytes] x 0: 0 [msec], 0.0 MB/s", ""},
      {{"--size", "2097152", "--count", "1"}, 0, "ReadBuffer 2097152[Bytes] x 1: ", ""},
      {{"--size", "2097153", "--count", "1"}, 1, "", "more than the scanner returns at once (2097152)"},
      {{"--size", "1024", "--count", "10001"}, 2, "", ""},
      {{"--size", "-1"}, 2, "", ""},
  };
  for (const Case& c : cases) {
    std::vector<std::string> arguments{"read-throughput"};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    const RunResult result = Run(arguments);
    // Labels each case by the size and count values; with only --size given the count is left out.
    SCOPED_TRACE(arguments[2] + " " + (arguments.size() > 4 ? arguments[4] : ""));
    EXPECT_EQ(result.exitCode, c.exitCode) << result.err;
    EXPECT_TRUE(Contains(result.out, c.out)) << result.out;
    EXPECT_TRUE(Contains(result.err, c.err)) << result.err;
    // Short-circuiting keeps the count index from being read for the case that has only --size,
    // because that case's exit code is 2.
    if (c.exitCode == 0 && c.arguments[1] != "0" && c.arguments[3] != "0") {
      EXPECT_TRUE(Contains(result.out, " MB/s\n")) << result.out;
    }
  }
}

TEST_F(TestBenchCli, ReadThroughputJsonGivesARateThatMatchesItsTime) {
  const RunResult result = Run({"read-throughput", "--size", "1048576", "--count", "64", "--json"});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  const nlohmann::json json = nlohmann::json::parse(result.out);
  EXPECT_EQ(json["size"], 1048576);
  EXPECT_EQ(json["count"], 64);
  const double seconds = json["seconds"];
  const double rate = json["megabytes-per-second"];
  ASSERT_GT(seconds, 0.0);
  // The rate must be bytes times count over seconds in MB/s, within one part in a million.
  EXPECT_NEAR(rate, 1048576.0 * 64 / seconds / 1e6, rate * 1e-6);
  EXPECT_EQ(json["text"], std::to_string(json["milliseconds"].get<int>()) + " [msec]");
}

// ---- dfd-wave ----

TEST_F(TestBenchCli, DfdWaveReplacesTheFileWithExactlyTheWaveform) {
  const std::filesystem::path file = folder_ / "wave.bin";
  // Filled with 4096 bytes first, so a 1024-byte result proves the file was replaced, not
  // overwritten in front.
  std::ofstream(file, std::ios::binary) << std::string(4096, 'x');
  const RunResult result = Run({"dfd-wave", "--out", file.string()});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(result.out, "dfd-wave: 1024 bytes to " + file.string() + "\n");
  const std::string wave = ReadFile(file);
  ASSERT_EQ(wave.size(), 1024u) << "nothing of the longer file before is left";
  EXPECT_NE(wave, std::string(1024, '\0')) << "the virtual scanner's waveform has a shape";
  const std::filesystem::path fresh = folder_ / "fresh.bin";
  ASSERT_EQ(Run({"dfd-wave", "--out", fresh.string()}).exitCode, 0);
  EXPECT_EQ(ReadFile(fresh), wave) << "the same waveform as into a new file";
  EXPECT_FALSE(std::filesystem::exists(file.string() + ".tmp"));
}

TEST_F(TestBenchCli, DfdWaveThatCannotBeWrittenFailsNamingTheFile) {
  // The parent folder does not exist, so the write fails with 1.
  const std::filesystem::path file = folder_ / "missing" / "wave.bin";
  const RunResult result = Run({"dfd-wave", "--out", file.string()});
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_TRUE(Contains(result.err, "Cannot write the file " + file.string())) << result.err;
  EXPECT_EQ(Run({"dfd-wave"}).exitCode, 2) << "--out is required";
}

// ---- blink-power-led ----

TEST_F(TestBenchCli, BlinkPowerLedSwitchesThePanelBlinking) {
  const std::filesystem::path commands = folder_ / "blink.txt";
  // One batch keeps one process, so the blink switched on is still in effect for the status that
  // follows.
  std::ofstream(commands) << "blink-power-led on\nsim status\nblink-power-led off\nsim status\n";
  const RunResult result = Run({"batch", commands.string()});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  const std::size_t on = result.out.find("panel-blinking: yes");
  const std::size_t off = result.out.find("panel-blinking: no");
  ASSERT_NE(on, std::string::npos) << result.out;
  ASSERT_NE(off, std::string::npos) << result.out;
  EXPECT_LT(on, off);
  // An argument other than on or off is refused with 2.
  EXPECT_EQ(Run({"blink-power-led", "twice"}).exitCode, 2);
}

// ---- test-scan --shading ----

TEST_F(TestBenchCli, ShadingScanOfTheSheetsWhiteIsFlatAcrossEveryColumn) {
  const RunResult result = Run({"test-scan", "--shading", "shading", "--dpi", "300", "--gray", "--simplex", "--out",
                                (Work() / "a.bmp").string(), "--yes"});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  EXPECT_TRUE(Contains(result.out, "2552 x ")) << result.out;
  EXPECT_TRUE(Contains(result.err, "remove shading sheet (--yes)")) << result.err;
  // The shading references go into the current directory, the work folder.
  EXPECT_TRUE(std::filesystem::exists(Work() / "white.txt"));
  EXPECT_TRUE(std::filesystem::exists(Work() / "black.txt"));
  const std::optional<Bmp> bmp = ReadBmp(Work() / "a.bmp");
  ASSERT_TRUE(bmp.has_value());
  EXPECT_EQ(bmp->bits, 8);
  EXPECT_EQ(bmp->width, 2552);
  ASSERT_GT(bmp->height, 30);
  // 3000 / 16 = 187.5: what the coefficient gives for the reference white.
  const std::vector<double> means = bmp->ColumnMeans();
  for (std::size_t x = 0; x < means.size(); ++x) {
    ASSERT_NEAR(means[x], 187.0, 4.0) << "column " << x;
  }
}

TEST_F(TestBenchCli, ShadingDataWritesTheReferencesAndNoImage) {
  const RunResult result = Run({"test-scan", "--shading", "shading-data", "--yes"});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  EXPECT_TRUE(Contains(result.err, "set front shade sheet (--yes)")) << result.err;
  for (const char* name : {"temaeshiro.txt", "temaekuro.txt", "okushiro,txt", "okukuro.txt", "afterokushiro.txt"}) {
    EXPECT_TRUE(std::filesystem::exists(Work() / name)) << name;
  }
  std::size_t bmps = 0;
  // Counts .bmp files in the work folder; shading-data must write none.
  for (const auto& entry : std::filesystem::directory_iterator(Work())) {
    bmps += entry.path().extension() == ".bmp" ? 1 : 0;
  }
  EXPECT_EQ(bmps, 0u);
}

TEST_F(TestBenchCli, HsotDuplexScanIsTwoSidesWide) {
  const RunResult result = Run({"test-scan", "--shading", "hsot", "--dpi", "300", "--gray", "--duplex", "--out",
                                (Work() / "d.bmp").string(), "--yes"});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  const std::optional<Bmp> bmp = ReadBmp(Work() / "d.bmp");
  ASSERT_TRUE(bmp.has_value());
  // Duplex puts both sides side by side, doubling the 2552-pixel width.
  EXPECT_EQ(bmp->width, 2 * 2552);
  EXPECT_EQ(bmp->bits, 8);
}

TEST_F(TestBenchCli, TestScanRefusesOptionsThatDoNotGoTogether) {
  const std::vector<std::vector<std::string>> refused = {
      {"test-scan", "--shading", "bright", "--out", "a.bmp"},
      {"test-scan", "--shading", "shading", "--out", "a.tif"},
      {"test-scan", "--shading", "shading"},
      {"test-scan", "--shading", "none", "--dpi", "150", "--out", "a.bmp"},
      {"test-scan", "--duplex", "--out", "a.tif"},
      {"test-scan", "--dpi", "100", "--out", "a.tif"},
      {"test-scan", "--shading", "none", "--gray", "--color", "--out", "a.bmp"},
  };
  // Each combination is refused with 2, and none of them may leave the relative a.bmp in the work
  // folder.
  for (const auto& arguments : refused) {
    const RunResult result = Run(arguments);
    EXPECT_EQ(result.exitCode, 2) << arguments[1] << " " << arguments[2] << ": " << result.err;
  }
  EXPECT_FALSE(std::filesystem::exists(Work() / "a.bmp"));
}

TEST_F(TestBenchCli, ShadingScanWithoutYesStopsAtTheFirstPromptOnEmptyInput) {
  // Without --yes the empty input answers no prompt, so the run stops with 1 before the last
  // reference is written.
  const RunResult result = Run({"test-scan", "--shading", "shading-data"});
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_TRUE(Contains(result.err, "set front shade sheet - press Enter when done")) << result.err;
  EXPECT_TRUE(Contains(result.err, "--yes")) << result.err;
  EXPECT_FALSE(std::filesystem::exists(Work() / "afterokushiro.txt"));
}

// ---- adjust plate ----

TEST_F(TestBenchCli, PlateAdjustmentStoresTheCorrectionDataWithNearFarRatiosOfThePlate) {
  // --yes answers the prompt to insert the plate; --json puts the result on stdout.
  const RunResult result = Run({"adjust", "plate", "--yes", "--json"});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  EXPECT_TRUE(Contains(result.err, "virtual scanner: the white plate inserted")) << result.err;
  const nlohmann::json json = nlohmann::json::parse(result.out);
  EXPECT_EQ(json["result"], "ok");
  EXPECT_EQ(json["blocks"], 12);
  // Six ratios, each checked on the front and the back.
  ASSERT_EQ(json["near-far-ratios"].size(), 6u);
  // The plate reflects 0.95, the far reference 0.80 in the middle: 1.19.
  for (const auto& ratio : json["near-far-ratios"]) {
    EXPECT_NEAR(ratio["front"].get<double>(), 0.95 / 0.80, 0.05) << ratio.dump();
    EXPECT_NEAR(ratio["back"].get<double>(), 0.95 / 0.80, 0.05) << ratio.dump();
  }
  // Both correction files go to TMPDIR, the test's temp folder, and each must hold more than 12
  // bytes.
  const std::string smoothed = ReadFile(Temp() / "Dokotai.dat");
  ASSERT_GT(smoothed.size(), 12u);
  EXPECT_GT(ReadFile(Temp() / "DokotaiRaw.dat").size(), 12u);
  const std::filesystem::path readBack = folder_ / "flash.bin";
  // Reads back as many bytes as Dokotai.dat holds from the flash address of the adjust data and
  // compares them.
  const RunResult flash =
      Run({"flash", "read", "0x10080000", std::to_string(smoothed.size()), "--out", readBack.string()});
  ASSERT_EQ(flash.exitCode, 0) << flash.err;
  EXPECT_TRUE(ReadFile(readBack) == smoothed) << "the adjust data area holds Dokotai.dat byte for byte";
}

TEST_F(TestBenchCli, PlateAdjustmentWithoutAnAnswerChangesNothing) {
  // Without --yes the prompt gets no answer, so the run ends with 1 and writes neither correction
  // file.
  const RunResult result = Run({"adjust", "plate"});
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_TRUE(Contains(result.err, "press Enter when done")) << result.err;
  EXPECT_FALSE(std::filesystem::exists(Temp() / "Dokotai.dat"));
  EXPECT_FALSE(std::filesystem::exists(Temp() / "DokotaiRaw.dat"));
}

}  // namespace
