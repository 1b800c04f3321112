// The firmware load checked against srec_cat: the files are made by
// srec_cat (S1, S2 and S3 records, holes, records across block boundaries,
// lower-case data), loaded into a virtual scanner through the scanner object,
// and the flash read back is compared byte for byte with srec_cat's image of
// the same file: 0xFF where the file has no data, and only the blocks the
// file touches written.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "FirmwareLoadSrecCat.h"
#include "firmware/CFirmLoadProgress.h"
#include "firmware/CFirmLoader.h"
#include "firmware/FirmwareLoadBench.h"
#include "firmware/ScannerObjectAccess.h"
#include "platform/Clock.h"
#include "scanner/CLumoFlash.h"
#include "support/TempDir.h"

namespace {

using firmtest::Hex;

class FirmwareLoadSrecCat : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!firmtest::SrecCatFiles::Available()) {
      GTEST_SKIP() << "srec_cat is not installed";
    }
    // The load asks the scanner whether it runs its boot program, so the
    // restart needs no real time inside the fixed wait.
    platform::Clock::SetTimeScale(0.0);
    ASSERT_EQ(bench_.Connect(), 1);
    ASSERT_TRUE(bench_.Scanner().IsMainProgram());
  }
  void TearDown() override { platform::Clock::SetTimeScale(0.0); }

  int Load(const std::filesystem::path& file) {
    firmware::ScannerObjectAccess scanner(bench_.Scanner());
    CFirmLoader loader(scanner);
    CFirmLoadProgress progress;
    progress.Begin();
    loader.Start(file);
    while (progress.IsWaitingForEnd()) {
      progress.Apply(*loader.WindowQueue().Get(true));
    }
    loader.Join();
    EXPECT_EQ(loader.FailureText(), "");
    EXPECT_EQ(progress.WriteTotal(), progress.CompareTotal());
    return loader.Result();
  }

  std::vector<std::uint8_t> Block(int index) {
    return bench_.Device().ReadFlash(map_.GetBlockAddress(index), map_.GetBlockSize(index));
  }

  testsupport::TempDir dir_;
  firmtest::SrecCatFiles srecCat_{dir_.Path()};
  firmtest::Bench bench_;
  CLumoFlash map_;
};

TEST_F(FirmwareLoadSrecCat, FlashMatchesSrecCatsImageOfTheFile) {
  const auto file = srecCat_.MixedFile(firmtest::CrossCheckPieces(), "firmware");
  ASSERT_FALSE(file.empty()) << firmtest::ReadText(srecCat_.Log());

  std::map<int, std::vector<std::uint8_t>> before;
  for (int index = 0; index < CLumoFlash::kBlockCount; ++index) {
    before[index] = Block(index);
  }

  ASSERT_EQ(Load(file), 1);

  const auto touched = firmtest::CrossCheckBlocks();
  for (int index = 0; index < CLumoFlash::kBlockCount; ++index) {
    SCOPED_TRACE("block " + std::to_string(index));
    const auto flash = Block(index);
    if (std::ranges::find(touched, index) == touched.end()) {
      EXPECT_TRUE(flash == before[index]) << "an untouched block changed";
      continue;
    }
    const std::uint32_t low = map_.GetBlockAddress(index);
    const auto image = srecCat_.Image(file, low, low + map_.GetBlockSize(index));
    ASSERT_EQ(image.size(), flash.size()) << firmtest::ReadText(srecCat_.Log());
    const auto difference = std::ranges::mismatch(flash, image);
    EXPECT_TRUE(difference.in1 == flash.end())
        << "first difference at " << Hex(low + static_cast<std::uint32_t>(difference.in1 - flash.begin()));
  }
}

}  // namespace
