// The two correction data files built from measured entries: their header,
// the block headers, the ratio against the reference and its limits.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "adjust/DokotaiData.h"
#include "adjust/GaussianSmooth.h"
#include "link/CCmdError.h"
#include "platform/SettingsStore.h"
#include "support/TempDir.h"

namespace {

// Reads four bytes little-endian, starting from the highest byte and shifting each one in: the
// bytes 78 56 34 12 give 0x12345678. bytes.at throws std::out_of_range when the read runs past the
// end.
std::uint32_t U32(const std::string& bytes, std::size_t at) {
  std::uint32_t value = 0;
  for (int i = 3; i >= 0; --i) {
    value = (value << 8) | static_cast<std::uint8_t>(bytes.at(at + static_cast<std::size_t>(i)));
  }
  return value;
}

// Reads two bytes little-endian, with the low byte first.
std::uint16_t U16(const std::string& bytes, std::size_t at) {
  return static_cast<std::uint16_t>(static_cast<std::uint8_t>(bytes.at(at)) |
                                    (static_cast<std::uint8_t>(bytes.at(at + 1)) << 8));
}

// One gray entry of `width` pixels per side whose sheet and reference
// values are given front half then back half.
LCAEntry GrayEntry(std::uint32_t width, int resolution, const std::vector<std::uint32_t>& values) {
  LCAEntry entry;
  entry.header.planes = 1;
  entry.header.width = width;
  entry.header.bytesPerPlane = width * 2;
  // dataBytes counts every value of the entry, covering both sides and all planes, at 2 bytes
  // each.
  entry.header.dataBytes = static_cast<std::uint32_t>(values.size() * 2);
  entry.header.resolution = static_cast<std::uint16_t>(resolution);
  entry.header.emphasis = 1;
  // The values are copied unchanged; the front half comes first and the back half second.
  entry.values.SetSize(values.size());
  for (std::size_t i = 0; i < values.size(); ++i) {
    entry.values[i] = values[i];
  }
  return entry;
}

struct Block {
  tagLCAINFOHEADER header;
  std::vector<std::uint16_t> values;
};

// Skips the file header, then repeatedly parses a fixed-layout block header at the offsets below
// followed by dataBytes / 2 16-bit values, until the end of the file; a truncated file throws
// std::out_of_range through at.
std::vector<Block> ReadBlocks(const std::string& file) {
  std::vector<Block> blocks;
  std::size_t at = kDokotaiFileHeaderSize;
  while (at < file.size()) {
    Block block;
    tagLCAINFOHEADER& h = block.header;
    h.headerSize = U16(file, at);
    h.side = U16(file, at + 2);
    h.planes = U16(file, at + 4);
    h.bitsPerValue = U16(file, at + 6);
    h.scale = U32(file, at + 8);
    h.width = U32(file, at + 12);
    h.bytesPerPlane = U32(file, at + 16);
    h.dataBytes = U32(file, at + 20);
    h.resolution = U16(file, at + 24);
    h.one = U16(file, at + 26);
    h.smoothed = U32(file, at + 28);
    h.dropOut = static_cast<std::uint8_t>(file.at(at + 32));
    h.emphasis = static_cast<std::uint8_t>(file.at(at + 33));
    at += tagLCAINFOHEADER::kSize;
    for (std::size_t i = 0; i < h.dataBytes / 2; ++i) {
      block.values.push_back(U16(file, at + 2 * i));
    }
    // The cursor advances by the block's own dataBytes, so each block's length comes from its
    // header and not from its width.
    at += h.dataBytes;
    blocks.push_back(block);
  }
  return blocks;
}

TEST(DokotaiFiles, HeadersAndBlocksOfBothFiles) {
  // Sheet / reference: a zero reference keeps sheet x 4096; a ratio above
  // 65535 is stored as 65535.
  const std::vector<std::uint32_t> sheet = {100, 200, 300, 400, 50, 60, 70, 80};
  const std::vector<std::uint32_t> reference = {100, 0, 600, 4, 100, 120, 140, 160};
  const CLCAInfoHeaderList sheets = {GrayEntry(4, 300, sheet), GrayEntry(4, 600, sheet)};
  const CLCAInfoHeaderList references = {GrayEntry(4, 300, reference), GrayEntry(4, 600, reference)};

  // Two entries, each split into a front block and a back block, give 4 blocks; the file header
  // holds the passed value, then 0, then the block count.
  const DokotaiFileImages images = BuildDokotaiFiles(sheets, references, 0x12345678, 11);
  EXPECT_EQ(images.blocks, 4);
  for (const std::string* file : {&images.smoothed, &images.raw}) {
    EXPECT_EQ(U32(*file, 0), 0x12345678u);
    EXPECT_EQ(U32(*file, 4), 0u);
    EXPECT_EQ(U32(*file, 8), 4u);
    // The size is 12 header bytes + 4 blocks x (34 header bytes + 4 values x 2 bytes) = 12 + 4 x
    // 42 = 180.
    EXPECT_EQ(file->size(), 12u + 4 * (34 + 4 * 2));
  }

  const std::vector<Block> raw = ReadBlocks(images.raw);
  const std::vector<Block> smoothed = ReadBlocks(images.smoothed);
  ASSERT_EQ(raw.size(), 4u);
  ASSERT_EQ(smoothed.size(), 4u);
  for (std::size_t b = 0; b < 4; ++b) {
    for (const Block* block : {&raw[b], &smoothed[b]}) {
      const tagLCAINFOHEADER& h = block->header;
      EXPECT_EQ(h.headerSize, 34);
      EXPECT_EQ(h.side, b % 2) << "front, then back";
      EXPECT_EQ(h.planes, 1);
      EXPECT_EQ(h.bitsPerValue, 16);
      EXPECT_EQ(h.scale, kDokotaiScale);
      EXPECT_EQ(h.width, 4u);
      EXPECT_EQ(h.bytesPerPlane, 8u);
      EXPECT_EQ(h.dataBytes, 8u);
      // Blocks 0 and 1 come from the 300 dpi entry and blocks 2 and 3 from the 600 dpi entry, each
      // as front then back.
      EXPECT_EQ(h.resolution, b < 2 ? 300 : 600);
      EXPECT_EQ(h.one, 1);
      EXPECT_EQ(h.dropOut, 0);
      EXPECT_EQ(h.emphasis, 1);
    }
    EXPECT_EQ(raw[b].header.smoothed, 0u);
    EXPECT_EQ(smoothed[b].header.smoothed, 1u);
  }
  // Ratios: 4096, 200 x 4096 (zero reference), 2048, 409600 -> 65535; the
  // back half 2048 each, its order restored.
  EXPECT_EQ(raw[0].values, (std::vector<std::uint16_t>{4096, 65535, 2048, 65535}));
  EXPECT_EQ(raw[1].values, (std::vector<std::uint16_t>{2048, 2048, 2048, 2048}));
  EXPECT_EQ(raw[2].values, raw[0].values);

  // The smoothed block is the smoothing of the 32-bit ratios, capped when
  // written.
  const auto expectFront = GaussianSmoothDirect({4096, 819200, 2048, 409600}, 300, true, 11);
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(smoothed[0].values[i], std::min<std::uint32_t>(expectFront[i], 65535)) << i;
  }
  // A constant line of 2048 stays 2048 after smoothing.
  EXPECT_EQ(smoothed[1].values, (std::vector<std::uint16_t>{2048, 2048, 2048, 2048}));
}

TEST(DokotaiFiles, ColourEntriesSplitEveryPlaneIntoFrontAndBack) {
  // Three planes of 2 + 2 values; the reference 1 everywhere makes the
  // ratio value x 4096.
  LCAEntry sheet = GrayEntry(2, 300, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
  // With 3 planes, the 12 values form three runs of 4, each holding 2 front values and then 2 back
  // values.
  sheet.header.planes = 3;
  LCAEntry reference = GrayEntry(2, 300, std::vector<std::uint32_t>(12, 1));
  reference.header.planes = 3;
  const DokotaiFileImages images = BuildDokotaiFiles({sheet}, {reference}, 1, 11);
  const std::vector<Block> raw = ReadBlocks(images.raw);
  ASSERT_EQ(raw.size(), 2u);
  // Multiplies in 16 bits; the largest value, 12 x 4096 = 49152, still fits.
  const auto x = [](std::uint16_t v) { return static_cast<std::uint16_t>(v * 4096); };
  EXPECT_EQ(raw[0].values, (std::vector<std::uint16_t>{x(1), x(2), x(5), x(6), x(9), x(10)}));
  // Within each plane the back values come out reversed: plane 0's back pair 3, 4 is written as 4,
  // 3.
  EXPECT_EQ(raw[1].values, (std::vector<std::uint16_t>{x(4), x(3), x(8), x(7), x(12), x(11)}));
  // 3 planes x 2 values x 2 bytes = 12 bytes in each side's block.
  EXPECT_EQ(raw[0].header.dataBytes, 12u);
}

TEST(DokotaiFiles, AFilterWidthWithoutKernelIsRefused) {
  // The settings store is pointed at a temporary profile and reset at the end, so other tests do
  // not read the widths written here.
  testsupport::TempDir profile;
  platform::SettingsStore::Instance().SetDirectory(profile.Path());
  struct Case {
    int width;
    bool accepted;
  };
  // CheckDokotaiFilterWidth reads the entry from the "General" section and returns it when
  // accepted, otherwise throws CCmdError; here 11 and 99 pass while 100, 0 and -5 are refused.
  for (const Case& c : {Case{11, true}, Case{99, true}, Case{100, false}, Case{0, false}, Case{-5, false}}) {
    platform::SettingsStore::Instance().WriteInt("General", kDokotaiFilterWidthEntry, c.width);
    if (c.accepted) {
      EXPECT_EQ(CheckDokotaiFilterWidth(), c.width);
    } else {
      EXPECT_THROW(CheckDokotaiFilterWidth(), CCmdError) << c.width;
    }
  }
  platform::SettingsStore::Instance().SetDirectory({});
}

}  // namespace
