// The streamed image writers against the whole-image ones: the same image
// handed over in pieces of rows gives the same file, byte for byte, whether
// the rows come in one piece or many, and whatever height was expected.

#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <numeric>
#include <string>
#include <vector>

#include "scanner/BmpStreamWriter.h"
#include "scanner/ImageFiles.h"
#include "scanner/TiffStreamWriter.h"
#include "support/TempDir.h"

namespace {

// Reads the whole file as bytes; a path that cannot be opened gives no bytes, so later size and
// content checks fail instead of throwing.
std::vector<std::uint8_t> ReadBytes(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// Counts entries of any kind, folders included, which is how the tests see that no temporary or
// half-written file stayed behind.
std::size_t FilesIn(const std::filesystem::path& folder) {
  return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(folder), {}));
}

// Bytes that differ from row to row and column to column.
std::vector<std::uint8_t> Pattern(std::size_t bytes, unsigned seed) {
  std::vector<std::uint8_t> data(bytes);
  // The +1 keeps seed 0 from starting the generator at zero; different seeds give different byte
  // sequences for the two writer suites.
  std::uint32_t state = seed * 2654435761u + 1;
  for (auto& byte : data) {
    state = state * 1103515245u + 12345u;
    // Takes bits from 16 upward, since the lowest bits of this kind of linear step repeat with a
    // very short period.
    byte = static_cast<std::uint8_t>(state >> 16);
  }
  return data;
}

// The rows of `pieces` handed to `add` in that many pieces, in order.
template <typename Add>
void InPieces(const std::vector<int>& pieces, Add add) {
  // first is the running row index: pieces {3, 5, 2} give add(0, 3), add(3, 5), add(8, 2); an
  // empty list gives no calls at all.
  int first = 0;
  for (const int rows : pieces) {
    add(first, rows);
    first += rows;
  }
}

struct StreamCase {
  const char* name;
  // 1, 8 or 24 for the BMP cases; 8, 16, 24 or 48 for the TIFF ones.
  int bitsPerPixel;
  int width;
  std::vector<int> pieces;  // rows per call; their sum is the height
  int expectedHeight;       // what the BMP writer is told to expect
};

// A test name from the case's description.
std::string CaseName(const ::testing::TestParamInfo<StreamCase>& param) {
  std::string name = param.param.name;
  for (char& c : name) {
    // Test names may hold only letters, digits and underscores, so "gray odd width one piece"
    // becomes "gray_odd_width_one_piece".
    if (std::isalnum(static_cast<unsigned char>(c)) == 0) {
      c = '_';
    }
  }
  return name;
}

int Height(const StreamCase& c) {
  // Zero for the "no rows" case.
  return std::accumulate(c.pieces.begin(), c.pieces.end(), 0);
}

// The wide case is several of the writers' 1 MiB pieces, so the rows go to
// the file, and move within it, in more than one piece.
const StreamCase kBmpCases[] = {
    {"gray odd width one piece", 8, 13, {9}, 9},
    {"gray odd width row by row", 8, 13, {1, 1, 1, 1, 1, 1, 1, 1, 1}, 9},
    {"gray fewer rows than expected", 8, 7, {3, 5, 2}, 40},
    {"gray more rows than expected", 8, 7, {3, 5, 2, 11}, 4},
    {"gray nothing expected", 8, 5, {4, 1, 6}, 0},
    {"bits odd width", 1, 19, {2, 3, 1}, 6},
    {"bits more than expected", 1, 9, {5, 7}, 3},
    {"colour odd width", 24, 11, {3, 4, 5}, 12},
    {"colour fewer than expected", 24, 3, {1, 2}, 7},
    {"colour wide, many pieces, fewer than expected", 24, 3001, {150, 40, 190}, 450},
    {"colour wide, many pieces, more than expected", 24, 3001, {150, 40, 190}, 100},
    {"no rows", 8, 5, {}, 10},
};

class BmpStream : public ::testing::TestWithParam<StreamCase> {};

TEST_P(BmpStream, SameFileAsTheWholeImageWriter) {
  const StreamCase& c = GetParam();
  testsupport::TempDir folder;
  // Five spare bytes per row even at 24 bits (width 13 gives 44 bytes, 39 used), so both writers
  // must skip the slack rather than read rows as packed.
  const int stride = c.width * 3 + 5;
  // One spare row means the buffer is never empty, so image.data() points at real bytes even when
  // the height is 0.
  const std::vector<std::uint8_t> image = Pattern(static_cast<std::size_t>(stride) * (Height(c) + 1), 7);
  ASSERT_EQ(WriteBmpFile(folder / "whole.bmp", image.data(), c.width, Height(c), 300, c.bitsPerPixel, stride), 0);

  // The expected height differs from the true one in most cases (below, above, zero), yet the file
  // must equal the whole-image file made with the true height.
  BmpStreamWriter writer(folder / "streamed.bmp", c.width, 300, c.bitsPerPixel, c.expectedHeight);
  ASSERT_TRUE(writer.IsOpen());
  InPieces(c.pieces, [&](int first, int rows) {
    writer.AddRows(image.data() + static_cast<std::size_t>(first) * stride, rows, stride);
  });
  EXPECT_FALSE(std::filesystem::exists(folder / "streamed.bmp")) << "nothing under the name before Finish";
  // Rows counts every row added, including rows beyond the expected height.
  EXPECT_EQ(writer.Rows(), Height(c));
  ASSERT_TRUE(writer.Finish());

  const std::vector<std::uint8_t> whole = ReadBytes(folder / "whole.bmp");
  const std::vector<std::uint8_t> streamed = ReadBytes(folder / "streamed.bmp");
  // Sizes first, so a wrong length is reported as such before the full comparison.
  ASSERT_EQ(streamed.size(), whole.size());
  EXPECT_TRUE(streamed == whole);
  // Only whole.bmp and streamed.bmp: the streamed rows went through a temporary that Finish
  // renamed.
  EXPECT_EQ(FilesIn(folder.Path()), 2u) << "no temporary file left";
}

INSTANTIATE_TEST_SUITE_P(Cases, BmpStream, ::testing::ValuesIn(kBmpCases), CaseName);

const StreamCase kTiffCases[] = {
    {"gray 8 odd width", 8, 13, {4, 1, 6}, 0},
    {"gray 16 odd width", 16, 13, {1, 1, 1, 5}, 0},
    {"colour 24 odd width", 24, 7, {2, 2, 3}, 0},
    {"colour 48 odd width", 48, 7, {6, 1}, 0},
    {"colour 48 wide, many strips", 48, 2001, {50, 1, 99}, 0},
    {"no rows", 16, 5, {}, 0},
};

class TiffStream : public ::testing::TestWithParam<StreamCase> {};

TEST_P(TiffStream, SameFileAsTheWholeImageWriter) {
  const StreamCase& c = GetParam();
  testsupport::TempDir folder;
  // 24 and 48 bits are three samples per pixel, 8 and 16 one; in memory every sample is 16 bits
  // whatever the file depth.
  const int samples = c.width * (c.bitsPerPixel == 24 || c.bitsPerPixel == 48 ? 3 : 1);
  const int stride = samples * 2 + 6;
  // stride is in bytes, the buffer in 16-bit samples, hence stride / 2 per row, plus one spare
  // row.
  std::vector<std::uint16_t> image(static_cast<std::size_t>(stride / 2) * (Height(c) + 1));
  const std::vector<std::uint8_t> noise = Pattern(image.size() * 2, 3);
  for (std::size_t i = 0; i < image.size(); ++i) {
    // Two pattern bytes make one little-endian word masked to 12 bits, the range the 8-bit files
    // take their top eight bits from.
    image[i] = static_cast<std::uint16_t>((noise[2 * i] | noise[2 * i + 1] << 8) & 0x0FFF);
  }
  // The TIFF writer takes the stride before the resolution, unlike WriteBmpFile.
  ASSERT_EQ(WriteTiffFile(folder / "whole.tif", image.data(), c.width, Height(c), stride, 600, c.bitsPerPixel), 0);

  TiffStreamWriter writer(folder / "streamed.tif", c.width, 600, c.bitsPerPixel);
  ASSERT_TRUE(writer.IsOpen());
  InPieces(c.pieces, [&](int first, int rows) {
    // The pointer moves in samples (stride / 2 per row) while AddRows is still told the stride in
    // bytes.
    writer.AddRows(image.data() + static_cast<std::size_t>(first) * (stride / 2), rows, stride);
  });
  EXPECT_FALSE(std::filesystem::exists(folder / "streamed.tif"));
  ASSERT_TRUE(writer.Finish());
  EXPECT_TRUE(ReadBytes(folder / "streamed.tif") == ReadBytes(folder / "whole.tif"));
  EXPECT_EQ(FilesIn(folder.Path()), 2u);
}

INSTANTIATE_TEST_SUITE_P(Cases, TiffStream, ::testing::ValuesIn(kTiffCases), CaseName);

// Bytes for an 8-bit file are the samples' top eight bits: an 8-bit page
// goes in as it is.
TEST(TiffStream, EightBitRowsGiveTheFileOfTheirSamplesShiftedUp) {
  for (const int bitsPerPixel : {8, 24}) {
    SCOPED_TRACE(bitsPerPixel);
    testsupport::TempDir folder;
    const int width = 9;
    const int height = 5;
    const int samples = width * (bitsPerPixel == 24 ? 3 : 1);
    const int stride = samples + 3;
    const std::vector<std::uint8_t> bytes = Pattern(static_cast<std::size_t>(stride) * height, 11);
    std::vector<std::uint16_t> shifted(static_cast<std::size_t>(samples) * height);
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < samples; ++x) {
        // Each byte becomes the top of a 12-bit sample, so shifting it back down by four gives the
        // byte again.
        shifted[static_cast<std::size_t>(y * samples + x)] = static_cast<std::uint16_t>(bytes[y * stride + x] << 4);
      }
    }
    // The whole-image writer gets packed rows (samples * 2 bytes), while AddRows8 gets the 8-bit
    // rows with three spare bytes each.
    ASSERT_EQ(WriteTiffFile(folder / "whole.tif", shifted.data(), width, height, samples * 2, 300, bitsPerPixel), 0);
    TiffStreamWriter writer(folder / "streamed.tif", width, 300, bitsPerPixel);
    writer.AddRows8(bytes.data(), 2, stride);
    writer.AddRows8(bytes.data() + 2 * stride, 3, stride);
    ASSERT_TRUE(writer.Finish());
    EXPECT_TRUE(ReadBytes(folder / "streamed.tif") == ReadBytes(folder / "whole.tif"));
  }
}

TEST(ImageStreams, AWriterDroppedBeforeFinishLeavesNothing) {
  testsupport::TempDir folder;
  const std::vector<std::uint8_t> bytes(64, 9);
  {
    BmpStreamWriter bmp(folder / "a.bmp", 4, 300, 8, 2);
    bmp.AddRows(bytes.data(), 4, 4);
    TiffStreamWriter tiff(folder / "a.tif", 4, 300, 16);
    // Four samples of two bytes fill an 8-byte stride, so four rows use exactly the 64 bytes.
    tiff.AddRows(reinterpret_cast<const std::uint16_t*>(bytes.data()), 4, 8);
  }
  // Both writers go out of scope without Finish: neither the targets nor their temporaries remain.
  EXPECT_EQ(FilesIn(folder.Path()), 0u);
}

TEST(ImageStreams, AFileThatCannotBeMadeFailsAtFinishAndLeavesNothing) {
  testsupport::TempDir folder;
  const std::vector<std::uint8_t> bytes(64, 9);
  const std::filesystem::path missing = folder / "no such folder" / "x";
  BmpStreamWriter bmp(missing, 4, 300, 8);
  TiffStreamWriter tiff(missing, 4, 300, 16);
  EXPECT_FALSE(bmp.IsOpen());
  EXPECT_FALSE(tiff.IsOpen());
  // Rows handed to a writer that never opened are dropped without error; only Finish reports the
  // failure.
  bmp.AddRows(bytes.data(), 2, 4);
  tiff.AddRows(reinterpret_cast<const std::uint16_t*>(bytes.data()), 2, 8);
  EXPECT_FALSE(bmp.Finish());
  EXPECT_FALSE(tiff.Finish());

  // A folder under the target's name: the rename fails, the temporary goes.
  std::filesystem::create_directory(folder / "taken");
  BmpStreamWriter taken(folder / "taken", 4, 300, 8);
  taken.AddRows(bytes.data(), 2, 4);
  EXPECT_FALSE(taken.Finish());
  // Only the "taken" folder is left.
  EXPECT_EQ(FilesIn(folder.Path()), 1u);
}

TEST(ImageStreams, FormatsTheWholeImageWritersRefuse) {
  testsupport::TempDir folder;
  // 12 bits per pixel is no TIFF depth either writer takes, and a negative width is refused.
  EXPECT_FALSE(TiffStreamWriter(folder / "a.tif", 4, 300, 12).IsOpen());
  EXPECT_FALSE(TiffStreamWriter(folder / "b.tif", -1, 300, 16).IsOpen());
  EXPECT_FALSE(BmpStreamWriter(folder / "c.bmp", -1, 300, 8).IsOpen());
  // A refused writer makes no file, not even a temporary.
  EXPECT_EQ(FilesIn(folder.Path()), 0u);
  // A BMP depth without rows: an empty file, as the whole-image writer makes.
  BmpStreamWriter odd(folder / "odd.bmp", 4, 300, 16);
  const std::uint8_t pixel = 0;
  odd.AddRows(&pixel, 1, 1);
  ASSERT_TRUE(odd.Finish());
  EXPECT_EQ(std::filesystem::file_size(folder / "odd.bmp"), 0u);
}

}  // namespace
