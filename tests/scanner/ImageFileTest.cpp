/*
 * Checks WriteBmpFile and WriteTiffFile byte by byte. For BMP it covers the header fields, the
 * palettes, bottom-up rows padded to four bytes and inverted 1-bit rows. For TIFF it covers the
 * little-endian header, the 12-entry directory, resolution rationals at 160, per-sample bits at
 * 224 and pixel data from 256. Both writers return 0 on success and -1 on failure, and a failed
 * rename of the temporary onto the target removes the temporary again. The parameterised suite
 * runs libtiff's tiffinfo and tiffdump through a shell, so those tools must be on the path.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "scanner/ImageFiles.h"
#include "support/TempDir.h"

namespace {

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream stream(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << stream.rdbuf();
  return bytes.str();
}

std::uint32_t U16(const std::string& bytes, std::size_t at) {
  // Each char is cast to uint8_t first; where char is signed, a byte of 0x80 or more would
  // otherwise sign-extend into the upper bits.
  return static_cast<std::uint8_t>(bytes.at(at)) | static_cast<std::uint8_t>(bytes.at(at + 1)) << 8;
}

std::uint32_t U32(const std::string& bytes, std::size_t at) {
  return U16(bytes, at) | U16(bytes, at + 2) << 16;
}

std::uint8_t Byte(const std::string& bytes, std::size_t at) {
  return static_cast<std::uint8_t>(bytes.at(at));
}

// Runs a command and returns what it printed (stdout and stderr).
std::string RunCommand(const std::string& command) {
  std::string output;
  // Merging stderr lets the checks find libtiff's error and warning lines, which it writes there.
  std::FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
  if (pipe == nullptr) {
    // A shell that cannot start gives empty output, so every expected-text check then fails.
    return output;
  }
  char buffer[4096];
  std::size_t read = 0;
  while ((read = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) {
    output.append(buffer, read);
  }
  ::pclose(pipe);
  return output;
}

std::size_t FilesIn(const std::filesystem::path& folder) {
  std::size_t count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder)) {
    ++count;
  }
  return count;
}

// --- BMP ---

TEST(BmpFile, GrayHeaderRowsAndPalette) {
  testsupport::TempDir folder;
  // 5 x 3 gray, rows 6 bytes apart in the source.
  const std::vector<std::uint8_t> pixels{10, 11, 12, 13, 14, 0,  //
                                         20, 21, 22, 23, 24, 0,  //
                                         30, 31, 32, 33, 34, 0};
  // Stride 6 with width 5, so the zero in each source row is never copied.
  ASSERT_EQ(WriteBmpFile(folder / "gray.bmp", pixels.data(), 5, 3, 200, 8, 6), 0);
  const std::string file = ReadFile(folder / "gray.bmp");
  // 1078 is 14 file-header bytes + 40 info-header bytes + 256 palette entries of 4; each row of 5
  // pixels is padded to 8.
  ASSERT_EQ(file.size(), 1078u + 8u * 3u) << "rows of width 5 take 8 bytes";
  EXPECT_EQ(file.substr(0, 2), "BM");
  EXPECT_EQ(U32(file, 2), file.size());
  EXPECT_EQ(U32(file, 10), 1078u);
  EXPECT_EQ(U32(file, 14), 40u);
  EXPECT_EQ(U32(file, 18), 5u);
  EXPECT_EQ(U32(file, 22), 3u);
  EXPECT_EQ(U16(file, 26), 1u);
  EXPECT_EQ(U16(file, 28), 8u);
  EXPECT_EQ(U32(file, 30), 0u);
  // 200 dots per inch / 0.0254 metres per inch is about 7874.
  EXPECT_EQ(U32(file, 38), 7874u) << "200 dpi in pixels per metre";
  EXPECT_EQ(U32(file, 42), 7874u);
  EXPECT_EQ(U32(file, 46), 256u);
  // Entries are blue, green, red and one zero byte, entry i having i in each, so entry 200 is 0xC8
  // three times.
  EXPECT_EQ(U32(file, 54 + 4 * 200), 0x00C8C8C8u) << "gray palette entry 200";
  // Bottom-up: the last source row comes first.
  EXPECT_EQ(Byte(file, 1078), 30);
  EXPECT_EQ(Byte(file, 1078 + 4), 34);
  // The first source row lands last, at 1078 + 2 * 8.
  EXPECT_EQ(Byte(file, 1078 + 2 * 8), 10);
}

TEST(BmpFile, OneBitRowsAreInvertedAgainstABlackWhitePalette) {
  testsupport::TempDir folder;
  // Nine one-bit pixels need two bytes per source row (stride 2); the file pads each row to 4.
  const std::vector<std::uint8_t> bits{0xF0, 0x80, 0x0F, 0x00};  // 9 pixels wide, 2 rows
  ASSERT_EQ(WriteBmpFile(folder / "bits.bmp", bits.data(), 9, 2, 300, 1, 2), 0);
  const std::string file = ReadFile(folder / "bits.bmp");
  // 62 is 54 header bytes plus two palette entries.
  ASSERT_EQ(file.size(), 62u + 2u * 4u);
  EXPECT_EQ(U32(file, 10), 62u);
  EXPECT_EQ(U32(file, 46), 2u);
  EXPECT_EQ(U32(file, 54), 0x00000000u) << "entry 0 black";
  EXPECT_EQ(U32(file, 58), 0x00FFFFFFu) << "entry 1 white";
  EXPECT_EQ(U32(file, 38), 11811u);
  // The last source row 0x0F 0x00 inverts to 0xF0 0xFF, and the first row 0xF0 0x80 inverts to
  // 0x0F 0x7F at offset 66; palette entry 0 is black, so a set source bit shows black.
  EXPECT_EQ(Byte(file, 62), 0xF0) << "last row first, inverted";
  EXPECT_EQ(Byte(file, 63), 0xFF);
  EXPECT_EQ(Byte(file, 66), 0x0F);
  EXPECT_EQ(Byte(file, 67), 0x7F);
}

TEST(BmpFile, ColourRowsKeepTheCallersTriplets) {
  testsupport::TempDir folder;
  const std::vector<std::uint8_t> pixels{1, 2, 3, 4, 5, 6, 7, 8, 9};  // 3 x 1
  ASSERT_EQ(WriteBmpFile(folder / "colour.bmp", pixels.data(), 3, 1, 600, 24, 9), 0);
  const std::string file = ReadFile(folder / "colour.bmp");
  // Nine bytes padded to 12.
  ASSERT_EQ(file.size(), 54u + 12u);
  EXPECT_EQ(U32(file, 10), 54u);
  EXPECT_EQ(U32(file, 46), 0u);
  // The triplets are copied in the caller's byte order, not swapped.
  EXPECT_EQ(file.substr(54, 9), std::string("\1\2\3\4\5\6\7\10\11"));
}

TEST(BmpFile, OtherDepthsCreateAnEmptyFile) {
  testsupport::TempDir folder;
  const std::uint8_t pixel = 0;
  // An unknown BMP depth still succeeds, with an empty file.
  EXPECT_EQ(WriteBmpFile(folder / "odd.bmp", &pixel, 1, 1, 600, 16, 2), 0);
  EXPECT_EQ(std::filesystem::file_size(folder / "odd.bmp"), 0u);
}

TEST(ImageFiles, FileThatCannotBeCreatedGivesMinusOneAndLeavesNothing) {
  testsupport::TempDir folder;
  const std::filesystem::path missing = folder / "no such folder" / "x";
  const std::uint16_t samples[4] = {};
  // Both writers fail before any file, temporary or target, appears.
  EXPECT_EQ(WriteBmpFile(missing, reinterpret_cast<const std::uint8_t*>(samples), 2, 1, 600, 8, 2), -1);
  EXPECT_EQ(WriteTiffFile(missing, samples, 2, 1, 4, 600, 16), -1);
  EXPECT_EQ(FilesIn(folder.Path()), 0u);

  // A target that is a folder: the temporary file is written, the rename
  // fails, and the temporary goes again.
  std::filesystem::create_directory(folder / "taken.tif");
  EXPECT_EQ(WriteTiffFile(folder / "taken.tif", samples, 2, 1, 4, 600, 16), -1);
  EXPECT_EQ(WriteBmpFile(folder / "taken.tif", reinterpret_cast<const std::uint8_t*>(samples), 2, 1, 600, 8, 2), -1);
  // Only the folder "taken.tif" remains.
  EXPECT_EQ(FilesIn(folder.Path()), 1u);
}

TEST(ImageFiles, RewritingReplacesTheWholeFile) {
  testsupport::TempDir folder;
  const std::vector<std::uint8_t> big(100 * 100, 1);
  ASSERT_EQ(WriteBmpFile(folder / "x.bmp", big.data(), 100, 100, 600, 8, 100), 0);
  // The second, smaller write must truncate: 1078 + 4 bytes, nothing left of the 100 x 100 image.
  ASSERT_EQ(WriteBmpFile(folder / "x.bmp", big.data(), 4, 1, 600, 8, 4), 0);
  EXPECT_EQ(std::filesystem::file_size(folder / "x.bmp"), 1078u + 4u);
}

// --- TIFF ---

TEST(TiffFile, HeaderLayoutOfAGrayFile) {
  testsupport::TempDir folder;
  const std::vector<std::uint16_t> samples{0x0FFF, 0x0010, 0x0123, 0x0000};  // 2 x 2
  ASSERT_EQ(WriteTiffFile(folder / "gray8.tif", samples.data(), 2, 2, 4, 600, 8), 0);
  const std::string file = ReadFile(folder / "gray8.tif");
  // A 2 x 2 image at 8 bits is 4 data bytes after the fixed 256-byte header.
  ASSERT_EQ(file.size(), 256u + 4u);
  EXPECT_EQ(file.substr(0, 2), "II");
  EXPECT_EQ(U16(file, 2), 42u);
  EXPECT_EQ(U32(file, 4), 8u);
  EXPECT_EQ(U16(file, 8), 12u);
  // The directory starts at 8: a 2-byte count, then 12 entries of 12 bytes, so the next-directory
  // offset sits at 10 + 144.
  EXPECT_EQ(U32(file, 10 + 12 * 12), 0u) << "no next directory";
  // X and Y resolution as 600/1 rationals at 160 and 168.
  EXPECT_EQ(U32(file, 160), 600u);
  EXPECT_EQ(U32(file, 164), 1u);
  EXPECT_EQ(U32(file, 168), 600u);
  EXPECT_EQ(U32(file, 172), 1u);
  // 258 BitsPerSample: one SHORT in the entry.
  const std::size_t bitsEntry = 10 + 3 * 12;
  EXPECT_EQ(U16(file, bitsEntry), 258u);
  EXPECT_EQ(U32(file, bitsEntry + 4), 1u);
  EXPECT_EQ(U16(file, bitsEntry + 8), 8u);
  EXPECT_EQ(U16(file, 224), 0u);
  // 12-bit samples shifted right by 4.
  EXPECT_EQ(file.substr(256), std::string("\xFF\x01\x12\x00", 4));
}

TEST(TiffFile, ColourAfterGrayHasItsOwnBitsPerSampleAtOffset224) {
  testsupport::TempDir folder;
  const std::vector<std::uint16_t> gray{1, 2};
  const std::vector<std::uint16_t> colour{0x0FFF, 0x0800, 0x0001, 4, 5, 6};  // 2 x 1
  // The gray file is written first, so the colour file is made right after a gray one and both are
  // checked at 224.
  ASSERT_EQ(WriteTiffFile(folder / "gray.tif", gray.data(), 2, 1, 4, 300, 16), 0);
  ASSERT_EQ(WriteTiffFile(folder / "colour.tif", colour.data(), 2, 1, 12, 300, 48), 0);
  const std::string file = ReadFile(folder / "colour.tif");
  ASSERT_EQ(file.size(), 256u + 12u);
  const std::size_t bitsEntry = 10 + 3 * 12;
  // Three SHORTs do not fit in the 4-byte value field, so the entry holds offset 224, where three
  // 16s follow.
  EXPECT_EQ(U32(file, bitsEntry + 4), 3u);
  EXPECT_EQ(U32(file, bitsEntry + 8), 224u);
  EXPECT_EQ(U16(file, 224), 16u);
  EXPECT_EQ(U16(file, 226), 16u);
  EXPECT_EQ(U16(file, 228), 16u);
  // At 16 bits per sample the values go out unshifted.
  EXPECT_EQ(U16(file, 256), 0x0FFFu) << "16-bit samples unchanged";
  EXPECT_EQ(U16(file, 258), 0x0800u);

  const std::string grayFile = ReadFile(folder / "gray.tif");
  EXPECT_EQ(U16(grayFile, 224), 0u) << "a gray file has nothing at 224";
  EXPECT_EQ(U16(grayFile, bitsEntry + 8), 16u);
}

TEST(TiffFile, UnknownDepthWritesNoFile) {
  testsupport::TempDir folder;
  const std::uint16_t sample = 0;
  // Unlike the BMP writer, an unknown TIFF depth fails and leaves no file at all.
  EXPECT_EQ(WriteTiffFile(folder / "x.tif", &sample, 1, 1, 2, 600, 12), -1);
  EXPECT_EQ(FilesIn(folder.Path()), 0u);
}

// The files as libtiff reads them.
struct TiffCase {
  int bitsPerPixel;
  // photometric and bitsPerSample are the text tiffinfo prints for the case.
  std::string photometric;
  std::string bitsPerSample;
  int samplesPerPixel;
};

class TiffReader : public ::testing::TestWithParam<TiffCase> {};

TEST_P(TiffReader, LibtiffAcceptsTheFileWithItsTags) {
  const TiffCase& c = GetParam();
  testsupport::TempDir folder;
  constexpr int kWidth = 7;
  constexpr int kHeight = 5;
  const int samplesPerRow = kWidth * c.samplesPerPixel;
  // Stride in bytes: three spare samples per row.
  const int stride = (samplesPerRow + 3) * 2;  // rows with slack between them
  std::vector<std::uint16_t> samples(static_cast<std::size_t>(stride / 2 * kHeight));
  for (std::size_t i = 0; i < samples.size(); ++i) {
    // Multiplying by 37 varies neighbouring samples; the modulo keeps them within 12 bits.
    samples[i] = static_cast<std::uint16_t>(i * 37 % 4096);
  }
  const std::filesystem::path path = folder / "image.tif";
  ASSERT_EQ(WriteTiffFile(path, samples.data(), kWidth, kHeight, stride, 400, c.bitsPerPixel), 0);

  const std::string info = RunCommand("tiffinfo '" + path.string() + "'");
  // "rror" and "arning" match both capitalised and lower-case forms.
  EXPECT_EQ(info.find("rror"), std::string::npos) << info;
  EXPECT_EQ(info.find("arning"), std::string::npos) << info;
  EXPECT_NE(info.find("Image Width: 7 Image Length: 5"), std::string::npos) << info;
  EXPECT_NE(info.find("Resolution: 400, 400 pixels/inch"), std::string::npos) << info;
  EXPECT_NE(info.find("Bits/Sample: " + c.bitsPerSample), std::string::npos) << info;
  EXPECT_NE(info.find("Samples/Pixel: " + std::to_string(c.samplesPerPixel)), std::string::npos) << info;
  EXPECT_NE(info.find("Photometric Interpretation: " + c.photometric), std::string::npos) << info;
  EXPECT_NE(info.find("Compression Scheme: None"), std::string::npos) << info;

  const std::string dump = RunCommand("tiffdump '" + path.string() + "'");
  // Bytes per sample come from the depth: 48 / 3 / 8 = 2, so 7 * 3 * 2 = 42 per row and 210 in the
  // strip; 24 bits gives 21 per row and 105.
  const int rowBytes = samplesPerRow * (c.bitsPerPixel / c.samplesPerPixel / 8);
  EXPECT_NE(dump.find("StripOffsets (273) LONG (4) 1<256>"), std::string::npos) << dump;
  EXPECT_NE(dump.find("StripByteCounts (279) LONG (4) 1<" + std::to_string(rowBytes * kHeight) + ">"),
            std::string::npos)
      << dump;
  EXPECT_NE(dump.find("ResolutionUnit (296) SHORT (3) 1<2>"), std::string::npos) << dump;

  // libtiff reads every pixel back: the strip holds exactly the rows.
  const std::string data = RunCommand("tiffinfo -d '" + path.string() + "'");
  EXPECT_EQ(data.find("rror"), std::string::npos) << data;
}

INSTANTIATE_TEST_SUITE_P(Depths, TiffReader,
                         ::testing::Values(TiffCase{8, "min-is-black", "8", 1}, TiffCase{16, "min-is-black", "16", 1},
                                           TiffCase{24, "RGB color", "8", 3}, TiffCase{48, "RGB color", "16", 3}),
                         [](const ::testing::TestParamInfo<TiffCase>& param) {
                           // Names the cases Bits8, Bits16, Bits24 and Bits48.
                           return "Bits" + std::to_string(param.param.bitsPerPixel);
                         });

}  // namespace
