/*
 * Checks how the data of an S-record file is cut into the flash blocks of a CLumoFlash map. Each
 * case saves an SRecordFile to a temporary file, loads it into a CAddressDataList and cuts it; the
 * blocks come back filled with 0xFF wherever the file has no data, and Remaining tells which
 * records still hold bytes afterwards. Files with data outside the flash, or with no data at all,
 * are refused with a FlashFitError naming the lowest such address, and a bad line throws
 * SRecordError.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "FirmwareLoadFiles.h"
#include "firmware/FirmwareBlocks.h"
#include "scanner/CLumoFlash.h"
#include "srecord/CAddressDataList.h"
#include "support/TempDir.h"

namespace {

using firmtest::Pattern;
using firmtest::SRecordFile;

class FirmwareLoadBlocks : public ::testing::Test {
 protected:
  firmware::BlockList Cut(const SRecordFile& records) {
    list_.Load(records.Save(dir_ / "cut.mot"));
    return firmware::CutIntoFlashBlocks(list_, map_);
  }

  // In the boundary test, the records that lie wholly inside one block end with length zero; this
  // lists the addresses of the records that still hold bytes.
  std::vector<std::uint32_t> Remaining() const {
    std::vector<std::uint32_t> addresses;
    for (const auto& record : list_) {
      if (record->GetLength() != 0) {
        addresses.push_back(record->GetAddress());
      }
    }
    return addresses;
  }

  testsupport::TempDir dir_;
  CAddressDataList list_;
  CLumoFlash map_;
};

TEST_F(FirmwareLoadBlocks, ARecordAcrossABoundaryStaysInTheFileUntilTheEnd) {
  const auto spanning = Pattern(32, 1);
  // 0x1000FFF0 + 32 crosses the 64 KiB boundary at 0x10010000: 16 bytes go to the end of block 0
  // and 16 to the start of block 1, and the record keeps its data.
  const auto blocks = Cut(SRecordFile()
                              .Data(0x10000100, Pattern(16, 2), 16)
                              .Data(0x1000FFF0, spanning)
                              .Data(0x10010100, Pattern(16, 3), 16));
  ASSERT_EQ(blocks.size(), 2u);
  EXPECT_EQ(blocks[0]->GetAddress(), 0x10000000u);
  EXPECT_EQ(blocks[1]->GetAddress(), 0x10010000u);
  EXPECT_EQ(Remaining(), (std::vector<std::uint32_t>{0x1000FFF0}));
  EXPECT_TRUE(std::equal(spanning.begin(), spanning.begin() + 16, blocks[0]->GetData().begin() + 0xFFF0));
  EXPECT_TRUE(std::equal(spanning.begin() + 16, spanning.end(), blocks[1]->GetData().begin()));
}

TEST_F(FirmwareLoadBlocks, HolesAreErasedFlashAndLaterLinesWin) {
  // The 9 at 0x40001002 replaces the earlier 3, and nothing covers the rest of the 4 KiB block,
  // leaving five non-0xFF bytes at offsets 0 to 3 and 0x800.
  const auto blocks = Cut(SRecordFile().Data(0x40001000, {1, 2, 3, 4}).Data(0x40001002, {9}).Data(0x40001800, {5}));
  ASSERT_EQ(blocks.size(), 1u);
  const auto data = blocks[0]->GetData();
  ASSERT_EQ(data.size(), 0x1000u);
  EXPECT_EQ(data[0], 1);
  EXPECT_EQ(data[2], 9);
  EXPECT_EQ(data[3], 4);
  EXPECT_EQ(data[0x800], 5);
  EXPECT_EQ(std::count(data.begin(), data.end(), 0xFF), 0x1000 - 5);
}

struct FitCase {
  const char* name;
  SRecordFile records;
  std::string refusal;  // the operator's text; empty when the file fits
};

class FirmwareFit : public FirmwareLoadBlocks, public ::testing::WithParamInterface<FitCase> {};

// Data outside every flash block, or no flash data at all, refuses the whole
// file, naming the lowest address that does not fit.
TEST_P(FirmwareFit, RefusesWhatDoesNotFitTheFlash) {
  // An empty refusal marks a file that fits, and it must yield at least one block.
  if (GetParam().refusal.empty()) {
    EXPECT_FALSE(Cut(GetParam().records).empty());
    return;
  }
  try {
    Cut(GetParam().records);
    FAIL() << "the file was cut into blocks";
  } catch (const firmware::FlashFitError& error) {
    EXPECT_EQ(std::string(error.what()), GetParam().refusal);
  }
}

// AllOutside names 00000100h although an S2 line at 0x200000 comes first; HalfInsideHalfOutside
// names the first byte past the flash, not the record's start; AcrossTheTopOfTheAddressSpace names
// the start of a record whose end would pass 0xFFFFFFFF.
INSTANTIATE_TEST_SUITE_P(
    Files, FirmwareFit,
    ::testing::Values(FitCase{"AllOutside",
                              SRecordFile()
                                  .Data(0x200000, Pattern(8, 5), 8, 2)
                                  .Data(0x0100, Pattern(8, 4), 8, 1)
                                  .Data(0x40040000, Pattern(8, 6)),
                              "The file holds data at 00000100h, outside the scanner's flash."},
                      FitCase{
                          "LowestOutsideComesLaterInTheFile",
                          SRecordFile().Data(0x10000000, Pattern(16, 1)).Data(0x50000000, {1}).Data(0x07000000, {2}),
                          "The file holds data at 07000000h, outside the scanner's flash."},
                      FitCase{"HalfInsideHalfOutside", SRecordFile().Data(0x1010FFF8, Pattern(16, 2)),
                              "The file holds data at 10110000h, outside the scanner's flash."},
                      FitCase{"PastTheLastBlock", SRecordFile().Data(0x4003FFF0, Pattern(32, 3)),
                              "The file holds data at 40040000h, outside the scanner's flash."},
                      FitCase{"AcrossTheTopOfTheAddressSpace", SRecordFile().Data(0xFFFFFFF8, Pattern(8, 3)),
                              "The file holds data at FFFFFFF8h, outside the scanner's flash."},
                      FitCase{"NoData", SRecordFile().Raw("S00600004844521B").Raw("S5030000FC"),
                              "The file holds no data for the scanner's flash."},
                      FitCase{"AcrossAdjacentBlocks",
                              SRecordFile().Data(0x100FBFF0, Pattern(32, 4)).Data(0x4000FFF0, Pattern(32, 5)), ""},
                      FitCase{"LastByteOfTheFlash", SRecordFile().Data(0x4003FFFF, {7}), ""}),
    [](const auto& param) { return std::string(param.param.name); });

TEST_F(FirmwareLoadBlocks, ABadLineLeavesNoBlockAtAll) {
  SRecordFile records;
  // Cut throws on the bad raw line that follows 64 good bytes, so no block list is returned at
  // all.
  records.Data(0x10000000, Pattern(64, 7)).Raw("S3091002000001020304FF");
  EXPECT_THROW(Cut(records), SRecordError);
}

}  // namespace
