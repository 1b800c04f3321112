#include <gtest/gtest.h>

#include <cstdint>
#include <numeric>
#include <random>
#include <span>
#include <stdexcept>
#include <vector>

#include "base/CSumBuf.h"
#include "scanner/PixelFormat.h"

namespace {

// Packs 12-bit samples two to three bytes, little-endian, as the scanner
// sends them; an odd last sample takes two bytes.
std::vector<std::uint8_t> Pack12(const std::vector<std::uint16_t>& samples) {
  std::vector<std::uint8_t> bytes;
  for (std::size_t i = 0; i < samples.size(); i += 2) {
    const unsigned first = samples[i] & 0xFFF;
    const unsigned second = i + 1 < samples.size() ? samples[i + 1] & 0xFFF : 0;
    bytes.push_back(static_cast<std::uint8_t>(first));
    bytes.push_back(static_cast<std::uint8_t>(first >> 8 | (second & 0xF) << 4));
    if (i + 1 < samples.size()) {
      bytes.push_back(static_cast<std::uint8_t>(second >> 4));
    }
  }
  return bytes;
}

std::vector<std::uint16_t> RandomSamples(std::size_t count, unsigned seed) {
  std::mt19937 random(seed);
  std::vector<std::uint16_t> samples(count);
  for (auto& sample : samples) {
    sample = static_cast<std::uint16_t>(random() & 0xFFF);
  }
  return samples;
}

// The raw duplex plane-line of a front and a back side of W pixels each:
// group g carries the pixel W/3 - 1 - g of segments 6, 4, 2, 5, 3, 1.
std::vector<std::uint16_t> DuplexReadOut(const std::vector<std::uint16_t>& frontThenBack) {
  const std::size_t third = frontThenBack.size() / 6;
  const int order[6] = {6, 4, 2, 5, 3, 1};
  std::vector<std::uint16_t> readOut;
  for (std::size_t group = 0; group < third; ++group) {
    for (int segment : order) {
      readOut.push_back(frontThenBack[static_cast<std::size_t>(segment) * third - 1 - group]);
    }
  }
  return readOut;
}

TEST(Expand12To16Bit, ThreeBytesGiveTwoSamples) {
  const std::vector<std::uint8_t> bytes{0x34, 0x12, 0xAB};
  std::uint16_t samples[2] = {};
  Expand12To16Bit(samples, bytes.data(), 2);
  EXPECT_EQ(samples[0], 0x234);
  EXPECT_EQ(samples[1], 0xAB1);
}

TEST(Expand12To16Bit, EveryCountUnpacksExactlyWithoutReadingPastTheData) {
  // Counts around every step width (8 and 16 samples) and the short tails;
  // the source is exactly as long as the samples need, so a read past it
  // is caught by the address sanitizer.
  for (std::size_t count = 1; count <= 70; ++count) {
    const std::vector<std::uint16_t> samples = RandomSamples(count, static_cast<unsigned>(count));
    const std::vector<std::uint8_t> packed = Pack12(samples);
    ASSERT_EQ(packed.size(), (3 * count + 1) / 2);
    std::vector<std::uint16_t> unpacked(count + 1, 0xFFFF);
    Expand12To16Bit(unpacked.data(), packed.data(), count);
    EXPECT_EQ(std::vector<std::uint16_t>(unpacked.begin(), unpacked.begin() + static_cast<long>(count)), samples)
        << count << " samples";
    EXPECT_EQ(unpacked[count], 0xFFFF) << "wrote past " << count << " samples";
  }
}

TEST(ExpandDuplexLine, TwelveSamplesGoToTheirSegments) {
  // Groups (a1..a6) = 0x101..0x106 and (b1..b6) = 0x201..0x206.
  const std::vector<std::uint16_t> readOut{0x101, 0x102, 0x103, 0x104, 0x105, 0x106,
                                           0x201, 0x202, 0x203, 0x204, 0x205, 0x206};
  const std::vector<std::uint8_t> packed = Pack12(readOut);
  std::vector<std::uint16_t> line(12);
  ExpandDuplexLine(line.data(), packed.data(), 12);
  // Front: seg1 (b6, a6), seg2 (b3, a3), seg3 (b5, a5); back: seg4 (b2, a2),
  // seg5 (b4, a4), seg6 (b1, a1).
  EXPECT_EQ(line, (std::vector<std::uint16_t>{0x206, 0x106, 0x203, 0x103, 0x205, 0x105, 0x202, 0x102, 0x204, 0x104,
                                              0x201, 0x101}));
}

TEST(ExpandDuplexLine, FullSensorWidthRestoresBothSides) {
  for (std::size_t width : {std::size_t{2808}, std::size_t{5616}}) {
    const std::vector<std::uint16_t> sides = RandomSamples(2 * width, static_cast<unsigned>(width));
    const std::vector<std::uint8_t> packed = Pack12(DuplexReadOut(sides));
    std::vector<std::uint16_t> line(2 * width);
    ExpandDuplexLine(line.data(), packed.data(), line.size());
    EXPECT_EQ(line, sides) << width;
  }
}

TEST(ExpandDuplexLine, MatchesThePlainFormForEveryLength) {
  // Lengths around the 16-group step of the wide form and its rule that a
  // step's last group must have another one behind it; the source is only
  // as long as the groups, so a read past it is caught by the sanitizer.
  for (std::size_t groups = 0; groups <= 70; ++groups) {
    const std::size_t count = groups * 6;
    const std::vector<std::uint8_t> packed = Pack12(RandomSamples(count, static_cast<unsigned>(groups)));
    std::vector<std::uint16_t> fast(count + 1, 0xFFFF);
    std::vector<std::uint16_t> plain(count + 1, 0xFFFF);
    ExpandDuplexLine(fast.data(), packed.data(), count);
    ExpandDuplexLinePlain(plain.data(), packed.data(), count);
    EXPECT_EQ(fast, plain) << groups << " groups";
  }
}

// The capture sum line by line: unpack, add, as the sum was first written.
CSumBuf SumLineByLine(const std::vector<std::uint8_t>& raw, const CaptureFormat& format) {
  const std::size_t lineBytes = RawLineLength(format.planes, format.sides, 12, format.width);
  const std::size_t samples = static_cast<std::size_t>(format.planes * format.sides * format.width);
  const std::size_t planeSamples = samples / static_cast<std::size_t>(format.planes);
  CSumBuf sums(samples);
  std::vector<std::uint16_t> line(samples);
  for (std::size_t index = 0; index + lineBytes <= raw.size(); index += lineBytes) {
    if (format.lineOrder && format.sides == 2) {
      for (int plane = 0; plane < format.planes; ++plane) {
        ExpandDuplexLinePlain(line.data() + static_cast<std::size_t>(plane) * planeSamples,
                              raw.data() + index + static_cast<std::size_t>(plane) * (lineBytes / 3), planeSamples);
      }
    } else {
      Expand12To16Bit(line.data(), raw.data() + index, samples);
    }
    sums.AddLine16(line.data(), samples);
  }
  sums.Average();
  RemoveDummyPixels(sums, static_cast<std::size_t>(format.planes * format.sides), format.xResolution);
  sums.Average();
  return sums;
}

TEST(SumCapturedLines, MatchesTheLineByLineSum) {
  struct Case {
    int planes;
    int sides;
    int width;
    bool lineOrder;
    std::size_t lines;
  };
  // Line counts around the 17-line bands the sum works in, a width whose
  // lines are not a multiple of 32 bytes, and enough lines of the largest
  // value to overflow 16-bit sums.
  const Case cases[] = {
      {1, 1, 5616, true, 1},   {1, 2, 5616, true, 16}, {1, 2, 5616, true, 17}, {3, 2, 5616, true, 18},
      {3, 1, 5616, false, 35}, {1, 2, 5616, false, 3}, {1, 2, 33, true, 40},   {3, 2, 5616, true, 0},
  };
  for (const Case& c : cases) {
    CaptureFormat format;
    format.planes = c.planes;
    format.sides = c.sides;
    format.width = c.width;
    format.lineOrder = c.lineOrder;
    const std::size_t lineBytes = RawLineLength(c.planes, c.sides, 12, c.width);
    std::mt19937 random(static_cast<unsigned>(c.lines));
    std::vector<std::uint8_t> raw(lineBytes * c.lines);
    for (auto& byte : raw) {
      byte = static_cast<std::uint8_t>(random());
    }
    CSumBuf fast;
    SumCapturedLines(fast, raw, format);
    EXPECT_EQ(fast, SumLineByLine(raw, format))
        << c.planes << " planes, " << c.sides << " sides, width " << c.width << ", " << c.lines << " lines";
  }
  // 4500 lines of 4095: every nibble sum passes 16 bits.
  CaptureFormat format;
  format.width = 600;
  const std::vector<std::uint8_t> raw(RawLineLength(1, 1, 12, 600) * 4500, 0xFF);
  CSumBuf sums;
  SumCapturedLines(sums, raw, format);
  EXPECT_EQ(sums, SumLineByLine(raw, format));
  EXPECT_EQ(sums[0], 4095u);

  // The largest line count whose nibble sums fit 16 bits and one more, with
  // the largest samples (the largest numerators of the rounded mean) and
  // with random ones; duplex, so that the means are reordered too.
  CaptureFormat duplex;
  duplex.sides = 2;
  duplex.width = 99;
  const std::size_t duplexLineBytes = RawLineLength(1, 2, 12, 99);
  for (const std::size_t lines : {std::size_t{4335}, std::size_t{4336}}) {
    for (const bool largest : {true, false}) {
      std::vector<std::uint8_t> bytes(duplexLineBytes * lines, 0xFF);
      std::mt19937 random(static_cast<unsigned>(lines));
      for (auto& byte : bytes) {
        byte = largest ? byte : static_cast<std::uint8_t>(random());
      }
      CSumBuf fast;
      SumCapturedLines(fast, bytes, duplex);
      EXPECT_EQ(fast, SumLineByLine(bytes, duplex)) << lines << " lines" << (largest ? " of 4095" : "");
    }
  }
}

// The capture sum built block by block: whatever the pieces the lines come
// in, the result is the sum of all of them at once.
TEST(CaptureLineSum, PiecesGiveTheWholeSum) {
  struct Case {
    int bitsPerSample;
    int planes;
    int sides;
    int width;
    bool lineOrder;
    std::vector<std::size_t> pieces;  // lines per AddLines call
  };
  // Pieces around the 17-line bands, one piece of more lines than the
  // 16-bit nibble sums take, 8 and 16-bit samples, and empty pieces.
  const Case cases[] = {
      {12, 3, 2, 5616, true, {1, 2, 3, 17, 18, 0, 5}},
      {12, 1, 1, 5616, true, {20, 20, 20}},
      {12, 1, 2, 33, false, {7, 0, 9}},
      {12, 1, 1, 60, true, {4400, 3, 200}},
      {16, 1, 2, 5616, true, {3, 1, 4}},
      {8, 3, 1, 5616, false, {2, 5}},
      {12, 3, 2, 5616, true, {}},
  };
  for (const Case& c : cases) {
    CaptureFormat format;
    format.bitsPerSample = c.bitsPerSample;
    format.planes = c.planes;
    format.sides = c.sides;
    format.width = c.width;
    format.lineOrder = c.lineOrder;
    const std::size_t lineBytes = RawLineLength(c.planes, c.sides, c.bitsPerSample, c.width);
    const std::size_t lines = std::accumulate(c.pieces.begin(), c.pieces.end(), std::size_t{0});
    std::mt19937 random(static_cast<unsigned>(lines));
    std::vector<std::uint8_t> raw(lineBytes * lines);
    for (auto& byte : raw) {
      byte = static_cast<std::uint8_t>(random());
    }
    CSumBuf whole;
    SumCapturedLines(whole, raw, format);

    CaptureLineSum sum(format);
    EXPECT_EQ(sum.LineBytes(), lineBytes);
    std::size_t first = 0;
    for (const std::size_t piece : c.pieces) {
      sum.AddLines(std::span<const std::uint8_t>(raw).subspan(first * lineBytes, piece * lineBytes));
      first += piece;
    }
    CSumBuf pieces;
    sum.Finish(pieces);
    EXPECT_EQ(sum.Lines(), lines);
    EXPECT_EQ(pieces, whole) << c.bitsPerSample << " bits, " << c.planes << " planes, " << c.sides << " sides, "
                             << lines << " lines";
  }
}

TEST(CaptureLineSum, APartialLineAtTheEndOfAPieceIsNotAdded) {
  CaptureFormat format;
  format.width = 5616;
  const std::vector<std::uint8_t> line = Pack12(std::vector<std::uint16_t>(5616, 100));
  std::vector<std::uint8_t> piece = line;
  piece.insert(piece.end(), line.size() / 2, 0xFF);
  CaptureLineSum sum(format);
  sum.AddLines(piece);
  sum.AddLines(line);
  CSumBuf sums;
  ASSERT_TRUE(sum.Finish(sums));
  EXPECT_EQ(sum.Lines(), 2u);
  EXPECT_EQ(sums.GetMax(), 100u);
  EXPECT_THROW(CaptureLineSum(CaptureFormat{0, 1, 12, 10, 600, true}), std::invalid_argument);
}

TEST(LineToPixel, InterleavesPlanesThreeTwoOne) {
  // Plane-lines of 4 samples of which the first 2 are the image.
  const std::vector<std::uint16_t> line{11, 12, 0, 0, 21, 22, 0, 0, 31, 32, 0, 0};
  std::vector<std::uint16_t> pixels(6);
  LineToPixel(pixels.data(), line.data(), 2, 4);
  EXPECT_EQ(pixels, (std::vector<std::uint16_t>{31, 21, 11, 32, 22, 12}));
}

TEST(RawLineLength, PadsEachPlaneLineTo16Bits) {
  EXPECT_EQ(RawLineLength(1, 2, 12, 5616), 16848u);
  EXPECT_EQ(RawLineLength(3, 2, 12, 5616), 3u * 16848u);
  EXPECT_EQ(RawLineLength(1, 1, 12, 5), 8u) << "60 bits pad to 64";
  EXPECT_EQ(RawLineLength(3, 1, 12, 5), 24u);
  EXPECT_EQ(RawLineLength(1, 2, 8, 2808), 5616u);
}

TEST(UnpackRawLines, ColourDuplexUnpacksEachPlaneLine) {
  constexpr int kWidth = 12;
  std::vector<std::uint16_t> expected;
  std::vector<std::uint8_t> raw;
  for (int plane = 0; plane < 3; ++plane) {
    const std::vector<std::uint16_t> sides = RandomSamples(2 * kWidth, 50 + static_cast<unsigned>(plane));
    expected.insert(expected.end(), sides.begin(), sides.end());
    const std::vector<std::uint8_t> packed = Pack12(DuplexReadOut(sides));
    raw.insert(raw.end(), packed.begin(), packed.end());
  }
  ASSERT_EQ(raw.size(), RawLineLength(3, 2, 12, kWidth));
  std::vector<std::uint16_t> unpacked(expected.size());
  UnpackRawLines(unpacked.data(), raw.data(), 1, raw.size(), 3, 2, kWidth, true);
  EXPECT_EQ(unpacked, expected);

  std::vector<std::uint16_t> pixelOrder(expected.size());
  UnpackRawLines(pixelOrder.data(), raw.data(), 1, raw.size(), 3, 2, kWidth, false);
  std::vector<std::uint16_t> plain(expected.size());
  Expand12To16Bit(plain.data(), raw.data(), plain.size());
  EXPECT_EQ(pixelOrder, plain) << "pixel order is only unpacked";
}

CSumBuf Indexes(std::size_t count) {
  CSumBuf buffer(count);
  std::iota(buffer.begin(), buffer.end(), 0U);
  return buffer;
}

TEST(DummyPixels, SixHundredDpiKeepsTwoRunsOfEachSidePlane) {
  CSumBuf buffer = Indexes(5616);
  ASSERT_TRUE(RemoveDummyPixels(buffer, 1, 600));
  ASSERT_EQ(buffer.GetSize(), 5104u);
  EXPECT_EQ(buffer[0], 22u);
  EXPECT_EQ(buffer[1849], 22u + 1849u);
  EXPECT_EQ(buffer[1850], 22u + 1850u + 468u);
  EXPECT_EQ(buffer[5103], 5616u - 22u - 1u);
}

TEST(DummyPixels, EverySidePlaneIsWalkedInTurn) {
  struct Case {
    int dpi;
    std::size_t sidePlanes;
    std::size_t before;
    std::size_t after;
  };
  for (const Case& c : {Case{600, 6, 6 * 5616, 6 * 5104}, Case{300, 2, 2 * 2808, 2 * 2552}}) {
    CSumBuf buffer = Indexes(c.before);
    ASSERT_TRUE(RemoveDummyPixels(buffer, c.sidePlanes, c.dpi));
    ASSERT_EQ(buffer.GetSize(), c.after);
    const std::size_t sensor = SensorSideLength(c.dpi);
    const std::size_t image = ImageSideLength(c.dpi);
    const std::size_t firstRun = c.dpi == 600 ? 22 : 11;
    for (std::size_t plane = 0; plane < c.sidePlanes; ++plane) {
      EXPECT_EQ(buffer[plane * image], plane * sensor + firstRun) << c.dpi << " side-plane " << plane;
    }
  }
}

TEST(DummyPixels, ValuesPastTheSidePlanesStayAndUnknownResolutionsChangeNothing) {
  CSumBuf buffer = Indexes(2808 + 3);
  ASSERT_TRUE(RemoveDummyPixels(buffer, 1, 300));
  ASSERT_EQ(buffer.GetSize(), 2552u + 3u);
  EXPECT_EQ(buffer[2552], 2808u);

  CSumBuf other = Indexes(5616);
  EXPECT_FALSE(RemoveDummyPixels(other, 1, 400));
  EXPECT_EQ(other, Indexes(5616));
}

TEST(SumCapturedLines, SimplexGrayAt600GivesTheImageWidth) {
  CaptureFormat format;
  format.width = 5616;
  const std::size_t lineBytes = RawLineLength(1, 1, 12, format.width);
  std::vector<std::uint8_t> raw;
  for (int line = 0; line < 4; ++line) {
    const std::vector<std::uint16_t> samples(5616, static_cast<std::uint16_t>(100 + line));
    const std::vector<std::uint8_t> packed = Pack12(samples);
    raw.insert(raw.end(), packed.begin(), packed.end());
  }
  raw.insert(raw.end(), lineBytes / 2, 0xFF);  // a partial line at the end of the data

  CSumBuf sums;
  ASSERT_TRUE(SumCapturedLines(sums, raw, format));
  ASSERT_EQ(sums.GetSize(), 5104u);
  EXPECT_EQ(sums.GetCount(), 1);
  // (100 + 101 + 102 + 103 + 2) / 4 = 102: the partial line of 4095s is
  // not part of the mean.
  EXPECT_EQ(sums.GetMin(), 102u);
  EXPECT_EQ(sums.GetMax(), 102u);
}

TEST(SumCapturedLines, ColourDuplexGivesSixSidePlanes) {
  CaptureFormat format;
  format.planes = 3;
  format.sides = 2;
  format.width = 5616;
  std::vector<std::uint8_t> raw;
  for (int plane = 0; plane < 3; ++plane) {
    // Front pixel p carries p + 1000 x plane, back pixel p 4095 - p % 100:
    // enough to tell the sides and the planes apart.
    std::vector<std::uint16_t> sides(2 * 5616);
    for (std::size_t p = 0; p < 5616; ++p) {
      sides[p] = static_cast<std::uint16_t>((p + 1000 * static_cast<std::size_t>(plane)) & 0xFFF);
      sides[5616 + p] = static_cast<std::uint16_t>(4095 - p % 100);
    }
    const std::vector<std::uint8_t> packed = Pack12(DuplexReadOut(sides));
    raw.insert(raw.end(), packed.begin(), packed.end());
  }
  CSumBuf sums;
  ASSERT_TRUE(SumCapturedLines(sums, raw, format));
  ASSERT_EQ(sums.GetSize(), 6u * 5104u);
  EXPECT_EQ(sums[0], 22u) << "plane 1 front starts after the first dummy run";
  EXPECT_EQ(sums[5104], 4095u - 22u) << "plane 1 back";
  EXPECT_EQ(sums[2 * 5104], 1022u) << "plane 2 front";
}

TEST(SumCapturedLines, UnknownResolutionLeavesTheAveragesWithDummyPixels) {
  CaptureFormat format;
  format.width = 30;
  format.xResolution = 200;
  std::vector<std::uint8_t> raw = Pack12(std::vector<std::uint16_t>(30, 7));
  raw.push_back(0);  // 360 bits pad to 368
  CSumBuf sums;
  EXPECT_FALSE(SumCapturedLines(sums, raw, format));
  EXPECT_EQ(sums.GetSize(), 30u);
  EXPECT_EQ(sums[29], 7u);
}

}  // namespace
