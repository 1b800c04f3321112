/*
 * Tests for the message types that carry progress and image data, the memory block under images,
 * the result set, and the status output. Every message reports a kind code and an identifier
 * through the CMessageAny base. Image messages keep a fixed-size record that describes their pixel
 * buffer. CMemoryBlock grows and shrinks a byte buffer and can hand it to another block.
 * ShowStatus posts a string message with identifier 56 to a progress queue and also writes the
 * text to the log.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "base/CMemoryBlock.h"
#include "base/CMessage.h"
#include "base/CMessageImage.h"
#include "base/CMessageLong.h"
#include "base/CMessageQueue.h"
#include "base/CMessageString.h"
#include "base/CResultSet.h"
#include "base/Log.h"
#include "base/ShowStatus.h"
#include "support/TempDir.h"

namespace {

TEST(MessageKinds, EveryMessageReportsItsKind) {
  EXPECT_EQ(CMessageStart().GetKind(), 0);
  EXPECT_EQ(CMessageEnd().GetKind(), 1);
  EXPECT_EQ(CMessageLong(8, 12).GetKind(), 2);
  EXPECT_EQ(CMessageImage().GetKind(), 7);
  EXPECT_EQ(CMessagePageStart().GetKind(), 8);
  EXPECT_EQ(CMessagePageEnd().GetKind(), 9);
  EXPECT_EQ(CMessageString(56, "x").GetKind(), 11);
}

TEST(MessageKinds, AnyMessageGivesItsIdentifierThroughTheBase) {
  std::vector<std::unique_ptr<CMessageAny>> messages;
  messages.push_back(std::make_unique<CMessageLong>(10, -1));
  messages.push_back(std::make_unique<CMessageString>(56, "Regist Adjustment"));
  EXPECT_EQ(messages[0]->GetId(), 10);
  EXPECT_EQ(messages[1]->GetId(), 56);
  // The downcasts depend on knowing each element's concrete type from the order of push_back.
  EXPECT_EQ(static_cast<CMessageLong&>(*messages[0]).GetValue(), -1);
  EXPECT_EQ(static_cast<CMessageString&>(*messages[1]).GetText(), "Regist Adjustment");
}

TEST(MessageImage, RecordDescribesTheImage) {
  CMessageImage image;
  // The data size is lines times bytes per line: 3 × 11232 = 33696. The Y resolution is not given,
  // so it takes the X resolution.
  ASSERT_TRUE(image.Create(11232, 3, 11232, 8, 1, 600));
  const tagVXEIMAGEINFO2& info = image.GetInfo();
  EXPECT_EQ(info.recordSize, 68u);
  EXPECT_EQ(info.address, 0u);
  EXPECT_EQ(info.width, 11232u);
  EXPECT_EQ(info.lines, 3u);
  EXPECT_EQ(info.bytesPerLine, 11232u);
  EXPECT_EQ(info.dataSize, 3u * 11232u);
  EXPECT_EQ(info.layout, 1u);
  EXPECT_EQ(info.xResolution, 600u);
  EXPECT_EQ(info.yResolution, 600u) << "a Y resolution of -1 takes the X resolution";
  EXPECT_EQ(image.GetDataSize(), 3u * 11232u);
  EXPECT_EQ(image.GetData()[image.GetDataSize() - 1], 0) << "new pixels are zero";
}

TEST(MessageImage, WholeLineHoldsEveryPlaneWhenPlaneSequential) {
  CImage planar;
  ASSERT_TRUE(planar.Create(100, 2, 100, 8, 3, 300, 150, kLayoutPlanar));
  // In the planar layout a line holds all three planes, so the given 100 bytes per line become 300
  // and two lines take 600 bytes. The interleaved image is given 300 directly and ends at the same
  // sizes.
  EXPECT_EQ(planar.GetLineBytes(), 300u);
  EXPECT_EQ(planar.GetDataSize(), 600u);
  EXPECT_EQ(planar.GetYResolution(), 150u);
  EXPECT_EQ(planar.GetLine(1) - planar.GetLine(0), 300);

  CImage interleaved;
  ASSERT_TRUE(interleaved.Create(100, 2, 300, 8, 3, 300, -1, kLayoutInterleaved));
  EXPECT_EQ(interleaved.GetLineBytes(), 300u);
  EXPECT_EQ(interleaved.GetDataSize(), 600u);
}

TEST(MessageImage, SizeBeyondTheRecordFieldsIsRefusedAndKeepsTheImage) {
  CImage image;
  ASSERT_TRUE(image.Create(4, 1, 4, 8, 1, 600));
  image.GetData()[0] = 7;
  // 70000 × 70000 bytes don't fit the record's fields; Create fails and leaves the earlier 4-pixel
  // image and its data in place.
  EXPECT_FALSE(image.Create(70000, 70000, 70000, 8, 1, 600));
  EXPECT_EQ(image.GetWidth(), 4u);
  EXPECT_EQ(image.GetData()[0], 7);
}

TEST(MessageImage, CopyFromCopiesRecordPixelsAndPolarity) {
  CImage source;
  ASSERT_TRUE(source.Create(3, 2, 4, 1, 1, 200));
  std::memset(source.GetData(), 0xA5, source.GetDataSize());
  source.SetPolarity(true);
  CImage copy;
  ASSERT_TRUE(copy.CopyFrom(source));
  // The record bytes match exactly while the pixels sit in a separate buffer; 2 lines of 4 bytes
  // give 8 bytes.
  EXPECT_EQ(std::memcmp(&copy.GetInfo(), &source.GetInfo(), sizeof(tagVXEIMAGEINFO2)), 0);
  ASSERT_EQ(copy.GetDataSize(), 8u);
  EXPECT_EQ(copy.GetData()[7], 0xA5);
  EXPECT_NE(copy.GetData(), source.GetData());
  EXPECT_TRUE(copy.GetPolarity());
}

TEST(MemoryBlock, GrowKeepsContentsAndShrinkKeepsCapacity) {
  CMemoryBlock block;
  ASSERT_TRUE(block.Resize(4));
  std::memcpy(block.GetData(), "abcd", 4);
  ASSERT_TRUE(block.Resize(1000));
  EXPECT_EQ(std::memcmp(block.GetData(), "abcd", 4), 0);
  // Bytes added by growing are zero.
  EXPECT_EQ(block.GetData()[999], 0);
  EXPECT_EQ(block.GetCapacity(), 1000u);

  const std::uint8_t* memory = block.GetData();
  ASSERT_TRUE(block.Resize(10));
  EXPECT_EQ(block.GetSize(), 10u);
  EXPECT_EQ(block.GetCapacity(), 1000u);
  EXPECT_EQ(block.GetData(), memory) << "shrinking does not move the memory";

  block.GetData()[9] = 0xEE;
  ASSERT_TRUE(block.Resize(2));
  ASSERT_TRUE(block.Resize(10));
  EXPECT_EQ(block.GetData()[9], 0) << "bytes that come back into the size are zero";

  // Resizing to 0 frees the memory: the data pointer becomes null and the capacity 0.
  ASSERT_TRUE(block.Resize(0));
  EXPECT_EQ(block.GetData(), nullptr);
  EXPECT_EQ(block.GetCapacity(), 0u);
}

TEST(MemoryBlock, FailedGrowReportsFalseAndKeepsTheOldMemory) {
  CMemoryBlock block;
  ASSERT_TRUE(block.Resize(16));
  block.Fill(0x5A);
  // A size one above the allocation limit is refused before anything is freed, so the 16 filled
  // bytes survive.
  EXPECT_FALSE(block.Resize(CMemoryBlock::AllocationLimit() + 1));
  EXPECT_EQ(block.GetSize(), 16u);
  EXPECT_EQ(block.GetData()[15], 0x5A);
  block.Zero();
  EXPECT_EQ(block.GetData()[15], 0);
}

TEST(MemoryBlock, DetachAndAttachHandTheMemoryOver) {
  CMemoryBlock first;
  ASSERT_TRUE(first.Resize(8));
  first.Fill(3);
  const std::uint8_t* memory = first.GetData();
  CMemoryBlock::Contents contents = first.Detach();
  EXPECT_EQ(first.GetData(), nullptr);
  EXPECT_EQ(first.GetSize(), 0u);
  EXPECT_EQ(contents.size, 8u);

  CMemoryBlock second;
  ASSERT_TRUE(second.Resize(100));
  // Attach drops the block's own 100 bytes and takes the detached pointer, with a capacity equal
  // to the 8 bytes handed over.
  second.Attach(std::move(contents));
  EXPECT_EQ(second.GetData(), memory);
  EXPECT_EQ(second.GetSize(), 8u);
  EXPECT_EQ(second.GetCapacity(), 8u);
  EXPECT_EQ(second.GetData()[7], 3);
}

TEST(ResultSet, PrefixRemovalTakesThePageAndItsItems) {
  CResultSet results;
  results.Append("Sensor Check.Sensor Off check.result=OK");
  results.Append("Motor Check.result=NG");
  results.Append("Sensor Check.result=OK");
  // The prefix removes both the page line and its item line, and the count of 2 is returned.
  EXPECT_EQ(results.RemoveWithPrefix("Sensor Check"), 2u);
  EXPECT_EQ(results.GetLines(), std::vector<std::string>{"Motor Check.result=NG"});
  results.Clear();
  EXPECT_EQ(results.GetCount(), 0u);
}

TEST(ResultSet, ConcurrentAppendsAreAllKept) {
  CResultSet results;
  std::vector<std::thread> pages;
  for (int page = 0; page < 4; ++page) {
    pages.emplace_back([&results, page] {
      for (int item = 0; item < 500; ++item) {
        results.Append("Page" + std::to_string(page) + ".result=OK");
        // Walk runs while other threads append; each call comes after this thread's own append, so
        // the list is never empty. 4 pages × 500 appends give 2000.
        results.Walk([](const std::list<std::string>& lines) { EXPECT_FALSE(lines.empty()); });
      }
    });
  }
  for (auto& page : pages) {
    page.join();
  }
  EXPECT_EQ(results.GetCount(), 2000u);
}

std::string ReadText(const std::filesystem::path& path) {
  std::ifstream stream(path, std::ios::binary);
  std::ostringstream text;
  text << stream.rdbuf();
  return text.str();
}

TEST(ShowStatus, PostsIdentifier56AndLogsTheText) {
  testsupport::TempDir folder;
  SetLogFile((folder / "status.log").string());
  CMessageQueue progress;
  // The message goes to the queue given here, and the text goes to the log with CR LF.
  ShowStatus(progress, "Regist Adjustment");
  SetLogFile("");

  MessagePtr message = progress.Get(false);
  ASSERT_NE(message, nullptr);
  ASSERT_EQ(message->GetKind(), kMessageString);
  const auto& status = static_cast<const CMessageString&>(*message);
  EXPECT_EQ(status.GetId(), 56);
  EXPECT_EQ(status.GetText(), "Regist Adjustment");
  EXPECT_NE(ReadText(folder / "status.log").find("Regist Adjustment\r\n"), std::string::npos);
}

TEST(ShowStatus, TextGoesToTheRegisteredProgressQueueOnly) {
  CMessageQueue progress;
  // The one-argument form posts only to the queue registered with SetProgressQueue; with none
  // registered, "before" and "after" go nowhere.
  ShowStatus("before");
  SetProgressQueue(&progress);
  ShowStatus("during");
  SetProgressQueue(nullptr);
  ShowStatus("after");

  ASSERT_EQ(progress.GetCount(), 1u);
  MessagePtr message = progress.Get(false);
  EXPECT_EQ(static_cast<const CMessageString&>(*message).GetText(), "during");
}

}  // namespace
