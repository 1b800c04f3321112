/*
 * Drives the flash commands of the virtual scanner through address commands: opcode 0x2C erases
 * the block at an address, 0x2D programs bytes and 0x2E reads them back. The fixture first
 * switches the scanner into its boot program, where erasing and writing are allowed. The tests
 * then check erase contents, bit-clearing writes, writes across blocks, refused ranges, stuck bits
 * and short data phases. Tests without the fixture check what the main program refuses and the
 * layout of the block table.
 */
#include <gtest/gtest.h>

#include "SimCommands.h"
#include "sim/FlashMemory.h"
#include "sim/VirtualScanner.h"

namespace {

using namespace simtest;

// A scanner switched into its boot program, where the flash can be written.
class FlashTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A failing assertion here aborts the test before its body runs.
    ASSERT_TRUE(Exec(device, Cdb10(0xFF, 0x65, 0, 0)).Good());
    ASSERT_TRUE(scanner.WaitUntilOnline());
  }
  // An erase moves no data, so its length field is 0.
  Result Erase(std::uint32_t address) { return Exec(device, AddressCdb(0x2C, address, 0)); }
  Result Program(std::uint32_t address, const Bytes& bytes) {
    return Write(device, AddressCdb(0x2D, address, static_cast<std::uint32_t>(bytes.size())), bytes);
  }
  Result ReadBack(std::uint32_t address, std::size_t length) {
    return Read(device, AddressCdb(0x2E, address, static_cast<std::uint32_t>(length)), length);
  }

  sim::VirtualScanner scanner;
  platform::ScsiDevice& device = *scanner.Device();
};

TEST_F(FlashTest, EraseSetsTheWholeBlockToFF) {
  ASSERT_TRUE(Erase(0x10080000).Good());
  const auto block = scanner.ReadFlash(0x10080000, 0x10000);
  EXPECT_TRUE(std::all_of(block.begin(), block.end(), [](auto b) { return b == 0xFF; }));
  // The neighbours keep their contents.
  EXPECT_EQ(scanner.ReadFlash(0x10070000, 4), (Bytes{'V', 'X', 'F', 'W'}));
}

TEST_F(FlashTest, WrittenBytesReadBackAfterErase) {
  ASSERT_TRUE(Erase(0x40001000).Good());
  const Bytes data = {0x12, 0x34, 0x56, 0x78, 0x9A};
  ASSERT_TRUE(Program(0x40001010, data).Good());
  const auto back = ReadBack(0x40001010, data.size());
  ASSERT_TRUE(back.Good());
  EXPECT_EQ(back.data, data);
}

TEST_F(FlashTest, ProgrammingCanOnlyClearBits) {
  ASSERT_TRUE(Erase(0x40002000).Good());
  ASSERT_TRUE(Program(0x40002000, {0xF0, 0x0F}).Good());
  ASSERT_TRUE(Program(0x40002000, {0x3C, 0xFF}).Good());
  // Programming ANDs the new bytes into the old ones: 0xF0 & 0x3C = 0x30 and 0x0F & 0xFF = 0x0F.
  EXPECT_EQ(ReadBack(0x40002000, 2).data, (Bytes{0x30, 0x0F}));
}

TEST_F(FlashTest, WritesMaySpanBlocksInsideOneBank) {
  ASSERT_TRUE(Erase(0x40000000).Good());
  ASSERT_TRUE(Erase(0x40001000).Good());
  // The four bytes start two below 0x40001000 and run into the next block, which is why both
  // blocks were erased.
  ASSERT_TRUE(Program(0x40000FFE, {1, 2, 3, 4}).Good());
  EXPECT_EQ(ReadBack(0x40000FFE, 4).data, (Bytes{1, 2, 3, 4}));
}

struct RangeCase {
  const char* name;
  std::uint8_t opcode;
  std::uint32_t address;
  std::uint32_t length;
};

class FlashRangeTest : public FlashTest, public ::testing::WithParamInterface<RangeCase> {};

TEST_P(FlashRangeTest, RangesOutsideTheFlashAreInvalidFields) {
  const auto& c = GetParam();
  Result result;
  if (c.opcode == 0x2C) {
    result = Exec(device, AddressCdb(0x2C, c.address, 0));
  } else if (c.opcode == 0x2D) {
    result = Write(device, AddressCdb(0x2D, c.address, c.length), Bytes(c.length, 0));
  } else {
    result = Read(device, AddressCdb(0x2E, c.address, c.length), c.length);
  }
  EXPECT_EQ(result.Sense(), sim::sense::kInvalidFieldInCdb) << c.name;
  // After each refusal a 0x00 command still succeeds, so a refused range leaves the device usable.
  EXPECT_TRUE(Exec(device, Cdb6(0x00, 0, 0, 0)).Good());
}

// The two write cases start inside the flash but their length carries them past 0x10110000 and
// 0x40040000.
INSTANTIATE_TEST_SUITE_P(Cases, FlashRangeTest,
                         ::testing::Values(RangeCase{"erase inside a block", 0x2C, 0x10080100, 0},
                                           RangeCase{"erase the end marker", 0x2C, 0x40040000, 0},
                                           RangeCase{"erase below the flash", 0x2C, 0x0FFF0000, 0},
                                           RangeCase{"write past the first bank", 0x2D, 0x1010FFFF, 2},
                                           RangeCase{"write past the second bank", 0x2D, 0x4003FFF0, 32},
                                           RangeCase{"read before the flash", 0x2E, 0x0FFFFFFF, 2},
                                           RangeCase{"read between the banks", 0x2E, 0x20000000, 16}),
                         [](const ::testing::TestParamInfo<RangeCase>& param) {
                           std::string name = param.param.name;
                           // Test parameter names may only hold letters, digits and underscores,
                           // so spaces become underscores.
                           std::replace(name.begin(), name.end(), ' ', '_');
                           return name;
                         });

TEST_F(FlashTest, AStuckBitMakesTheReadBackDiffer) {
  scanner.AddFlashBitError(0x40003004, 0x01);
  ASSERT_TRUE(Erase(0x40003000).Good());
  ASSERT_TRUE(Program(0x40003000, Bytes(8, 0x00)).Good());
  const auto back = ReadBack(0x40003000, 8);
  // The stuck bit 0x01 at byte 4 stays set even though zeros were programmed there.
  EXPECT_EQ(back.data, (Bytes{0, 0, 0, 0, 0x01, 0, 0, 0}));
}

TEST_F(FlashTest, ShortDataPhaseIsAParameterListLengthError) {
  ASSERT_TRUE(Erase(0x40004000).Good());
  // The command announces 16 bytes but only 8 are sent.
  EXPECT_EQ(Write(device, AddressCdb(0x2D, 0x40004000, 16), Bytes(8, 0)).Sense(), sim::sense::kParameterListLength);
}

TEST(FlashInMainProgram, ErasingAndWritingNeedTheBootProgramButReadingWorks) {
  sim::VirtualScanner scanner;
  auto& device = *scanner.Device();
  // Without the switch to the boot program, erase and write are refused with a command-sequence
  // sense, while reading the flash still works.
  EXPECT_EQ(Exec(device, AddressCdb(0x2C, 0x10080000, 0)).Sense(), sim::sense::kCommandSequence);
  EXPECT_EQ(Write(device, AddressCdb(0x2D, 0x10080000, 2), {0, 0}).Sense(), sim::sense::kCommandSequence);
  const auto header = Read(device, AddressCdb(0x2E, 0x10070000, 4), 4);
  ASSERT_TRUE(header.Good());
  EXPECT_EQ(header.data, (Bytes{'V', 'X', 'F', 'W'}));
}

TEST(FlashMap, HasThirtyTwoBlocksAndTheEndMarker) {
  const auto& table = sim::FlashMemory::BlockTable();
  EXPECT_EQ(table[7].address, 0x10070000u);
  EXPECT_EQ(table[18].address, 0x100FC000u);
  EXPECT_EQ(table[18].size, 0x4000u);
  // Entry 32 has size 0 and marks the end after the 32 blocks; entries 8 to 18 add up to 0x80000
  // bytes, of which entry 18 is 0x4000.
  EXPECT_EQ(table[32].size, 0u);
  std::uint32_t adjustArea = 0;
  for (int i = 8; i <= 18; ++i) {
    adjustArea += table[static_cast<std::size_t>(i)].size;
  }
  EXPECT_EQ(adjustArea, 0x80000u);
}

}  // namespace
