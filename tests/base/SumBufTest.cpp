/*
 * Checks CSumBuf, a buffer of 32-bit sums that also carries the number of lines added into it. The
 * tests add samples from 8- or 16-bit lines, average them back with half-up rounding, and combine
 * the buffer with others by adding, subtracting and dividing. They also split and join buffers,
 * shrink or stretch them to a new size by several modes, and save them as binary or text. Two
 * helpers build a buffer from values and a count and read its values back as a vector.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "base/CSumBuf.h"
#include "support/TempDir.h"

namespace {

// Sizes the buffer to the values and copies them in through its iterator before setting the count.
// The count defaults to 1, and Average leaves values unchanged at that count.
CSumBuf Buffer(std::vector<std::uint32_t> values, std::int32_t count = 1) {
  CSumBuf buffer(values.size());
  std::copy(values.begin(), values.end(), buffer.begin());
  buffer.SetCount(count);
  return buffer;
}

std::vector<std::uint32_t> Values(const CSumBuf& buffer) {
  return buffer.Values();
}

TEST(SumBuf, NewBufferIsEmptyWithCountZero) {
  CSumBuf buffer;
  EXPECT_EQ(buffer.GetSize(), 0u);
  EXPECT_EQ(buffer.GetCount(), 0);
  CSumBuf sized(5);
  EXPECT_EQ(Values(sized), std::vector<std::uint32_t>(5, 0));
}

TEST(SumBuf, AddedLinesCountAndStopAtTheBufferSize) {
  CSumBuf buffer(3);
  const std::uint8_t bytes[] = {1, 2, 3, 4, 5, 6, 7, 8};
  // Each line gives only its first 3 samples, the stride being 4. So 1+5, 2+6 and 3+7 give 6, 8
  // and 10, and the count rises by the 2 lines.
  buffer.AddLines8(bytes, 4, 4, 2);  // 4 samples offered, 3 fit
  EXPECT_EQ(Values(buffer), (std::vector<std::uint32_t>{6, 8, 10}));
  EXPECT_EQ(buffer.GetCount(), 2);

  const std::uint16_t samples[] = {4095, 1, 2, 0, 4095, 3, 4, 0};
  // The lines start 4 samples apart. So 4095+4095, 1+3 and 2+4 are added to the sums, and the
  // count goes from 2 to 4.
  buffer.AddLines16(samples, 3, 4, 2);  // stride in samples
  EXPECT_EQ(Values(buffer), (std::vector<std::uint32_t>{6 + 8190, 8 + 4, 10 + 6}));
  EXPECT_EQ(buffer.GetCount(), 4);
}

TEST(SumBuf, SixtyFourFullScaleLinesFitTheSums) {
  CSumBuf buffer(2);
  const std::vector<std::uint16_t> lines(2 * 64, 4095);
  // Sixty-four lines of 4095 sum to 262080 per value, far inside 32 bits. Averaging by the count
  // of 64 gives back 4095.
  buffer.AddLines16(lines.data(), 2, 2, 64);
  buffer.Average();
  EXPECT_EQ(Values(buffer), (std::vector<std::uint32_t>{4095, 4095}));
}

TEST(SumBuf, AverageRoundsHalfUp) {
  struct Case {
    std::uint32_t sum;
    std::int32_t count;
    std::uint32_t average;
  };
  // Half-up rounding works like this: 10/4 = 2.5 gives 3, 9/4 = 2.25 gives 2, 6/4 = 1.5 gives 2
  // and 7/2 = 3.5 gives 4. A count of 0 leaves the value as a count of 1 does. The largest sum
  // over 3 still gives exactly 0x55555555. After averaging the count is always 1.
  for (const Case& c : {Case{10, 4, 3}, Case{9, 4, 2}, Case{6, 4, 2}, Case{5, 4, 1}, Case{7, 2, 4}, Case{10, 1, 10},
                        Case{10, 0, 10}, Case{0xFFFFFFFF, 3, 0x55555555}}) {
    CSumBuf buffer = Buffer({c.sum}, c.count);
    buffer.Average();
    EXPECT_EQ(buffer[0], c.average) << c.sum << " / " << c.count;
    EXPECT_EQ(buffer.GetCount(), 1);
  }
}

TEST(SumBuf, AddOfAnEmptyBufferTakesTheOthersSize) {
  CSumBuf sum;
  // Adding into an empty buffer takes the other buffer's size and values, and the counts add to 8
  // + 8 = 16.
  sum.Add(Buffer({1, 2, 3}, 8));
  sum.Add(Buffer({10, 20, 30}, 8));
  EXPECT_EQ(Values(sum), (std::vector<std::uint32_t>{11, 22, 33}));
  EXPECT_EQ(sum.GetCount(), 16);
}

TEST(SumBuf, Subtractions) {
  CSumBuf floored = Buffer({10, 5, 3}, 4);
  // Floored subtraction stops at 0, so 5 - 5 and 3 - 7 both give 0.
  floored.SubtractFloored(Buffer({4, 5, 7}, 4));
  EXPECT_EQ(Values(floored), (std::vector<std::uint32_t>{6, 0, 0}));
  EXPECT_EQ(floored.GetCount(), 1) << "equal counts leave count 1";

  CSumBuf plain = Buffer({10, 5}, 4);
  // Plain subtraction wraps, so 5 - 6 gives 0xFFFFFFFF. The count stays 4 even though the other
  // buffer's count is 2.
  plain.Subtract(Buffer({4, 6}, 2));
  EXPECT_EQ(Values(plain), (std::vector<std::uint32_t>{6, 0xFFFFFFFF}));
  EXPECT_EQ(plain.GetCount(), 4);

  CSumBuf withFloor = Buffer({100, 100, 100, 5});
  // SubtractWithFloor never goes below 10. So 100 - 50 stays 50, while 100 - 91, 100 - 90 and 5
  // minus the largest value all give 10 instead of wrapping.
  withFloor.SubtractWithFloor(Buffer({50, 91, 90, 0xFFFFFFFF}), 10);
  EXPECT_EQ(Values(withFloor), (std::vector<std::uint32_t>{50, 10, 10, 10}));
}

TEST(SumBuf, MinimumAndMaximumWithTheirFirstIndex) {
  const CSumBuf buffer = Buffer({5, 9, 1, 9, 1});
  std::size_t index = 99;
  // Ties report the first index: the 9s are at 1 and 3, and the 1s at 2 and 4. The range calls
  // take a start and a length. Start 2 with length 2 finds the 9 at index 3, a length of -1 runs
  // to the end, and a length past the end is clipped.
  EXPECT_EQ(buffer.GetMax(&index), 9u);
  EXPECT_EQ(index, 1u);
  EXPECT_EQ(buffer.GetMin(&index), 1u);
  EXPECT_EQ(index, 2u);
  EXPECT_EQ(buffer.GetMaxInRange(2, 2, &index), 9u);
  EXPECT_EQ(index, 3u);
  EXPECT_EQ(buffer.GetMinInRange(3, -1, &index), 1u);
  EXPECT_EQ(index, 4u);
  EXPECT_EQ(buffer.GetMaxInRange(4, 100), 1u) << "clipped to the buffer";
}

TEST(SumBuf, EmptyBufferOrRangeGivesTheNeutralValues) {
  const CSumBuf empty;
  std::size_t index = 99;
  // With nothing to search, the minimum is the largest 32-bit value and the maximum is 0, and the
  // index is set to 0. A start past the end counts as an empty range.
  EXPECT_EQ(empty.GetMin(&index), 4294967295u);
  EXPECT_EQ(index, 0u);
  EXPECT_EQ(empty.GetMax(&index), 0u);
  EXPECT_EQ(index, 0u);
  EXPECT_EQ(Buffer({3, 4}).GetMinInRange(5, 2), 4294967295u);
  EXPECT_EQ(empty.GetMean(), 0u);
}

// The mean is the rounded sum divided by the number of values times the count, so a count of 0
// gives 0 rather than dividing by zero.
TEST(SumBuf, MeanRoundsOverValuesAndCount) {
  EXPECT_EQ(Buffer({8, 9}, 2).GetMean(), 4u);  // (17 + 2) / 4
  EXPECT_EQ(Buffer({8, 9}, 1).GetMean(), 9u);  // (17 + 1) / 2
  EXPECT_EQ(Buffer({8, 9}, 0).GetMean(), 0u);
}

TEST(SumBuf, ArithmeticOnEveryValue) {
  CSumBuf buffer = Buffer({10, 20, 30});
  buffer.Multiply(3);
  EXPECT_EQ(Values(buffer), (std::vector<std::uint32_t>{30, 60, 90}));
  // Division truncates, so 30/7, 60/7 and 90/7 give 4, 8 and 12.
  buffer.Divide(7);
  EXPECT_EQ(Values(buffer), (std::vector<std::uint32_t>{4, 8, 12}));
  buffer.Divide(0);
  EXPECT_EQ(Values(buffer), (std::vector<std::uint32_t>{4, 8, 12})) << "dividing by 0 changes nothing";
  // Each value is divided by the other buffer's value at the same index. A divisor of 0 leaves
  // that value as it is, so the result is 4/2, an unchanged 8, and 12/5 truncated to 2.
  buffer.DivideBy(Buffer({2, 0, 5}));
  EXPECT_EQ(Values(buffer), (std::vector<std::uint32_t>{2, 8, 2}));
  // Reversing 2, 8, 2 shows no change. SetAt makes it 1, 8, 2 so the second reverse shows the new
  // order.
  buffer.Reverse();
  EXPECT_EQ(Values(buffer), (std::vector<std::uint32_t>{2, 8, 2}));
  buffer.SetAt(0, 1);
  buffer.Reverse();
  EXPECT_EQ(Values(buffer), (std::vector<std::uint32_t>{2, 8, 1}));
}

TEST(SumBuf, SplitsAndJoins) {
  const CSumBuf source = Buffer({0, 1, 2, 3, 4, 5, 6}, 8);
  CSumBuf a;
  CSumBuf b;
  CSumBuf c;
  // Seven values split into halves of 3 and 4 and into thirds of 2, 2 and 3, so the last part
  // takes the remainder. Pairs and triplets deal values out by index. The halves keep the source's
  // count of 8.
  source.SplitHalves(a, b);
  EXPECT_EQ(Values(a), (std::vector<std::uint32_t>{0, 1, 2}));
  EXPECT_EQ(Values(b), (std::vector<std::uint32_t>{3, 4, 5, 6}));
  EXPECT_EQ(b.GetCount(), 8);
  source.SplitThirds(a, b, c);
  EXPECT_EQ(Values(a), (std::vector<std::uint32_t>{0, 1}));
  EXPECT_EQ(Values(b), (std::vector<std::uint32_t>{2, 3}));
  EXPECT_EQ(Values(c), (std::vector<std::uint32_t>{4, 5, 6}));
  source.SplitPairs(a, b);
  EXPECT_EQ(Values(a), (std::vector<std::uint32_t>{0, 2, 4, 6}));
  EXPECT_EQ(Values(b), (std::vector<std::uint32_t>{1, 3, 5}));
  source.SplitTriplets(a, b, c);
  EXPECT_EQ(Values(a), (std::vector<std::uint32_t>{0, 3, 6}));
  EXPECT_EQ(Values(b), (std::vector<std::uint32_t>{1, 4}));
  EXPECT_EQ(Values(c), (std::vector<std::uint32_t>{2, 5}));

  CSumBuf joined = Buffer({9}, 3);
  // The buffer's old value 9 is replaced by the two parts in order, and the count comes out as 5,
  // the first part's count.
  joined.Join(Buffer({1, 2}, 5), Buffer({3}, 7));
  EXPECT_EQ(Values(joined), (std::vector<std::uint32_t>{1, 2, 3}));
  EXPECT_EQ(joined.GetCount(), 5);
  // Appending a buffer to itself adds its original 3 values once and keeps the count.
  joined.Append(joined);
  EXPECT_EQ(Values(joined), (std::vector<std::uint32_t>{1, 2, 3, 1, 2, 3}));
  EXPECT_EQ(joined.GetCount(), 5);
}

TEST(SumBuf, SplitIntoItselfUsesTheOriginalValues) {
  CSumBuf buffer = Buffer({1, 2, 3, 4});
  CSumBuf second;
  // Passing the source as its own first output still splits the original 4 values, not the already
  // shortened buffer.
  buffer.SplitHalves(buffer, second);
  EXPECT_EQ(Values(buffer), (std::vector<std::uint32_t>{1, 2}));
  EXPECT_EQ(Values(second), (std::vector<std::uint32_t>{3, 4}));
}

TEST(SumBuf, DistributionFollowsTheLineRule) {
  // The line starts its first step early: 6 items in 2 bins fall 2, 4.
  EXPECT_EQ(CSumBuf::Distribute(2, 4), (std::vector<std::size_t>{2, 2}));
  EXPECT_EQ(CSumBuf::Distribute(2, 6), (std::vector<std::size_t>{2, 4}));
  EXPECT_EQ(CSumBuf::Distribute(3, 7), (std::vector<std::size_t>{2, 3, 2}));
  EXPECT_EQ(CSumBuf::Distribute(4, 5), (std::vector<std::size_t>{1, 2, 1, 1}));
  EXPECT_EQ(CSumBuf::Distribute(3, 3), (std::vector<std::size_t>{1, 1, 1}));
  EXPECT_EQ(CSumBuf::Distribute(1, 9), (std::vector<std::size_t>{9}));
}

TEST(SumBuf, DistributionPutsEveryItemIntoABinAndLeavesNoBinEmpty) {
  for (std::size_t bins = 1; bins <= 40; ++bins) {
    // Whenever there are at least as many items as bins, each bin must get at least one item and
    // the counts must add up to all the items.
    for (std::size_t items = bins; items <= 130; ++items) {
      const std::vector<std::size_t> counts = CSumBuf::Distribute(bins, items);
      std::size_t total = 0;
      for (std::size_t count : counts) {
        ASSERT_GE(count, 1u) << bins << " bins, " << items << " items";
        total += count;
      }
      ASSERT_EQ(total, items) << bins << " bins";
    }
  }
}

TEST(SumBuf, ResizeShrinksByMode) {
  struct Case {
    int mode;
    std::vector<std::uint32_t> before;
    std::size_t size;
    std::vector<std::uint32_t> after;
  };
  // Each buffer starts with count 6, and resizing must keep it. Mean rounds half up within a bin,
  // first takes a bin's first value, and max and min take its extremes. For example, the bin
  // holding 8 and 1 gives (9 + 1) / 2 = 5 as its mean.
  const Case cases[] = {
      {CSumBuf::kResizeMean, {1, 2, 10, 13}, 2, {2, 12}},  // (3 + 1) / 2, (23 + 1) / 2
      {CSumBuf::kResizeFirst, {1, 2, 10, 13}, 2, {1, 10}},
      {CSumBuf::kResizeMax, {1, 7, 10, 3, 5, 4}, 3, {7, 10, 5}},
      {CSumBuf::kResizeMin, {1, 7, 10, 3, 5, 4}, 3, {1, 3, 4}},
      // Pairs of bins: maximum then minimum of each pair, a last single
      // bin gives its maximum.
      {CSumBuf::kResizeMaxMinPairs, {1, 7, 10, 3, 5, 4, 8, 2, 6}, 4, {10, 1, 8, 2}},
      {CSumBuf::kResizeMaxMinPairs, {1, 7, 10, 3, 5, 4}, 3, {10, 1, 5}},
      // 5 values in 4 bins fall as 1, 2, 1, 1.
      {CSumBuf::kResizeFirst, {3, 8, 1, 6, 2}, 4, {3, 8, 6, 2}},
      {CSumBuf::kResizeMean, {3, 8, 1, 6, 2}, 4, {3, 5, 6, 2}},
      {CSumBuf::kResizeMin, {3, 8, 1, 6, 2}, 4, {3, 1, 6, 2}},
      {CSumBuf::kResizeMaxMinPairs, {3, 8, 1, 6, 2}, 4, {8, 1, 6, 2}},
  };
  for (const Case& c : cases) {
    CSumBuf buffer = Buffer(c.before, 6);
    buffer.Resize(c.size, c.mode);
    EXPECT_EQ(Values(buffer), c.after) << "mode " << c.mode << " to " << c.size;
    EXPECT_EQ(buffer.GetCount(), 6);
  }
}

TEST(SumBuf, ResizeStretchesByRepeatingAndKeepsEqualSizes) {
  CSumBuf buffer = Buffer({4, 5});
  buffer.Resize(5, CSumBuf::kResizeMean);
  // Stretching repeats values, so 4 fills two places and 5 fills three. Resizing to the same size
  // changes nothing in any mode, and size 0 empties the buffer.
  EXPECT_EQ(Values(buffer), (std::vector<std::uint32_t>{4, 4, 5, 5, 5}));
  buffer.Resize(5, CSumBuf::kResizeMax);
  EXPECT_EQ(Values(buffer), (std::vector<std::uint32_t>{4, 4, 5, 5, 5}));
  buffer.Resize(0, CSumBuf::kResizeMean);
  EXPECT_TRUE(buffer.IsEmpty());
}

std::string ReadFile(const std::filesystem::path& path) {
  // Opens in binary mode so the bytes are compared exactly as written, with no line-ending
  // translation.
  std::ifstream stream(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << stream.rdbuf();
  return bytes.str();
}

TEST(SumBuf, SaveBinaryAndText) {
  testsupport::TempDir folder;
  const CSumBuf buffer = Buffer({1, 0x01020304, 0xFFFFFFFF});
  ASSERT_TRUE(buffer.SaveBinary(folder / "sums.dat"));
  // Each value takes 4 bytes with the least significant byte first, so 3 values make 12 bytes.
  EXPECT_EQ(ReadFile(folder / "sums.dat"), std::string("\x01\0\0\0\x04\x03\x02\x01\xFF\xFF\xFF\xFF", 12));
  ASSERT_TRUE(buffer.SaveText(folder / "sums.txt"));
  // Text holds one value per line printed as a signed number, so 0xFFFFFFFF appears as -1.
  EXPECT_EQ(ReadFile(folder / "sums.txt"), "1\n16909060\n-1\n");
  std::ofstream(folder / "plain") << "a file, not a folder";
  // The parent of this path is a plain file, so the file cannot be created and SaveText returns
  // false.
  EXPECT_FALSE(buffer.SaveText(folder / "plain" / "x.txt"));
}

}  // namespace
