/*
 * Exercises the byte buffer: big-endian accessors that keep only the low bytes of a wider value,
 * range checks that throw before anything is written, a sum that widens past one byte, and the
 * fill, assign, append, resize and text-field helpers. CCDB is tested on the same accessors, with
 * its transfer-length field at bytes 6 to 8 of a ten-byte CDB and at byte 4 of a six-byte one.
 */
#include "base/CMsgBuffer.h"

#include <gtest/gtest.h>

#include "link/CCDB.h"

namespace {

TEST(CMsgBuffer, BigEndianAccessorsRoundTrip) {
  CMsgBuffer buffer(10);
  buffer.SetByte(0, 0x1AB);  // low byte only
  // Each setter keeps only as many low bytes as its width: 0x12345 goes in as 23 45, and SetU24 of
  // 0xAABBCCDD goes in as BB CC DD.
  buffer.SetU16(1, 0x12345);
  buffer.SetU24(3, 0xAABBCCDD);
  buffer.SetU32(6, 0x01020304);
  EXPECT_EQ(buffer.Vector(), (std::vector<std::uint8_t>{0xAB, 0x23, 0x45, 0xBB, 0xCC, 0xDD, 1, 2, 3, 4}));
  EXPECT_EQ(buffer.GetByte(0), 0xAB);
  EXPECT_EQ(buffer.GetU16(1), 0x2345);
  EXPECT_EQ(buffer.GetU24(3), 0xBBCCDDu);
  EXPECT_EQ(buffer.GetU32(6), 0x01020304u);
}

TEST(CMsgBuffer, TransferLengthOfATenByteCdb) {
  CCDB cdb{0x28, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  // 74565 is 0x012345, so the three bytes at 6..8 read 01 23 45, and byte 9 keeps its zero.
  cdb.SetU24(6, 74565);
  EXPECT_EQ(cdb.GetByte(6), 0x01);
  EXPECT_EQ(cdb.GetByte(7), 0x23);
  EXPECT_EQ(cdb.GetByte(8), 0x45);
  EXPECT_EQ(cdb.TransferLength(), 74565u);
  EXPECT_EQ(cdb.GetByte(9), 0);

  CCDB six{0x12, 0, 0, 0, 0x30, 0};
  // A six-byte CDB has a one-byte length at byte 4, so 36 replaces the 0x30 there and byte 5 stays
  // 0.
  six.SetTransferLength(36);
  EXPECT_EQ(six.GetByte(4), 36);
  EXPECT_EQ(six.GetByte(5), 0);
}

TEST(CMsgBuffer, SumDoesNotWrapAtAByte) {
  // Two 0xFF bytes sum to 510, not the 254 that a one-byte total would give; 70000 × 255 =
  // 17,850,000 also overflows 16 bits.
  EXPECT_EQ((CMsgBuffer{0xFF, 0xFF}).Sum(), 510u);
  CMsgBuffer big(70000);
  big.Fill(0xFF);
  EXPECT_EQ(big.Sum(), 70000u * 255u);
  EXPECT_EQ(CMsgBuffer().Sum(), 0u);
}

TEST(CMsgBuffer, CheckedAccessorsRefusePositionsPastTheEnd) {
  CMsgBuffer buffer(4);
  EXPECT_THROW(buffer.GetByte(4), BufferRangeError);
  // A read of width w at position p needs p + w ≤ size, so GetU16 at 3 of a 4-byte buffer needs 5
  // bytes and is refused.
  EXPECT_THROW(buffer.GetU16(3), BufferRangeError);
  EXPECT_THROW(buffer.GetU24(2), BufferRangeError);
  EXPECT_THROW(buffer.GetU32(1), BufferRangeError);
  // A position near SIZE_MAX must still be refused, even where adding the width would wrap around
  // to a small number.
  EXPECT_THROW(buffer.GetU32(SIZE_MAX - 1), BufferRangeError);
  EXPECT_THROW(buffer.SetU32(1, 0), BufferRangeError);
  // A text field of 3 bytes at position 2 ends at 5, one byte past the 4-byte buffer.
  EXPECT_THROW(buffer.GetText(2, 3), BufferRangeError);
  EXPECT_THROW(CMsgBuffer().GetByte(0), BufferRangeError);
  EXPECT_NO_THROW(buffer.GetU32(0));
  // Nothing was written by the refused setter.
  EXPECT_EQ(buffer.Vector(), std::vector<std::uint8_t>(4, 0));
  // The error is an invalid-argument exception.
  EXPECT_THROW(buffer.GetByte(9), std::invalid_argument);
}

TEST(CMsgBuffer, FillAssignAppendResize) {
  CMsgBuffer buffer(3);
  buffer.Fill(0x7E);
  EXPECT_EQ(buffer.Vector(), (std::vector<std::uint8_t>{0x7E, 0x7E, 0x7E}));
  const std::uint8_t bytes[] = {1, 2};
  buffer.Assign(bytes, 2);
  EXPECT_EQ(buffer.Vector(), (std::vector<std::uint8_t>{1, 2}));
  buffer.Append(CMsgBuffer{3});
  // Appending the buffer to itself must copy its 3 bytes as they were before the append, giving 6
  // bytes.
  buffer.Append(buffer);  // appending itself doubles the bytes
  EXPECT_EQ(buffer.Vector(), (std::vector<std::uint8_t>{1, 2, 3, 1, 2, 3}));
  buffer.Resize(8);
  // Growing from 6 to 8 bytes zero-fills positions 6 and 7.
  EXPECT_EQ(buffer.GetU16(6), 0);  // new bytes are zero
  buffer.Assign(nullptr, 0);
  EXPECT_TRUE(buffer.Empty());
  // A null pointer is accepted only with a count of zero, and that empties the buffer.
  EXPECT_THROW(buffer.Assign(nullptr, 3), BufferRangeError);
}

TEST(CMsgBuffer, TextFields) {
  CMsgBuffer buffer(8);
  buffer.SetText(2, "abc", 6);
  // The 6-byte field holding "abc" reads back as "abc", with nothing after the text; a width of 2
  // cuts the result to "ab".
  EXPECT_EQ(buffer.GetText(2, 6), "abc");
  EXPECT_EQ(buffer.GetText(2, 2), "ab");
  EXPECT_THROW(buffer.SetText(2, "abcde", 6), BufferRangeError);
  // A 9-byte field at position 2 would end at 11, past the 8-byte buffer.
  EXPECT_THROW(buffer.SetText(2, "a", 9), BufferRangeError);
}

}  // namespace
