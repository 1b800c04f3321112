// Failures in the page pipeline: whatever fails, the error reaches the
// caller, every thread of the pipeline has ended, and the scanner object can
// scan again.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "CaptureBench.h"
#include "base/CMessageImage.h"
#include "base/CMessageLong.h"
#include "base/CMessageQueue.h"
#include "link/CCmdError.h"
#include "scanner/PageReader.h"
#include "scanner/ScanPage.h"
#include "scanner/ScanPagePipeline.h"

namespace capturetest {
namespace {

void PostPageJob(CMessageQueue& commands, int lines) {
  commands.Post(std::make_unique<CMessageLong>(kSettingScanOption, 253));
  commands.Post(std::make_unique<CMessageLong>(kSettingXResolution, 300));
  commands.Post(std::make_unique<CMessageLong>(kSettingYResolution, 300));
  commands.Post(std::make_unique<CMessageLong>(kSettingWidth, -1));
  commands.Post(std::make_unique<CMessageLong>(kSettingLength, lines));
  commands.Post(std::make_unique<CMessageLong>(kSettingBitsPerSample, 8));
  commands.Post(std::make_unique<CMessageLong>(kSettingSamplesPerPixel, 1));
  commands.Post(std::make_unique<CMessageStart>());
}

// Takes image-queue messages until the end message; returns their kinds.
std::vector<int> DrainUntilEnd(CMessageQueue& images) {
  std::vector<int> kinds;
  for (;;) {
    MessagePtr message = images.Get(true);
    kinds.push_back(message->GetKind());
    if (message->GetKind() == kMessageEnd) {
      return kinds;
    }
  }
}

bool AllQueuesEmpty(CScanner& scanner) {
  for (std::size_t queue = 0; queue < CScanner::kMessageQueueCount; ++queue) {
    if (!scanner.MessageQueue(static_cast<CScanner::QueueIndex>(queue)).IsEmpty()) {
      return false;
    }
  }
  return true;
}

class PagePipelineErrorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(bench_.Connect());
    CScannerLumo& scanner = bench_.Scanner();
    scanner.xResolution = scanner.yResolution = 300;
    scanner.scanningSide = 0;
  }

  // A page scan succeeds afterwards: nothing of the failed one is left.
  void ExpectAnotherPageWorks() {
    bench_.Device().RemovePaper();
    bench_.Device().LoadPaper(1);
    bench_.Scanner().firstModeSwitch = 1;
    CImage page;
    EXPECT_TRUE(ScanPage(bench_.Scanner(), page));
    EXPECT_GT(page.GetLines(), 3000u);
  }

  CaptureBench bench_;
};

TEST_F(PagePipelineErrorTest, CommandErrorInTheMiddleOfAPageEndsTheScan) {
  // The page is about 11 MB at 300 dpi; the third 1 MiB read fails.
  bench_.Device().LoadPaper(1);
  bench_.Recorder().FailNth(kRead10, 3, sim::sense::kJam);
  CImage page;
  try {
    ScanPage(bench_.Scanner(), page);
    FAIL() << "no error";
  } catch (const CCmdError& error) {
    EXPECT_TRUE(error.Matches(sim::sense::kJam.key, sim::sense::kJam.asc, sim::sense::kJam.ascq));
  }
  EXPECT_EQ(page.GetLines(), 0u) << "no half page is handed out";
  EXPECT_TRUE(AllQueuesEmpty(bench_.Scanner()));
  ExpectAnotherPageWorks();
}

TEST_F(PagePipelineErrorTest, FailedStartEndsTheScan) {
  // No paper in the feeder: the scanner refuses the start.
  bench_.Device().RemovePaper();
  CImage page;
  EXPECT_THROW(ScanPage(bench_.Scanner(), page), CCmdError);
  EXPECT_TRUE(AllQueuesEmpty(bench_.Scanner()));
  ExpectAnotherPageWorks();
}

TEST_F(PagePipelineErrorTest, ErrorMessagesInTheCommandQueueFailTheJob) {
  // Before the start: no scan at all. After the page: the page came, then
  // the error ends the job.
  for (const bool afterPage : {false, true}) {
    SCOPED_TRACE(afterPage ? "after the page" : "before the start");
    CScannerLumo& scanner = bench_.Scanner();
    ScanPagePipeline pipeline(scanner);
    CMessageQueue& commands = pipeline.Commands();
    if (afterPage) {
      PostPageJob(commands, 8);
    }
    commands.Post(std::make_unique<CCmdError>(std::string("stopped by the operator")));
    pipeline.Start();
    const std::vector<int> kinds = DrainUntilEnd(pipeline.Images());
    pipeline.Join();
    EXPECT_FALSE(pipeline.IsRunning());
    ASSERT_GE(kinds.size(), 2u);
    EXPECT_EQ(kinds[kinds.size() - 2], kMessageCmdError);
    const bool pageEnded = std::find(kinds.begin(), kinds.end(), kMessagePageEnd) != kinds.end();
    EXPECT_EQ(pageEnded, afterPage);
    const std::vector<RecordedCommand> sent = bench_.Recorder().Take();
    EXPECT_EQ(Find(sent, kStartScan) != nullptr, afterPage);
    for (std::size_t queue = 0; queue < CScanner::kMessageQueueCount; ++queue) {
      scanner.MessageQueue(static_cast<CScanner::QueueIndex>(queue)).Clear();
    }
  }
}

TEST_F(PagePipelineErrorTest, CancellingInTheMiddleOfAPageJoinsBothThreads) {
  CScannerLumo& scanner = bench_.Scanner();
  {
    ScanPagePipeline pipeline(scanner);
    PostPageJob(pipeline.Commands(), 2000);  // several 1 MiB blocks
    pipeline.Start();
    // Wait for the first image, then give up on the page.
    for (;;) {
      MessagePtr message = pipeline.Images().Get(true);
      if (message->GetKind() == kMessageImage) {
        break;
      }
    }
    pipeline.Cancel();
    const std::vector<int> kinds = DrainUntilEnd(pipeline.Images());
    pipeline.Join();
    EXPECT_FALSE(pipeline.IsRunning());
    EXPECT_NE(std::find(kinds.begin(), kinds.end(), kMessagePageEnd), kinds.end());
  }
  {
    // Destroyed while it runs, without anybody draining it.
    ScanPagePipeline pipeline(scanner);
    PostPageJob(pipeline.Commands(), 2000);
    pipeline.Start();
  }
  for (std::size_t queue = 0; queue < CScanner::kMessageQueueCount; ++queue) {
    scanner.MessageQueue(static_cast<CScanner::QueueIndex>(queue)).Clear();
  }
  ExpectAnotherPageWorks();
}

TEST_F(PagePipelineErrorTest, ReaderErrorsAlwaysEndTheStream) {
  // A failed window page before the scan: the reader posts the error and
  // the end message; nothing waits for data.
  CMessageQueue commands;
  CMessageQueue output;
  PostPageJob(commands, 8);
  commands.Post(std::make_unique<CMessageEnd>());
  bench_.Recorder().FailNth(kSetWindow, 1, sim::sense::kInvalidFieldInParameters);
  PageReader reader(bench_.Scanner(), commands, output);
  reader.Start();
  reader.Join();
  EXPECT_FALSE(reader.IsRunning());
  std::vector<int> kinds;
  while (MessagePtr message = output.Get(false)) {
    kinds.push_back(message->GetKind());
  }
  ASSERT_GE(kinds.size(), 2u);
  EXPECT_EQ(kinds[kinds.size() - 2], kMessageCmdError);
  EXPECT_EQ(kinds.back(), kMessageEnd);
  EXPECT_EQ(std::count(kinds.begin(), kinds.end(), kMessageBuffer), 0);
}

}  // namespace
}  // namespace capturetest
