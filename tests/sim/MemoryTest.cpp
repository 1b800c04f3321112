/*
 * Checks the scanner's memory window, which is read through operation 0x3B and written through
 * 0x3C with a 32-bit address and length. Covered are power-on register values, big-endian byte
 * order, pages that read zero until written, a read-only flash range from 0x10000000, reads that
 * span RAM and flash, and the end of the 32-bit address space.
 */
#include <gtest/gtest.h>

#include "SimCommands.h"
#include "sim/VirtualScanner.h"

namespace {

using namespace simtest;

class MemoryTest : public ::testing::Test {
 protected:
  // The buffer length equals the CDB length, so the whole range comes back in one command.
  Result ReadMemory(std::uint32_t address, std::size_t length) {
    return Read(device, AddressCdb(0x3B, address, static_cast<std::uint32_t>(length)), length);
  }
  Result WriteMemory(std::uint32_t address, const Bytes& bytes) {
    return Write(device, AddressCdb(0x3C, address, static_cast<std::uint32_t>(bytes.size())), bytes);
  }

  sim::VirtualScanner scanner;
  platform::ScsiDevice& device = *scanner.Device();
};

TEST_F(MemoryTest, FrontEndStatusRegistersHavePowerOnValues) {
  EXPECT_EQ(ReadMemory(0x05FFFFC2, 2).U16(0), 0x4C21u);
  EXPECT_EQ(ReadMemory(0x0E000056, 2).U16(0), 0x0000u);
}

TEST_F(MemoryTest, WrittenBytesWordsAndDoubleWordsReadBackBigEndian) {
  ASSERT_TRUE(WriteMemory(0x00100000, {0x12, 0x34, 0x56, 0x78}).Good());
  EXPECT_EQ(ReadMemory(0x00100000, 4).U32(0), 0x12345678u);
  // Because the order is big-endian, the word at offset 1 is made of bytes 0x34 and 0x56.
  // Rewriting offset 3 replaces only the low byte, turning 0x78 into 0xAB.
  EXPECT_EQ(ReadMemory(0x00100001, 2).U16(0), 0x3456u);
  ASSERT_TRUE(WriteMemory(0x00100003, {0xAB}).Good());
  EXPECT_EQ(ReadMemory(0x00100000, 4).U32(0), 0x123456ABu);
}

TEST_F(MemoryTest, WritesAcrossAPageBoundaryAndUnwrittenMemoryReadsZero) {
  // The four bytes straddle 0x00201000, two before the boundary and two after, and the untouched
  // bytes on either side read as zero.
  ASSERT_TRUE(WriteMemory(0x00200FFE, {1, 2, 3, 4}).Good());
  EXPECT_EQ(ReadMemory(0x00200FFC, 8).data, (Bytes{0, 0, 1, 2, 3, 4, 0, 0}));
}

TEST_F(MemoryTest, FlashIsVisibleAndReadOnly) {
  const auto bytes = ReadMemory(0x1006FFFE, 6);
  ASSERT_TRUE(bytes.Good());
  // The four text bytes sit at 0x10070000, the address RestartTest erases as the lead block.
  EXPECT_EQ(bytes.Text(2, 4), "VXFW");
  // A write into the flash range is refused with an invalid CDB field.
  EXPECT_EQ(WriteMemory(0x10070000, {0}).Sense(), sim::sense::kInvalidFieldInCdb);
}

TEST_F(MemoryTest, ReadAcrossTheStartOfTheFlashJoinsRamAndFlash) {
  ASSERT_TRUE(WriteMemory(0x0FFFFFFE, {0xAA, 0xBB}).Good());
  const auto bytes = ReadMemory(0x0FFFFFFE, 4);
  const auto flash = scanner.ReadFlash(0x10000000, 2);
  // The first two bytes come from RAM just below 0x10000000 and the last two from the start of
  // flash.
  EXPECT_EQ(bytes.data, (Bytes{0xAA, 0xBB, flash[0], flash[1]}));
}

TEST_F(MemoryTest, LargeReadsReturnTheWholeBuffer) {
  // Reads 1 << 20 = 1 MiB from the start of flash and compares it byte for byte with ReadFlash.
  const auto bytes = ReadMemory(0x10000000, 1 << 20);
  ASSERT_TRUE(bytes.Good());
  EXPECT_EQ(bytes.answer.transferred, 1u << 20);
  EXPECT_EQ(bytes.data, scanner.ReadFlash(0x10000000, 1 << 20));
}

TEST_F(MemoryTest, RangesPastTheAddressSpaceAreRefused) {
  // 0xFFFFFFFE + 4 runs two bytes past 2^32 and is refused, while 0xFFFFFFFC + 4 ends exactly at
  // 2^32 and is accepted.
  EXPECT_EQ(ReadMemory(0xFFFFFFFE, 4).Sense(), sim::sense::kInvalidFieldInCdb);
  EXPECT_TRUE(ReadMemory(0xFFFFFFFC, 4).Good());
}

}  // namespace
