/*
 * Tests CAddressData, which holds an address and a run of bytes: a record built without data holds
 * erased flash (all 0xFF), one built from data keeps its own copy, and a record filled by
 * ParseLine has no bytes until DecodeData runs. Table-driven cases check the free functions
 * GetOverlapLength, CopyOverlap and IsEqualData, calling each in both argument orders where the
 * result should not depend on it. The cases cover touching, empty and nested ranges and ranges at
 * the top of the 32-bit address space. Using an undecoded line record in any of these functions
 * throws std::logic_error.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/CMessage.h"
#include "srecord/CAddressData.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// The byte cast wraps, so Sequence(4, 0xFE) yields FE FF 00 01.
Bytes Sequence(std::size_t length, std::uint8_t first) {
  Bytes bytes(length);
  for (std::size_t index = 0; index < length; ++index) {
    bytes[index] = static_cast<std::uint8_t>(first + index);
  }
  return bytes;
}

// Copying into a vector lets records be compared with EXPECT_EQ and printed on failure.
Bytes BytesOf(const CAddressData& record) {
  return Bytes(record.GetData().begin(), record.GetData().end());
}

TEST(AddressData, WithoutDataHoldsErasedFlash) {
  // A null data pointer with a length gives a record of that many 0xFF bytes that is not decoded,
  // with no text and check byte 0.
  const CAddressData record(0x10070000, nullptr, 0x10000);
  EXPECT_EQ(record.GetAddress(), 0x10070000u);
  EXPECT_EQ(record.GetLength(), 0x10000u);
  EXPECT_EQ(BytesOf(record), Bytes(0x10000, 0xFF));
  EXPECT_FALSE(record.IsDecoded());
  EXPECT_EQ(record.GetDataTextLength(), 0);
  EXPECT_TRUE(record.GetDataText().empty());
  EXPECT_EQ(record.GetCheckByte(), 0);
}

TEST(AddressData, WithDataCopiesItAndIsDecodedUnlessEmpty) {
  Bytes source = Sequence(8, 0x40);
  const CAddressData record(0x2000, source.data(), 8);
  // The source is changed after construction, so matching the old bytes proves the record copied
  // them.
  source[0] = 0;
  EXPECT_EQ(BytesOf(record), Sequence(8, 0x40)) << "the record keeps its own copy";
  EXPECT_TRUE(record.IsDecoded());

  const CAddressData fromSpan(0x2000, std::span<const std::uint8_t>(source));
  EXPECT_EQ(BytesOf(fromSpan), source);

  // Zero length with non-null data gives an empty record that counts as not decoded.
  const CAddressData empty(0x2000, source.data(), 0);
  EXPECT_EQ(empty.GetLength(), 0u);
  EXPECT_FALSE(empty.IsDecoded());
}

TEST(AddressData, CopyTakesAddressAndBytesButNothingOfTheLine) {
  CAddressData parsed(false);
  parsed.ParseLine("S1130000285F245F2212226A000424290008237C2A", 3);
  parsed.DecodeData();
  // The copy takes the address, the bytes and the decoded state, but its check byte and data text
  // start empty.
  const CAddressData copy(parsed);
  EXPECT_EQ(copy.GetAddress(), parsed.GetAddress());
  EXPECT_EQ(BytesOf(copy), BytesOf(parsed));
  EXPECT_TRUE(copy.IsDecoded());
  EXPECT_EQ(copy.GetCheckByte(), 0);
  EXPECT_TRUE(copy.GetDataText().empty());

  const CAddressData copyOfNothing{CAddressData(false)};
  EXPECT_FALSE(copyOfNothing.IsDecoded());
}

TEST(AddressData, IsAMessageOfKindSix) {
  // Storing it in a MessagePtr shows CAddressData converts to the message base pointer.
  const MessagePtr message = std::make_unique<CAddressData>(0x10000000, nullptr, 4);
  EXPECT_EQ(message->GetKind(), kMessageAddressData);
  EXPECT_EQ(message->GetKind(), 6);
}

TEST(AddressData, OffsetOfAnAddress) {
  const CAddressData record(0x10020000, nullptr, 0x100);
  // The offset is the address minus the record's start: 0x100200FF - 0x10020000 = 0xFF.
  EXPECT_EQ(record.GetOffsetOf(0x10020000), 0u);
  EXPECT_EQ(record.GetOffsetOf(0x100200FF), 0xFFu);
}

// ---------------------------------------------------------------------------

struct Range {
  std::uint32_t address;
  std::uint32_t length;
};

struct OverlapCase {
  const char* name;
  Range a;
  Range b;
  std::uint32_t expected;
};

class AddressDataOverlap : public ::testing::TestWithParam<OverlapCase> {};

// Checking both argument orders requires the overlap length to be symmetric.
TEST_P(AddressDataOverlap, LengthIsTheSameBothWays) {
  const auto& param = GetParam();
  const CAddressData a(param.a.address, nullptr, param.a.length);
  const CAddressData b(param.b.address, nullptr, param.b.length);
  EXPECT_EQ(GetOverlapLength(a, b), param.expected);
  EXPECT_EQ(GetOverlapLength(b, a), param.expected);
}

// Ends are exclusive. Partial: a covers 0x1000 to 0x1FFF and b 0x1800 to 0x27FF, sharing 0x1800 to
// 0x1FFF, which is 0x800 bytes. Touching: a ends at 0x2000 where b starts, so 0.
// LastBytesOfAddressSpace: a ends at 0xFFFFFFF0 and wholly contains b's 0x10 bytes starting at
// 0xFFFFFF80.
INSTANTIATE_TEST_SUITE_P(Table, AddressDataOverlap,
                         ::testing::Values(OverlapCase{"Partial", {0x1000, 0x1000}, {0x1800, 0x1000}, 0x800},
                                           OverlapCase{"Touching", {0x1000, 0x1000}, {0x2000, 0x1000}, 0},
                                           OverlapCase{"Apart", {0x1000, 0x10}, {0x3000, 0x10}, 0},
                                           OverlapCase{"Inside", {0x10000000, 0x10000}, {0x1000FFF0, 0x10}, 0x10},
                                           OverlapCase{"Same", {0x10020000, 0x10000}, {0x10020000, 0x10000}, 0x10000},
                                           OverlapCase{"OneByteAcross", {0x1001FFFF, 2}, {0x10020000, 0x10000}, 1},
                                           OverlapCase{"EmptyInside", {0x1000, 0x1000}, {0x1800, 0}, 0},
                                           OverlapCase{
                                               "LastBytesOfAddressSpace", {0xFFFFFF00, 0xF0}, {0xFFFFFF80, 0x10}, 0x10},
                                           // An end past 0xFFFFFFFF wraps, as 32-bit addresses do,
                                           // so such a range overlaps nothing.
                                           OverlapCase{"EndWraps", {0xFFFFFF00, 0x100}, {0xFFFFFF80, 0x10}, 0}),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

// ---------------------------------------------------------------------------
// Copying a source range into a block, as the firmware load cuts a file
// into flash blocks: every destination byte must hold the source byte at
// the same address, or stay 0xFF where the source has none.

struct CopyCase {
  const char* name;
  Range source;
  std::uint32_t copied;
};

class AddressDataCopy : public ::testing::TestWithParam<CopyCase> {};

// The block covers 0x10010000 to 0x100100FF.
constexpr Range kBlock{0x10010000, 0x100};

TEST_P(AddressDataCopy, PlacesEachByteAtItsAddress) {
  const auto& param = GetParam();
  CAddressData block(kBlock.address, nullptr, kBlock.length);
  // Counting up from 0x01 ties each source byte to its index, so a byte copied to the wrong offset
  // shows up in the check below.
  const Bytes sourceBytes = Sequence(param.source.length, 0x01);
  const CAddressData source(param.source.address, sourceBytes.data(), param.source.length);

  EXPECT_EQ(CopyOverlap(block, source), param.copied);

  for (std::uint32_t offset = 0; offset < kBlock.length; ++offset) {
    // The addresses are 64-bit so the covered test itself cannot wrap at the top of the 32-bit
    // range.
    const std::uint64_t address = std::uint64_t{kBlock.address} + offset;
    const bool covered =
        address >= param.source.address && address < std::uint64_t{param.source.address} + param.source.length;
    // A covered byte must equal the source byte at the same address, found as address minus source
    // start.
    const std::uint8_t expected = covered ? sourceBytes[address - param.source.address] : 0xFF;
    ASSERT_EQ(block.GetData()[offset], expected) << "at offset " << offset;
  }
  EXPECT_EQ(BytesOf(source), sourceBytes) << "the source stays as it was";
}

// AcrossStart: the source spans 0x1000FFF8 to 0x10010007, so its last 8 bytes land at block
// offsets 0 to 7. CoversBlock: the source runs from 0x1000FF00 to 0x10010200 and fills all 0x100
// block bytes.
INSTANTIATE_TEST_SUITE_P(
    Table, AddressDataCopy,
    ::testing::Values(CopyCase{"Inside", {0x10010010, 0x20}, 0x20}, CopyCase{"AcrossStart", {0x1000FFF8, 0x10}, 8},
                      CopyCase{"AcrossEnd", {0x100100F8, 0x10}, 8}, CopyCase{"CoversBlock", {0x1000FF00, 0x300}, 0x100},
                      CopyCase{"EndsAtStart", {0x1000FF00, 0x100}, 0}, CopyCase{"StartsAtEnd", {0x10010100, 0x10}, 0},
                      CopyCase{"FarAway", {0x40000000, 0x10}, 0}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

// The source starts at 0xFFFFFFF8 and its 0x20 bytes would end past 0xFFFFFFFF. As in EndWraps it
// overlaps nothing, so no byte is copied and the block stays 0xFF.
TEST(AddressDataCopy, NeverWritesPastTheDestinationAtTheTopOfTheAddressSpace) {
  CAddressData top(0xFFFFFFF0, nullptr, 0x10);
  const Bytes sourceBytes = Sequence(0x20, 0x01);
  const CAddressData wrapping(0xFFFFFFF8, sourceBytes.data(), 0x20);
  EXPECT_EQ(CopyOverlap(top, wrapping), 0u);
  EXPECT_EQ(BytesOf(top), Bytes(0x10, 0xFF));
}

// ---------------------------------------------------------------------------

struct EqualCase {
  const char* name;
  Bytes a;
  Bytes b;
  bool equal;
};

class AddressDataEqual : public ::testing::TestWithParam<EqualCase> {};

// The records lie at different addresses, so only the bytes are compared, over the shorter length.
// {1, 2} therefore matches {1, 2, 9, 9}, and an empty record matches anything.
TEST_P(AddressDataEqual, ComparesTheCommonLength) {
  const auto& param = GetParam();
  const CAddressData a(0x10000000, param.a.data(), static_cast<std::uint32_t>(param.a.size()));
  const CAddressData b(0x20000000, param.b.data(), static_cast<std::uint32_t>(param.b.size()));
  EXPECT_EQ(IsEqualData(a, b), param.equal);
  EXPECT_EQ(IsEqualData(b, a), param.equal);
}

INSTANTIATE_TEST_SUITE_P(Table, AddressDataEqual,
                         ::testing::Values(EqualCase{"Same", {1, 2, 3}, {1, 2, 3}, true},
                                           EqualCase{"LastDiffers", {1, 2, 3}, {1, 2, 4}, false},
                                           EqualCase{"FirstDiffers", {0, 2, 3}, {1, 2, 3}, false},
                                           EqualCase{"LongerWithSamePrefix", {1, 2}, {1, 2, 9, 9}, true},
                                           EqualCase{"DiffersInsideShorter", {1, 7}, {1, 2, 9, 9}, false},
                                           EqualCase{"OneEmpty", {}, {5}, true}),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

// A record of a file line has no bytes until it is decoded; using it before
// would silently place nothing, so it is refused.
TEST(AddressData, RecordOfALineIsRefusedUntilDecoded) {
  // Before DecodeData the line record refuses overlap, copy and compare alike by throwing.
  CAddressData line(false);
  line.ParseLine("S1130000285F245F2212226A000424290008237C2A", 1);
  CAddressData block(0, nullptr, 0x100);
  EXPECT_THROW(GetOverlapLength(block, line), std::logic_error);
  EXPECT_THROW(CopyOverlap(block, line), std::logic_error);
  EXPECT_THROW(IsEqualData(line, block), std::logic_error);

  line.DecodeData();
  // Once decoded, the line's 16 bytes fill block offsets 0 to 15, and offset 16 keeps its erased
  // 0xFF.
  EXPECT_EQ(CopyOverlap(block, line), 16u);
  EXPECT_EQ(block.GetData()[0], 0x28);
  EXPECT_EQ(block.GetData()[15], 0x7C);
  EXPECT_EQ(block.GetData()[16], 0xFF);
}

}  // namespace
