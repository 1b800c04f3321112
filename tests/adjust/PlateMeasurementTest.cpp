// The light adjustment by plate on the virtual scanner: the operator's two
// prompts, the log files, the correction data in the scanner.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "AdjustBench.h"
#include "adjust/DokotaiData.h"
#include "adjust/PlateMeasurement.h"
#include "scanner/AdjustData.h"
#include "support/TempDir.h"

namespace {

using adjusttest::AdjustBench;

class PlateMeasurement : public ::testing::Test {
 protected:
  // TMPDIR points at the test's own directory so that the log and data files land where the checks
  // look for them; the destructor removes the variable rather than restoring an earlier value.
  PlateMeasurement() : bench_(300, false) { setenv("TMPDIR", temp_.Path().c_str(), 1); }
  ~PlateMeasurement() override { unsetenv("TMPDIR"); }

  // The operator inserts the plate at the first prompt and takes it out at
  // the second.
  OperatorPrompt Operator() {
    // The lambda captures this, so the returned prompt must not outlive the fixture. It inserts
    // the plate only when the text equals kInsertPlateText, so the second prompt takes it out.
    return [this](const std::string& text, const std::string& title) {
      prompts_.push_back(text);
      titles_.push_back(title);
      bench_.Device().SetWhitePlate(text == kInsertPlateText);
    };
  }

  testsupport::TempDir temp_;
  AdjustBench bench_;
  std::vector<std::string> prompts_;
  std::vector<std::string> titles_;
};

TEST_F(PlateMeasurement, NearAndFarEntriesForEveryModeAndResolution) {
  CLCAInfoHeaderList near;
  CLCAInfoHeaderList far;
  // The 12 is six near entries plus six far entries.
  EXPECT_EQ(MeasurePlate(bench_.Scanner(), near, far, Operator()), 12);
  EXPECT_EQ(prompts_, (std::vector<std::string>{kInsertPlateText, kClearPathText}));
  EXPECT_EQ(titles_, (std::vector<std::string>{"", ""}));
  ASSERT_EQ(near.size(), 6u);
  ASSERT_EQ(far.size(), 6u);
  for (std::size_t i = 0; i < near.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(near[i].header, far[i].header);
    // The first three entries are at 300 dpi with a width of 2552, the last three at 600 dpi with
    // a width of 5104.
    EXPECT_EQ(near[i].header.resolution, i < 3 ? 300 : 600);
    EXPECT_EQ(near[i].header.width, i < 3 ? 2552u : 5104u);
    EXPECT_EQ(near[i].header.scale, 0u);
    EXPECT_EQ(near[i].header.emphasis, 0);
    // Each entry holds width × 2 × planes values.
    EXPECT_EQ(near[i].values.GetSize(), near[i].header.width * 2 * near[i].header.planes);
    // The plate (0.95) is brighter than the far reference (about 0.8).
    const std::size_t middle = near[i].header.width / 2;
    const double ratio = static_cast<double>(near[i].values[middle]) / far[i].values[middle];
    EXPECT_GT(ratio, 1.1);
    EXPECT_LT(ratio, 1.35);
  }
  // The log file names combine resolution, mode, W or B, and Near or Far.
  for (const char* name : {"300_BW_W_Near.log", "300_BW_B_Near.log", "600_Color_W_Far.log", "600_Color_B_Far.log"}) {
    EXPECT_TRUE(std::filesystem::exists(temp_.Path() / name)) << name;
  }
}

TEST_F(PlateMeasurement, BuildDokotaiDataWithThePlateStoresTheCorrection) {
  ASSERT_EQ(BuildDokotaiData(bench_.Scanner(), 1, Operator()), 0);
  EXPECT_EQ(prompts_.size(), 2u);
  std::ifstream in(temp_.Path() / kDokotaiFile, std::ios::binary);
  const std::string smoothed{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  ASSERT_GT(smoothed.size(), 12u);
  // Byte 8 of the written file holds the block count.
  EXPECT_EQ(static_cast<std::uint8_t>(smoothed[8]), 12) << "12 blocks";
  EXPECT_TRUE(std::filesystem::exists(temp_.Path() / kDokotaiRawFile));
  const std::vector<std::uint8_t> flash = bench_.Device().ReadFlash(kAdjustDataAddress, smoothed.size());
  // The flash at kAdjustDataAddress must match the file byte for byte over the file's whole
  // length.
  EXPECT_TRUE(std::equal(flash.begin(), flash.end(), smoothed.begin(),
                         [](std::uint8_t a, char b) { return a == static_cast<std::uint8_t>(b); }));
  // Near over far in the middle of the first block: about 0.95 / 0.8.
  const std::size_t middle = 12 + 34 + 2 * 1276;
  // The two bytes are read little-endian. With 4096 standing for a ratio of 1, the bounds 1.1 and
  // 1.35 become 4505 and 5529.
  const unsigned ratio = static_cast<std::uint8_t>(smoothed[middle]) | static_cast<std::uint8_t>(smoothed[middle + 1])
                                                                           << 8;
  EXPECT_GT(ratio, 4096u * 11 / 10);
  EXPECT_LT(ratio, 4096u * 135 / 100);
}

}  // namespace
