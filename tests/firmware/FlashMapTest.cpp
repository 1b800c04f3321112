/*
 * Checks the block table of CLumoFlash against the simulator's flash and against fixed rows. It
 * also checks the answers for indices outside the table, the adjust-data range and the lead-block
 * range, then how CFlashMapPtr deletes the maps it owns but not those it borrows. Two derived maps
 * help: one widens block 7 to show that the lead-block methods call the virtual GetBlockSize, and
 * the other counts live instances so each deletion can be seen.
 */
#include <gtest/gtest.h>

#include <memory>

#include "scanner/CFlashMapPtr.h"
#include "scanner/CLumoFlash.h"
#include "sim/FlashMemory.h"

namespace {

// The tool's block table must agree with the flash the virtual scanner
// models, which was written from the scanner's data sheet on its own.
TEST(FlashMap, BlockTableMatchesTheScannersFlash) {
  const CLumoFlash map;
  const auto& flash = sim::FlashMemory::BlockTable();
  for (int index = 0; index < CLumoFlash::kBlockCount; ++index) {
    SCOPED_TRACE(index);
    EXPECT_EQ(map.GetBlockAddress(index), flash[static_cast<std::size_t>(index)].address);
    EXPECT_EQ(map.GetBlockSize(index), flash[static_cast<std::size_t>(index)].size);
  }
}

TEST(FlashMap, BlocksOfTheTable) {
  const CLumoFlash map;
  struct Row {
    int index;
    std::uint32_t address;
    std::uint32_t size;
  };
  // Rows sample each run of equal sizes: 64 KB blocks 0 to 14; 0x8000, 0x2000, 0x2000 and 0x4000
  // for 15 to 18; block 19 at 0x10100000; 4 KB blocks 20 to 27 from 0x40000000; then 0x8000 and 64
  // KB blocks up to 31.
  for (const Row& row : {Row{0, 0x10000000, 0x10000}, Row{7, 0x10070000, 0x10000}, Row{14, 0x100E0000, 0x10000},
                         Row{15, 0x100F0000, 0x8000}, Row{16, 0x100F8000, 0x2000}, Row{17, 0x100FA000, 0x2000},
                         Row{18, 0x100FC000, 0x4000}, Row{19, 0x10100000, 0x10000}, Row{20, 0x40000000, 0x1000},
                         Row{27, 0x40007000, 0x1000}, Row{28, 0x40008000, 0x8000}, Row{29, 0x40010000, 0x10000},
                         Row{31, 0x40030000, 0x10000}}) {
    SCOPED_TRACE(row.index);
    EXPECT_EQ(map.GetBlockAddress(row.index), row.address);
    EXPECT_EQ(map.GetBlockSize(row.index), row.size);
  }
}

// Index 32 is one past the last block and -1 one before the first. Size answers 0 there while
// address throws, which lets the walk below stop on size 0 without catching.
TEST(FlashMap, BlocksOutsideTheTableHaveNoSizeAndNoAddress) {
  const CLumoFlash map;
  for (int index : {-1, 32, 33, -1000}) {
    SCOPED_TRACE(index);
    EXPECT_EQ(map.GetBlockSize(index), 0u);
    EXPECT_THROW(map.GetBlockAddress(index), NoSuchFlashBlock);
  }
  // The exception carries the index that was asked for.
  try {
    map.GetBlockAddress(32);
  } catch (const NoSuchFlashBlock& error) {
    EXPECT_EQ(error.Index(), 32);
  }
}

TEST(FlashMap, AWalkVisitsTheBlocksInOrderWithoutGaps) {
  const CLumoFlash map;
  int visited = 0;
  // Size 0 is the only end marker here, so the loop stops only because GetBlockSize reports 0 for
  // index 32.
  for (int index = 0; map.GetBlockSize(index) != 0; ++index) {
    ++visited;
    if (index > 0 && index != 20) {  // block 20 opens the second bank
      EXPECT_EQ(map.GetBlockAddress(index), map.GetBlockAddress(index - 1) + map.GetBlockSize(index - 1));
    }
  }
  EXPECT_EQ(visited, 32);
}

TEST(FlashMap, AdjustDataAreaIsBlocks8To18) {
  const CLumoFlash map;
  EXPECT_EQ(map.GetBlockAddress(8), CLumoFlash::kAdjustDataAddress);
  std::uint32_t size = 0;
  // Blocks 8 to 14 give 7 × 0x10000, and 15 to 18 add 0x8000 + 0x2000 + 0x2000 + 0x4000, making
  // 0x80000 in all. The area therefore ends at 0x10080000 + 0x80000 = 0x10100000, where block 19
  // starts.
  for (int index = 8; index <= 18; ++index) {
    size += map.GetBlockSize(index);
  }
  EXPECT_EQ(size, CLumoFlash::kAdjustDataSize);
  EXPECT_EQ(map.GetBlockAddress(19), CLumoFlash::kAdjustDataAddress + CLumoFlash::kAdjustDataSize);
}

// Block 7's range is closed at both ends: 0x10070000 + 0x10000 = 0x10080000 is still inside, and
// one byte later is not.
TEST(FlashMap, LeadBlockIncludesTheFirstAddressAfterIt) {
  const CLumoFlash map;
  EXPECT_EQ(map.GetLeadBlockAddress(), 0x10070000u);
  EXPECT_EQ(map.GetLeadBlockSize(), 0x10000u);
  EXPECT_TRUE(map.IsInLeadBlock(0x10070000));
  EXPECT_TRUE(map.IsInLeadBlock(0x1007FFFF));
  EXPECT_TRUE(map.IsInLeadBlock(0x10080000));
  EXPECT_FALSE(map.IsInLeadBlock(0x10080001));
  EXPECT_FALSE(map.IsInLeadBlock(0x1006FFFF));
  EXPECT_FALSE(map.IsInLeadBlock(0));
  EXPECT_FALSE(map.IsInLeadBlock(0xFFFFFFFF));
}

// A map whose lead block is another block: the lead-block operations go
// through the virtual block operations.
class ShiftedLeadFlash : public CLumoFlash {
 public:
  std::uint32_t GetBlockSize(int index) const override {
    return index == 7 ? 0x20000 : CLumoFlash::GetBlockSize(index);
  }
};

// Widening block 7 to 0x20000 moves the inclusive end to 0x10090000, which the base class reports
// only if it asks the overridden GetBlockSize.
TEST(FlashMap, LeadBlockUsesTheVirtualBlockSize) {
  const ShiftedLeadFlash map;
  EXPECT_EQ(map.GetLeadBlockSize(), 0x20000u);
  EXPECT_TRUE(map.IsInLeadBlock(0x10090000));
}

class CountedFlash : public CLumoFlash {
 public:
  // Counts live instances in the caller's integer, which must outlive every instance, so tests see
  // when a holder deletes its map.
  explicit CountedFlash(int& alive) : alive_(alive) { ++alive_; }
  ~CountedFlash() override { --alive_; }

 private:
  int& alive_;
};

TEST(FlashMapPtr, DeletesTheMapItOwnsWhenReplacedOrDestroyed) {
  int alive = 0;
  {
    CFlashMapPtr holder;
    EXPECT_FALSE(holder);
    EXPECT_EQ(holder.Get(), nullptr);
    holder.Reset(std::make_unique<CountedFlash>(alive));
    EXPECT_EQ(alive, 1);
    EXPECT_TRUE(holder.OwnsMap());
    EXPECT_EQ(holder->GetBlockSize(0), 0x10000u);
    // Replacing an owned map deletes the previous one, so only one instance stays alive.
    holder.Reset(std::make_unique<CountedFlash>(alive));
    EXPECT_EQ(alive, 1);
    holder.Clear();
    EXPECT_EQ(alive, 0);
    EXPECT_FALSE(holder);
    // Left owned at scope end, so the holder's destructor must delete it for the count to reach 0.
    holder.Reset(std::make_unique<CountedFlash>(alive));
  }
  EXPECT_EQ(alive, 0);
}

TEST(FlashMapPtr, LeavesABorrowedMapAlone) {
  int alive = 0;
  CountedFlash borrowed(alive);
  {
    CFlashMapPtr holder;
    holder.ResetBorrowed(&borrowed);
    EXPECT_FALSE(holder.OwnsMap());
    EXPECT_EQ(holder.Get(), &borrowed);
    holder.Reset(std::make_unique<CountedFlash>(alive));
    EXPECT_EQ(alive, 2);
    // Replacing an owned map with a borrowed one deletes the owned one but not the borrowed one,
    // taking the count from 2 to 1.
    holder.ResetBorrowed(&borrowed);
    EXPECT_EQ(alive, 1);
  }
  // The borrowed map outlives the holder untouched.
  EXPECT_EQ(alive, 1);
}

}  // namespace
