/*
 * Tests PageConverter both as a direct call that turns whole raw sensor lines into an image and as
 * a thread between an input and an output CMessageQueue. In a raw 8-bit line, each sensor position
 * carries one byte from each of three segments in the order 2, 1, 3, each front then back when
 * duplex. Conversion lays each side's segments one after another, keeping only the positions that
 * PageSegmentTable gives for the resolution. The thread tests post data blocks and control
 * messages, then read output until the end message, checking format announcements, lines split
 * across blocks and what is swallowed or dropped.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "base/CMessage.h"
#include "base/CMessageImage.h"
#include "base/CMessageLong.h"
#include "base/CMessageQueue.h"
#include "base/CMsgBuffer.h"
#include "link/CCmdError.h"
#include "scanner/PageConverter.h"

namespace {

// 8-bit page data as the page pipeline asks for it: the whole sensor width
// per side (5616 pixels at 600 dpi, 2808 at 300 dpi).
PageFormat Format(int dpi, bool duplex) {
  PageFormat format;
  format.scanningSide = duplex ? 1 : 0;
  format.xResolution = dpi;
  format.yResolution = dpi;
  // 5616 and 2808 bytes are 1872 and 936 positions of three segment bytes each.
  format.width = dpi == 600 ? 5616 : 2808;
  format.bytesPerLine = format.width * (duplex ? 2 : 1);
  format.bitsPerSample = 8;
  format.samplesPerPixel = 1;
  return format;
}

std::vector<std::uint8_t> RandomBytes(std::size_t size, unsigned seed) {
  // Seeded so that each test sees the same data on every run.
  std::mt19937 random(seed);
  std::vector<std::uint8_t> bytes(size);
  for (auto& byte : bytes) {
    byte = static_cast<std::uint8_t>(random());
  }
  return bytes;
}

// Where the output pixel `pixel` of one side comes from in a raw line: the
// three segments follow each other in the output, each holding its kept
// positions; in the raw line every position carries segment 2, 1, 3 (each
// front then back when duplex).
std::size_t RawIndexOf(std::size_t pixel, std::size_t side, bool duplex, const SensorSegment* segments) {
  // The raw index is position * 3 * sides + slot * sides + side, where slot is the segment's place
  // in the raw order. In simplex, pixel 0 of the first segment, kept from position 11, maps to 11
  // * 3 + 1 = 34; the back side's byte of it in duplex is at 11 * 6 + 1 * 2 + 1 = 69.
  const std::size_t sides = duplex ? 2 : 1;
  // Segments 1, 2 and 3 sit at raw slots 1, 0 and 2.
  const std::size_t slotOfSegment[3] = {1, 0, 2};
  for (std::size_t segment = 0; segment < 3; ++segment) {
    if (pixel < segments[segment].keptCount) {
      const std::size_t position = segments[segment].firstKept + pixel;
      return position * 3 * sides + slotOfSegment[segment] * sides + side;
    }
    // A pixel past this segment's kept count moves on into the next segment.
    pixel -= segments[segment].keptCount;
  }
  ADD_FAILURE() << "pixel beyond the kept segments";
  return 0;
}

void ExpectConvertedLine(const std::uint8_t* out, const std::uint8_t* raw, int dpi, bool duplex) {
  const SensorSegment* segments = PageSegmentTable(dpi);
  // Only the kept pixels of each side are compared: 5104 at 600 dpi or 2552 at 300. The back side
  // starts right after the front's kept pixels, not at the format width.
  const std::size_t sideLength = dpi == 600 ? 5104 : 2552;
  for (std::size_t side = 0; side < (duplex ? 2u : 1u); ++side) {
    for (std::size_t pixel = 0; pixel < sideLength; ++pixel) {
      ASSERT_EQ(out[side * sideLength + pixel], raw[RawIndexOf(pixel, side, duplex, segments)])
          << "side " << side << " pixel " << pixel;
    }
  }
}

TEST(PageConversion, SimplexAt300DropsTheFirstElevenPositionsOfSegmentOne) {
  const PageFormat format = Format(300, false);
  // One simplex 300 dpi line of 936 positions, zero except for segment 1's bytes.
  std::vector<std::uint8_t> raw(2808, 0);
  // Mark segment 1's byte of every position with a value that names it.
  for (std::size_t position = 0; position < 936; ++position) {
    // Dropped positions get 0xEE and kept ones get 1 to 200, so no kept value equals 0xEE or 0.
    raw[3 * position + 1] = static_cast<std::uint8_t>(position < 11 ? 0xEE : 1 + position % 200);
  }
  const PageConverter::Converted converted = PageConverter::ConvertLines(format, raw);
  ASSERT_NE(converted.image, nullptr);
  const std::uint8_t* line = converted.image->GetLine(0);
  EXPECT_EQ(line[0], 1 + 11 % 200) << "segment 1 starts at position 11";
  EXPECT_EQ(line[924], 1 + 935 % 200) << "and keeps position 935 as its 925th pixel";
  for (std::size_t pixel = 0; pixel < 925; ++pixel) {
    ASSERT_NE(line[pixel], 0xEE) << "a dropped position was copied at " << pixel;
  }
  // The next output pixel comes from segment 2, whose raw bytes were left zero.
  EXPECT_EQ(line[925], 0) << "segment 2 follows";
}

TEST(PageConversion, LinesFollowTheSegmentTables) {
  for (int dpi : {300, 600}) {
    for (bool duplex : {false, true}) {
      SCOPED_TRACE(std::to_string(dpi) + (duplex ? " dpi duplex" : " dpi simplex"));
      const PageFormat format = Format(dpi, duplex);
      // Two full lines, so line indexing in the image is checked too; the seed varies with the
      // resolution.
      const std::vector<std::uint8_t> raw = RandomBytes(2 * static_cast<std::size_t>(format.bytesPerLine), dpi);
      const PageConverter::Converted converted = PageConverter::ConvertLines(format, raw);
      ASSERT_NE(converted.image, nullptr);
      const CImage& image = *converted.image;
      EXPECT_EQ(image.GetLines(), 2u);
      EXPECT_EQ(image.GetWidth(), static_cast<std::uint32_t>(format.width * (duplex ? 2 : 1)));
      EXPECT_EQ(image.GetBytesPerLine(), static_cast<std::uint32_t>(format.bytesPerLine));
      EXPECT_EQ(image.GetBitsPerSample(), 8u);
      EXPECT_EQ(image.GetLayout(), 1u);
      for (std::size_t line = 0; line < 2; ++line) {
        ExpectConvertedLine(image.GetLine(line), raw.data() + line * format.bytesPerLine, dpi, duplex);
      }
    }
  }
}

TEST(PageConversion, OtherResolutionsKeepTheRawLines) {
  PageFormat format = Format(600, false);
  // Only the horizontal resolution changes, to one without a segment table, and the image's first
  // bytes must equal the raw input.
  format.xResolution = 400;
  const std::vector<std::uint8_t> raw = RandomBytes(static_cast<std::size_t>(format.bytesPerLine), 4);
  const PageConverter::Converted converted = PageConverter::ConvertLines(format, raw);
  ASSERT_NE(converted.image, nullptr);
  EXPECT_EQ(std::vector<std::uint8_t>(converted.image->GetData(), converted.image->GetData() + raw.size()), raw);
}

TEST(PageConversion, PartialLineIsLeftUnconsumed) {
  const PageFormat format = Format(300, true);
  // Two and a half duplex lines: two are converted, and consumed counts only those two whole
  // lines.
  const std::vector<std::uint8_t> raw(format.bytesPerLine * 5 / 2, 1);
  const PageConverter::Converted converted = PageConverter::ConvertLines(format, raw);
  ASSERT_NE(converted.image, nullptr);
  EXPECT_EQ(converted.image->GetLines(), 2u);
  EXPECT_EQ(converted.consumed, 2u * format.bytesPerLine);
  // Less than one line gives no image at all.
  EXPECT_EQ(PageConverter::ConvertLines(format, std::span(raw).first(100)).image, nullptr);
}

// Drives a converter thread and collects what it posts.
class PageConverterThread : public ::testing::Test {
 protected:
  std::vector<MessagePtr> RunUntilEnd() {
    std::vector<MessagePtr> out;
    for (;;) {
      // Waits for each message; the end message is returned with the rest.
      MessagePtr message = output_.Get(true);
      const bool end = message->GetKind() == kMessageEnd;
      out.push_back(std::move(message));
      if (end) {
        return out;
      }
    }
  }

  void PostBlock(const std::vector<std::uint8_t>& bytes, std::size_t begin, std::size_t end) {
    // Each call posts the bytes from begin up to end as one data block.
    input_.Post(std::make_unique<CMsgBuffer>(bytes.data() + begin, end - begin));
  }

  CMessageQueue input_;
  CMessageQueue output_;
};

TEST_F(PageConverterThread, LineSplitAcrossBlocksIsJoinedAt300And600) {
  for (int dpi : {300, 600}) {
    SCOPED_TRACE(dpi);
    const PageFormat format = Format(dpi, true);
    const std::size_t lineBytes = static_cast<std::size_t>(format.bytesPerLine);
    const std::vector<std::uint8_t> raw = RandomBytes(5 * lineBytes, 7);
    // A fresh converter for each resolution shares the fixture's queues, and Join waits for its
    // thread before the next round.
    PageConverter converter(input_, output_, format);
    converter.Start();
    // 2.5 lines, then 2.5 lines: the middle line straddles the blocks.
    PostBlock(raw, 0, lineBytes * 5 / 2);
    // This block completes the half line left over from the first, so it yields three lines.
    PostBlock(raw, lineBytes * 5 / 2, 5 * lineBytes);
    input_.Post(std::make_unique<CMessageEnd>());
    std::vector<MessagePtr> out = RunUntilEnd();
    converter.Join();

    // 8, 10, image of 2 lines, image of 3 lines, end.
    ASSERT_EQ(out.size(), 5u);
    ASSERT_EQ(out[2]->GetKind(), kMessageImage);
    ASSERT_EQ(out[3]->GetKind(), kMessageImage);
    const auto& first = static_cast<const CMessageImage&>(*out[2]);
    const auto& second = static_cast<const CMessageImage&>(*out[3]);
    ASSERT_EQ(first.GetLines(), 2u);
    ASSERT_EQ(second.GetLines(), 3u);
    for (std::size_t line = 0; line < 5; ++line) {
      const std::uint8_t* converted = line < 2 ? first.GetLine(line) : second.GetLine(line - 2);
      ExpectConvertedLine(converted, raw.data() + line * lineBytes, dpi, true);
    }
  }
}

TEST_F(PageConverterThread, AnnouncesTheFormatBeforeTheFirstImageOfAPage) {
  const PageFormat format = Format(300, false);
  const std::vector<std::uint8_t> raw(3 * 2808, 0);
  PageConverter converter(input_, output_, format);
  converter.Start();
  PostBlock(raw, 0, 2808);
  PostBlock(raw, 2808, 2 * 2808);
  input_.Post(std::make_unique<CMessagePageEnd>());
  input_.Post(std::make_unique<CMessageLong>(PageConverter::kBitsPerSampleId, 8));
  PostBlock(raw, 0, 2808);
  input_.Post(std::make_unique<CMessageEnd>());
  std::vector<MessagePtr> out = RunUntilEnd();

  std::vector<int> kinds;
  for (const auto& message : out) {
    kinds.push_back(message->GetKind());
  }
  // In order: two announcements, two images, the page end, two fresh announcements, the second
  // page's image and the end. The posted bits-per-sample message itself is not among them.
  EXPECT_EQ(kinds, (std::vector<int>{2, 2, 7, 7, 9, 2, 2, 7, 1}));
  // The announcements carry id 8 with 8 bits per sample and id 10 with the line length.
  const auto& bits = static_cast<const CMessageLong&>(*out[0]);
  const auto& bytesPerLine = static_cast<const CMessageLong&>(*out[1]);
  EXPECT_EQ(bits.GetId(), 8);
  EXPECT_EQ(bits.GetValue(), 8);
  EXPECT_EQ(bytesPerLine.GetId(), 10);
  EXPECT_EQ(bytesPerLine.GetValue(), 2808);
}

TEST_F(PageConverterThread, SettingMessagesChangeTheFormatAndOnlyFormatAnnouncementsAreSwallowed) {
  PageFormat format = Format(600, false);
  PageConverter converter(input_, output_, format);
  converter.Start();
  // The page becomes 300 dpi duplex: the announcements are swallowed, the
  // resolution and scanning side go on to the consumer.
  input_.Post(std::make_unique<CMessageLong>(2, 300));
  input_.Post(std::make_unique<CMessageLong>(1, 1));
  input_.Post(std::make_unique<CMessageLong>(4, 2808));
  // Both announcement ids are swallowed, then announced again with the converter's own values
  // before the image.
  input_.Post(std::make_unique<CMessageLong>(PageConverter::kBytesPerLineId, 5616));
  input_.Post(std::make_unique<CMessageLong>(PageConverter::kBitsPerSampleId, 8));
  // 5616 bytes are one 300 dpi duplex line, so the image is checked against that layout.
  const std::vector<std::uint8_t> raw = RandomBytes(5616, 3);
  PostBlock(raw, 0, raw.size());
  input_.Post(std::make_unique<CMessageStart>());
  input_.Post(std::make_unique<CMessageEnd>());
  std::vector<MessagePtr> out = RunUntilEnd();

  std::vector<int> ids;
  for (const auto& message : out) {
    if (message->GetKind() == kMessageLong) {
      ids.push_back(static_cast<const CMessageLong&>(*message).GetId());
    }
  }
  // The three setting ids pass in order, followed by the fresh announcements 8 and 10.
  EXPECT_EQ(ids, (std::vector<int>{2, 1, 4, 8, 10}));
  ASSERT_EQ(out[5]->GetKind(), kMessageImage);
  ExpectConvertedLine(static_cast<const CMessageImage&>(*out[5]).GetLine(0), raw.data(), 300, true);
  EXPECT_EQ(out[6]->GetKind(), kMessageStart) << "other kinds pass unchanged";
}

TEST_F(PageConverterThread, PageEndingInAPartialLineIsReportedAndTheRestDropped) {
  const PageFormat format = Format(300, false);
  const std::vector<std::uint8_t> raw(2808 + 100, 0x11);
  std::vector<std::string> notices;
  // The fourth argument is left at its default, and the fifth collects notices.
  PageConverter converter(input_, output_, format, {},
                          [&notices](const std::string& text) { notices.push_back(text); });
  converter.Start();
  // One full line plus 100 bytes; at the page end the 100 bytes are reported and discarded.
  PostBlock(raw, 0, raw.size());
  input_.Post(std::make_unique<CMessagePageEnd>());
  const std::vector<std::uint8_t> next(2808, 0x22);
  PostBlock(next, 0, next.size());
  input_.Post(std::make_unique<CMessageEnd>());
  std::vector<MessagePtr> out = RunUntilEnd();
  converter.Join();

  EXPECT_EQ(notices, std::vector<std::string>{"pData->GetSize() = 100"});
  // The next page's line starts clean, not with the old page's 100 bytes.
  const CMessageImage* last = nullptr;
  for (const auto& message : out) {
    if (message->GetKind() == kMessageImage) {
      last = static_cast<const CMessageImage*>(message.get());
    }
  }
  ASSERT_NE(last, nullptr);
  EXPECT_EQ(last->GetLines(), 1u);
  // A first byte of 0x22 shows that the old page's leftover was not put in front of the new line.
  EXPECT_EQ(last->GetLine(0)[0], 0x22);
}

TEST_F(PageConverterThread, BlocksWithoutALineLengthAreDroppedNotHeld) {
  PageFormat format = Format(300, false);
  // With no line length, data blocks cannot be split into lines.
  format.bytesPerLine = 0;
  PageConverter converter(input_, output_, format);
  converter.Start();
  // This block is dropped, not held until a line length arrives.
  PostBlock(std::vector<std::uint8_t>(1000, 0x33), 0, 1000);
  input_.Post(std::make_unique<CMessageLong>(PageConverter::kBytesPerLineId, 2808));
  PostBlock(std::vector<std::uint8_t>(2808, 0x44), 0, 2808);
  input_.Post(std::make_unique<CMessageEnd>());
  std::vector<MessagePtr> out = RunUntilEnd();
  converter.Join();

  // Only the 2808-byte block posted after the line length became an image.
  ASSERT_EQ(out.size(), 4u);  // 8, 10, image, end
  const auto& image = static_cast<const CMessageImage&>(*out[2]);
  EXPECT_EQ(image.GetLines(), 1u);
  EXPECT_EQ(image.GetLine(0)[0], 0x44);
}

TEST_F(PageConverterThread, DestroyingAWaitingConverterEndsItsThread) {
  {
    PageConverter converter(input_, output_, Format(600, true));
    converter.Start();
    EXPECT_TRUE(converter.IsRunning());
  }
  // Get(false) is checked for null, so the end message must already be there once the destructor
  // of the waiting converter has returned.
  MessagePtr end = output_.Get(false);
  ASSERT_NE(end, nullptr);
  EXPECT_EQ(end->GetKind(), kMessageEnd);
}

}  // namespace
