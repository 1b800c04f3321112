// Whole-page scans through the page pipeline on the virtual scanner: the
// page that ScanPage returns is the sheet the scanner fed, and the reader
// announces, reads and ends a page in the order the converter expects.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "CaptureBench.h"
#include "base/CMessageImage.h"
#include "base/CMessageLong.h"
#include "base/CMessageQueue.h"
#include "base/CMsgBuffer.h"
#include "platform/Clock.h"
#include "scanner/CapturePages.h"
#include "scanner/PageReader.h"
#include "scanner/ScanPage.h"
#include "scanner/ScanPagePipeline.h"
#include "sim/imaging/Scene.h"

namespace capturetest {
namespace {

// Picks the scene seed by scanner model, so that the reflectance computed below matches what the
// virtual device images; any model other than Mx5270A gets the second seed.
std::uint64_t DeviceSeed(sim::Model model) {
  return model == sim::Model::Mx5270A ? 0x5270 : 0x5290;
}

// Rows in which the sheet faces the sensors, as the imaging model places
// the sheet: [first, end).
struct SheetRows {
  // First row at the target resolution in which the sheet is under the sensors; never below 0.
  std::int64_t first = 0;
  // One past the last sheet row, so the range is half-open and end - first is the sheet's row
  // count.
  std::int64_t end = 0;
};

// Rounds the quotient up for a positive b: for a >= 0 it adds b - 1 before dividing (7/2 gives 4);
// for a < 0, truncation toward zero already rounds up, so -7/2 gives -(7/2) = -3 = ceil(-3.5).
std::int64_t CeilDiv(std::int64_t a, std::int64_t b) {
  return a >= 0 ? (a + b - 1) / b : -((-a) / b);
}

// Maps the sheet's edges, given in 600 dpi rows, to image rows at yResolution using the device's
// calibration offset, rounding up so a row counts only once the sheet has reached it.
SheetRows RowsOfSheet(sim::VirtualScanner& device, int yResolution) {
  const auto resist = device.GetStatus().calibration.resist[0];
  // The calibration value is read as a signed 16-bit number, so it can shift the sheet either way,
  // and the imaging model's leading-edge error is added on top.
  const std::int64_t shift = static_cast<std::int16_t>(resist[1]) + sim::ImagingEngine::kLeadingEdgeError600;
  const auto rowAt = [&](std::int64_t y600) {
    // Rows before the window clamp to 0: with shift -40 at 300 dpi, y600 = 0 gives ceil(40 * 300 /
    // 600) = row 20; with shift 100 it gives ceil(-50) = -50, which clamps to 0.
    return std::max<std::int64_t>(0, CeilDiv((y600 - shift) * yResolution, 600));
  };
  return {rowAt(0), rowAt(sim::scene::kSheetLength600)};
}

// The processed 8-bit value of image pixel i of one side: a perfect white
// at the glass gives 250, so the value is 250 times what the pixel sees.
double ProcessedLevel(const sim::scene::View& view, sim::Side side, int pixel, int resolution, std::uint64_t seed) {
  // Each image pixel averages 600 / resolution source columns: 2 at 300 dpi, 1 at 600 dpi; the
  // tests only use resolutions that divide 600.
  const int step = 600 / resolution;
  double sum = 0.0;
  for (int k = 0; k < step; ++k) {
    sum += sim::scene::Reflectance(view, side, pixel * step + k, seed);
  }
  // The mean reflectance of those columns is scaled by the engine's processed white, so a
  // reflectance of 1 maps to the processed white level.
  return sim::ImagingEngine::kProcessedWhite * sum / step;
}

class PagePipelineTest : public ::testing::Test {
 protected:
  // Every test needs a connected bench, so a failed connect stops the test before it touches the
  // scanner.
  void SetUp() override { ASSERT_TRUE(bench_.Connect()); }

  // Low light, so that no pixel saturates: the processed page then shows
  // exactly what the sheet reflects.
  void DimLights() {
    // Quarters each of the three colour values of every LED group (integer division, so 1023
    // becomes 255) and sends them to the device; this must happen before ScanPage for the scan to
    // use it.
    CScannerLumo& scanner = bench_.Scanner();
    for (auto& group : scanner.activeLeds) {
      for (std::size_t colour = 0; colour < 3; ++colour) {
        group[colour] = static_cast<std::uint16_t>(group[colour] / 4);
      }
    }
    SendSensorSettings(scanner);
  }

  CaptureBench bench_;
};

TEST_F(PagePipelineTest, ScanPageReturnsTheSheetTheScannerFed) {
  struct Case {
    int resolution;
    int sides;
    bool endAtPaperEnd;
  };
  // Three cases: 300 dpi simplex ending at the window length, 300 dpi duplex ending at the paper
  // end, and 600 dpi simplex ending at the paper end.
  for (const Case c : {Case{300, 1, false}, Case{300, 2, true}, Case{600, 1, true}}) {
    SCOPED_TRACE(std::to_string(c.resolution) + " dpi, sides " + std::to_string(c.sides));
    CScannerLumo& scanner = bench_.Scanner();
    bench_.Device().LoadPaper(1, sim::Media::RegistrationChart);
    scanner.xResolution = scanner.yResolution = static_cast<std::uint16_t>(c.resolution);
    // scanningSide is 0 for one side and 1 for both.
    scanner.scanningSide = c.sides - 1;
    // The test pairs firstModeSwitch = 1 with pages that stop at the sheet's trailing edge instead
    // of at the window length.
    scanner.firstModeSwitch = c.endAtPaperEnd ? 1 : 0;
    DimLights();

    CImage page;
    ASSERT_TRUE(ScanPage(scanner, page));

    const SheetRows sheet = RowsOfSheet(bench_.Device(), c.resolution);
    // maxLengthDots counts 600 dpi rows, so at 300 dpi the window has half as many lines.
    const std::int64_t windowLines = static_cast<std::int64_t>(scanner.maxLengthDots) * c.resolution / 600;
    // Without the paper-end stop, the page is the full window.
    std::int64_t trailing = windowLines;
    if (c.endAtPaperEnd) {
      const auto resist = bench_.Device().GetStatus().calibration.resist[0];
      const std::int64_t shift = static_cast<std::int16_t>(resist[1]) + sim::ImagingEngine::kLeadingEdgeError600;
      // With the paper-end stop, the line count is the sheet length plus the signed trailing
      // calibration and edge error, minus the leading shift, converted to the target resolution
      // and rounded up.
      trailing = CeilDiv((sim::scene::kSheetLength600 + static_cast<std::int16_t>(resist[0]) +
                          sim::ImagingEngine::kTrailingEdgeError600 - shift) *
                             c.resolution,
                         600);
    }
    // The sensor delivers 5616 pixels per side at 600 dpi, so 2808 at 300 dpi; the page width is
    // this times the side count.
    const int sensorWidth = 5616 * c.resolution / 600;
    // The image part of each side once the dummy pixels are removed; pixel values are checked only
    // over this part.
    const int imageSide = c.resolution == 600 ? 5104 : 2552;
    EXPECT_EQ(page.GetLines(), static_cast<std::uint32_t>(trailing));
    EXPECT_EQ(page.GetWidth(), static_cast<std::uint32_t>(sensorWidth * c.sides));
    EXPECT_EQ(page.GetBitsPerSample(), 8u);
    EXPECT_EQ(page.GetSamplesPerPixel(), 1u);
    EXPECT_EQ(page.GetXResolution(), static_cast<std::uint32_t>(c.resolution));
    // Guarantees that the index side * imageSide + pixel used below stays inside every line.
    ASSERT_GE(page.GetLineBytes(), static_cast<std::size_t>(imageSide * c.sides));

    // Column means over rows on the sheet against what each side sees.
    const sim::scene::View chart{sim::scene::Surface::Sheet, sim::Media::RegistrationChart};
    // Starts two rows past the sheet's first row, clear of the leading edge.
    const std::int64_t firstRow = sheet.first + 2;
    const int rows = 32;
    // The 32 averaged rows must all lie inside the page.
    ASSERT_LT(firstRow + rows, static_cast<std::int64_t>(page.GetLines()));
    int mismatches = 0;
    for (int side = 0; side < c.sides; ++side) {
      for (int pixel = 0; pixel < imageSide; ++pixel) {
        double sum = 0.0;
        for (int row = 0; row < rows; ++row) {
          // Both sides sit next to each other in one line: the back side's pixels start at
          // imageSide.
          sum += page.GetLine(static_cast<std::size_t>(firstRow + row))[side * imageSide + pixel];
        }
        const double expected = ProcessedLevel(chart, side == 0 ? sim::Side::Front : sim::Side::Back, pixel,
                                               c.resolution, DeviceSeed(bench_.Model()));
        // A column may differ from the model by up to 1.5 levels; every mismatch is counted, but
        // only the first five are reported, to keep the output short.
        if (std::abs(sum / rows - expected) > 1.5 && ++mismatches <= 5) {
          ADD_FAILURE() << "side " << side << " pixel " << pixel << ": " << sum / rows << ", the sheet gives "
                        << expected;
        }
      }
    }
    EXPECT_EQ(mismatches, 0);
    // Only in the window-length case can the page run past the sheet; the row just after the
    // sheet's end must be black across the front side's image pixels.
    if (!c.endAtPaperEnd && sheet.end + 1 < static_cast<std::int64_t>(page.GetLines())) {
      // Past the trailing edge the image processor sends nothing.
      const std::uint8_t* line = page.GetLine(static_cast<std::size_t>(sheet.end + 1));
      EXPECT_EQ(*std::max_element(line, line + imageSide), 0);
    }
    // The reader left the page's settings behind.
    EXPECT_EQ(scanner.bitsPerSample, 8);
    EXPECT_EQ(scanner.samplesPerPixel, 1);
    EXPECT_EQ(scanner.width, sensorWidth);
    EXPECT_EQ(scanner.length, windowLines);
    EXPECT_EQ(scanner.scanOption, 0);
    // No message of the page is left in any of the scanner's queues.
    for (std::size_t queue = 0; queue < CScanner::kMessageQueueCount; ++queue) {
      EXPECT_TRUE(scanner.MessageQueue(static_cast<CScanner::QueueIndex>(queue)).IsEmpty());
    }
  }
}

TEST_F(PagePipelineTest, NoPageWithoutData) {
  // A stop request before the first read: the reader reads nothing, the page
  // ends empty and ScanPage leaves the image alone.
  CScannerLumo& scanner = bench_.Scanner();
  bench_.Device().LoadPaper(1);
  scanner.xResolution = scanner.yResolution = 300;
  // The stop request is set before the scan so that no read happens; it is cleared at the end so
  // the scanner is not left stopping.
  scanner.SetStopRequest(true);
  // Queues a status text; the count checked below shows that the scan did not consume it.
  scanner.ShowStatus("Regist Adjustment");
  std::vector<std::size_t> progress;
  CImage page;
  // ScanPage reports false for a page without data, and the progress callback is never called.
  EXPECT_FALSE(ScanPage(scanner, page, {}, [&progress](std::size_t lines) { progress.push_back(lines); }));
  EXPECT_EQ(page.GetLines(), 0u);
  EXPECT_TRUE(progress.empty());
  EXPECT_EQ(scanner.ProgressQueue().GetCount(), 1u) << "a status text not yet shown survives the scan";
  scanner.SetStopRequest(false);
}

TEST_F(PagePipelineTest, ProgressCountsTheLinesAsTheyArrive) {
  CScannerLumo& scanner = bench_.Scanner();
  bench_.Device().LoadPaper(1);
  scanner.xResolution = scanner.yResolution = 300;
  scanner.scanningSide = 0;
  scanner.firstModeSwitch = 1;
  std::vector<std::size_t> progress;
  CImage page;
  ASSERT_TRUE(ScanPage(scanner, page, {}, [&progress](std::size_t lines) { progress.push_back(lines); }));
  // A page of several read blocks must report progress more than once, in non-decreasing order,
  // ending at the page's line count.
  ASSERT_GT(progress.size(), 2u) << "a page of several blocks reports more than once";
  EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
  EXPECT_EQ(progress.back(), page.GetLines());
}

// The page handed on stretch by stretch has the shape of the page ScanPage
// joins from the same kind of sheet (ScanPage itself is these stretches
// joined; its content is checked against the sheet above).
TEST_F(PagePipelineTest, StretchesHandedOnMakeThePageScanPageJoins) {
  CScannerLumo& scanner = bench_.Scanner();
  scanner.xResolution = scanner.yResolution = 300;
  scanner.scanningSide = 1;
  scanner.firstModeSwitch = 1;
  DimLights();
  // Two sheets: ScanPage takes the first, and the stretches below come from the second.
  bench_.Device().LoadPaper(2, sim::Media::RegistrationChart);
  CImage page;
  ASSERT_TRUE(ScanPage(scanner, page));

  std::vector<std::uint8_t> joined;
  std::size_t stretches = 0;
  std::vector<std::size_t> progress;
  // Each stretch handed to the sink is appended to joined, so its total size can be compared with
  // the whole page.
  ASSERT_TRUE(ScanPageStretches(
      scanner,
      [&](std::unique_ptr<CMessageImage> stretch) {
        // Every stretch has the joined page's line length and resolution; a failure here leaves
        // only the lambda, not the test.
        ASSERT_EQ(stretch->GetLineBytes(), page.GetLineBytes());
        EXPECT_EQ(stretch->GetXResolution(), page.GetXResolution());
        joined.insert(joined.end(), stretch->GetData(),
                      stretch->GetData() + stretch->GetLines() * stretch->GetLineBytes());
        ++stretches;
      },
      {}, [&progress](std::size_t lines) { progress.push_back(lines); }));
  EXPECT_GT(stretches, 2u) << "a page of several blocks comes in several stretches";
  // Progress is reported once per stretch, and its last value is the page's line count.
  EXPECT_EQ(progress.size(), stretches);
  ASSERT_FALSE(progress.empty());
  EXPECT_EQ(progress.back(), page.GetLines());
  EXPECT_EQ(joined.size(), page.GetLines() * page.GetLineBytes());
}

// A sink that fails stops getting stretches; the page is still read to its
// end, the failure comes once the threads are joined, and the next page
// scans as usual.
TEST_F(PagePipelineTest, ASinkFailureComesAfterThePageEnds) {
  // The first sheet is scanned into stretches with a failing sink; the second sheet is left for
  // ScanPage afterwards.
  CScannerLumo& scanner = bench_.Scanner();
  scanner.xResolution = scanner.yResolution = 300;
  scanner.scanningSide = 0;
  scanner.firstModeSwitch = 1;
  bench_.Device().LoadPaper(2);
  int calls = 0;
  std::size_t lines = 0;
  EXPECT_THROW(ScanPageStretches(
                   scanner,
                   [&calls](std::unique_ptr<CMessageImage>) {
                     // Only the second call throws; calls staying at 2 shows that the sink got
                     // nothing after its failure.
                     if (++calls == 2) {
                       throw std::runtime_error("disk full");
                     }
                   },
                   {}, [&lines](std::size_t count) { lines = count; }),
               std::runtime_error);
  EXPECT_EQ(calls, 2);
  // The progress kept counting after the failure, so the reader went on to the end of the page.
  EXPECT_GT(lines, 1000u) << "the rest of the page was read";
  EXPECT_TRUE(scanner.MessageQueue(CScanner::kImageQueue).IsEmpty());

  CImage next;
  ASSERT_TRUE(ScanPage(scanner, next));
  // The second sheet gives the same line count as the first, so nothing of the first page leaked
  // into it.
  EXPECT_EQ(next.GetLines(), lines) << "the second sheet is a whole page of its own";
}

// The messages of one reader job on a plain output queue.
struct ReaderRun {
  // Each CMessageLong the reader passed on, as id and value in arrival order.
  std::vector<std::pair<std::int32_t, std::int32_t>> settings;  // id, value in order
  std::size_t dataBytes = 0;
  int dataBlocks = 0;
  // The kind of every output message in order, data blocks included.
  std::vector<int> kinds;
};

// Runs one reader job on the calling thread with RunJob, so no thread is started or joined; the
// output is then drained without blocking until Get returns nothing.
ReaderRun RunReader(CScanner& scanner, CMessageQueue& commands) {
  CMessageQueue output;
  PageReader reader(scanner, commands, output);
  reader.RunJob();
  ReaderRun run;
  while (MessagePtr message = output.Get(false)) {
    run.kinds.push_back(message->GetKind());
    if (const auto* setting = dynamic_cast<const CMessageLong*>(message.get())) {
      run.settings.emplace_back(setting->GetId(), setting->GetValue());
    } else if (const auto* block = dynamic_cast<const CMsgBuffer*>(message.get())) {
      run.dataBytes += block->Size();
      ++run.dataBlocks;
    }
  }
  return run;
}

void PostSetting(CMessageQueue& queue, std::int32_t id, std::int32_t value) {
  queue.Post(std::make_unique<CMessageLong>(id, value));
}

// Real time for the life of the object (the tests run without waiting).
struct RealTime {
  // The scale stays at real time for this object's life and returns to 0 when it is destroyed;
  // copying is deleted so the reset happens only once.
  RealTime() { platform::Clock::SetTimeScale(1.0); }
  ~RealTime() { platform::Clock::SetTimeScale(0.0); }
  RealTime(const RealTime&) = delete;
  RealTime& operator=(const RealTime&) = delete;
};

// A consumer slower than the scanner: the reader waits for it instead of
// filling the queues with the page. The first stretch is held long enough
// for the reader to read the whole page were it not waiting.
TEST_F(PagePipelineTest, TheReaderStaysALimitedWayAheadOfASlowConsumer) {
  CScannerLumo& scanner = bench_.Scanner();
  scanner.xResolution = scanner.yResolution = 300;
  scanner.scanningSide = 1;
  scanner.firstModeSwitch = 1;
  bench_.Device().LoadPaper(1);
  // The pipeline's clock runs at real speed only within this test's scope.
  const RealTime realTime;
  std::size_t stretches = 0;
  std::size_t mostHeld = 0;
  ASSERT_TRUE(ScanPageStretches(scanner, [&](std::unique_ptr<CMessageImage>) {
    if (++stretches == 1) {
      // Holding the first stretch for 1.5 s gives the reader time to run ahead if nothing held it
      // back.
      std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    }
    // After each stretch, the messages waiting in the output and image queues together; the
    // largest count is kept.
    mostHeld = std::max(mostHeld, scanner.MessageQueue(CScanner::kOutputQueue).GetCount() +
                                      scanner.MessageQueue(CScanner::kImageQueue).GetCount());
  }));
  ASSERT_GT(stretches, ScanPagePipeline::kReadAhead + 6) << "a page longer than the read-ahead";
  // The converter's two format messages and the page end may come on top.
  EXPECT_LE(mostHeld, ScanPagePipeline::kReadAhead + 3);
}

// A stage behind that takes nothing: the reader waits a while, then reads
// the page to its end all the same.
TEST_F(PagePipelineTest, TheReaderReadsOnWhenNothingIsTaken) {
  CScannerLumo& scanner = bench_.Scanner();
  bench_.Device().LoadPaper(1);
  CMessageQueue commands;
  PostSetting(commands, kSettingXResolution, 300);
  PostSetting(commands, kSettingYResolution, 300);
  PostSetting(commands, kSettingWidth, -1);
  PostSetting(commands, kSettingLength, 600);
  PostSetting(commands, kSettingBitsPerSample, 8);
  commands.Post(std::make_unique<CMessageStart>());
  commands.Post(std::make_unique<CMessageEnd>());
  CMessageQueue output;
  CMessageQueue downstream;
  PageReader reader(scanner, commands, output);
  // Nothing ever takes from downstream, so the reader hits its limit of 2 and has to wait before
  // it goes on.
  reader.LimitReadAhead(downstream, 2);
  const std::uint64_t started = platform::Clock::Now();
  reader.RunJob();
  // The elapsed clock time shows the reader waited before going on.
  EXPECT_GE(platform::Clock::Now() - started, 2000u) << "it waited for the stage behind first";
  std::size_t bytes = 0;
  int last = -1;
  while (MessagePtr message = output.Get(false)) {
    if (const auto* block = dynamic_cast<const CMsgBuffer*>(message.get())) {
      bytes += block->Size();
    }
    last = message->GetKind();
  }
  EXPECT_EQ(last, kMessageEnd);
  // All 600 lines arrived although the stage behind never took anything.
  EXPECT_EQ(bytes, 600u * static_cast<std::size_t>(scanner.bytesPerLine));
}

TEST_F(PagePipelineTest, ReaderAnnouncesReadsAndEndsOnePage) {
  struct Case {
    int readMode;
    bool sensorPage;
  };
  // Only mode 0 needs paper loaded; modes 253, 509 and 511 also send a sensor page, 0 and 255 do
  // not.
  for (const Case c : {Case{0, false}, Case{253, true}, Case{509, true}, Case{511, true}, Case{255, false}}) {
    SCOPED_TRACE("read mode " + std::to_string(c.readMode));
    CScannerLumo& scanner = bench_.Scanner();
    scanner.scanningSide = 1;
    if (c.readMode == 0) {
      bench_.Device().LoadPaper(1);
    }
    CMessageQueue commands;
    PostSetting(commands, kSettingScanOption, c.readMode);
    PostSetting(commands, kSettingXResolution, 300);
    PostSetting(commands, kSettingYResolution, 300);
    PostSetting(commands, kSettingWidth, -1);
    PostSetting(commands, kSettingLength, 24);
    PostSetting(commands, kSettingBitsPerSample, 8);
    PostSetting(commands, kSettingSamplesPerPixel, 1);
    PostSetting(commands, PageReader::kScanParameterId, 77);
    commands.Post(std::make_unique<CMessageStart>());
    commands.Post(std::make_unique<CMessageEnd>());
    const ReaderRun run = RunReader(scanner, commands);
    const std::vector<RecordedCommand> sent = bench_.Recorder().Take();

    // The posted settings come back in the order they were posted; the sensor-page modes repeat
    // the scan parameter once more.
    std::vector<std::pair<std::int32_t, std::int32_t>> expected = {{11, c.readMode}, {2, 300}, {3, 300}, {4, -1},
                                                                   {5, 24},          {8, 8},   {9, 1},   {12, 77}};
    if (c.sensorPage) {
      expected.emplace_back(12, 77);
    }
    // The page announcement then follows: width -1 resolved to 2808, line length 2 * 2808 (id 10)
    // and id 53 with value 1.
    const std::vector<std::pair<std::int32_t, std::int32_t>> page = {
        {11, c.readMode}, {2, 300}, {3, 300}, {4, 2808}, {5, 24}, {8, 8}, {9, 1}, {10, 2 * 2808}, {53, 1}};
    expected.insert(expected.end(), page.begin(), page.end());
    EXPECT_EQ(run.settings, expected);
    // The data is the 24 lines times the announced line length.
    EXPECT_EQ(run.dataBytes, 24u * 2 * 2808);
    EXPECT_EQ(run.kinds.back(), kMessageEnd);
    EXPECT_EQ(run.kinds[run.kinds.size() - 2], kMessagePageEnd);
    EXPECT_TRUE(commands.IsEmpty()) << "the end message ended the job";

    std::vector<std::uint8_t> opcodes = Opcodes(sent);
    // Before the start, the reader sends the scan mode, two windows and, for sensor-page modes,
    // the adjust data.
    std::vector<std::uint8_t> setUp = {kDefineScanMode, kSetWindow, kSetWindow};
    if (c.sensorPage) {
      setUp.push_back(kSetAdjustData);
    }
    setUp.push_back(kStartScan);
    ASSERT_GE(opcodes.size(), setUp.size());
    EXPECT_EQ(std::vector<std::uint8_t>(opcodes.begin(), opcodes.begin() + setUp.size()), setUp);
    // The data reads, then the page information (data type 80h).
    EXPECT_EQ(sent.back().Opcode(), kRead10);
    EXPECT_EQ(sent.back().cdb.at(2), 0x80);
  }
}

TEST_F(PagePipelineTest, EndBeforeStartEndsTheJobWithoutAScan) {
  CMessageQueue commands;
  PostSetting(commands, kSettingXResolution, 300);
  commands.Post(std::make_unique<CMessageEnd>());
  const ReaderRun run = RunReader(bench_.Scanner(), commands);
  // Only the setting and the end come out: no page was announced and no command was sent.
  EXPECT_EQ(run.kinds, (std::vector<int>{kMessageLong, kMessageEnd}));
  EXPECT_TRUE(bench_.Recorder().Take().empty());
  EXPECT_EQ(bench_.Scanner().xResolution, 300) << "the setting was applied on the way";
}

TEST_F(PagePipelineTest, ReaderOnlyReadsAScanStartedElsewhere) {
  CScannerLumo& scanner = bench_.Scanner();
  scanner.xResolution = scanner.yResolution = 300;
  scanner.scanningSide = 0;
  scanner.bitsPerSample = 8;
  scanner.SetWidth(scanner.GetBaseMaxWidth());
  scanner.length = 10;
  // With readerOnly set, the test starts the scan itself, and the recorder is cleared so that only
  // the reader's commands remain.
  scanner.readerOnly = 1;
  SendScanModePages(scanner);
  SendScanWindows(scanner);
  scanner.StartScan(false, 253);
  bench_.Recorder().Take();

  CMessageQueue commands;
  PostSetting(commands, kSettingXResolution, 600);
  commands.Post(std::make_unique<CMessageStart>());
  const ReaderRun run = RunReader(scanner, commands);
  // Both posted messages are still queued, and the posted 600 dpi was never applied.
  EXPECT_EQ(commands.GetCount(), 2u) << "no command was taken";
  EXPECT_EQ(scanner.xResolution, 300);
  // Ten lines of 2808 bytes each, matching the simplex 8-bit window at 300 dpi.
  EXPECT_EQ(run.dataBytes, 10u * 2808);
  EXPECT_EQ(run.kinds.back(), kMessageEnd);
  for (const RecordedCommand& command : bench_.Recorder().Take()) {
    EXPECT_EQ(command.Opcode(), kRead10) << "the reader started nothing";
  }
}

TEST_F(PagePipelineTest, ConverterPassesThePageToTheImageQueue) {
  CScannerLumo& scanner = bench_.Scanner();
  scanner.scanningSide = 0;
  ScanPagePipeline pipeline(scanner);
  CMessageQueue& commands = pipeline.Commands();
  PostSetting(commands, kSettingScanOption, 253);
  PostSetting(commands, kSettingXResolution, 600);
  PostSetting(commands, kSettingYResolution, 600);
  PostSetting(commands, kSettingWidth, -1);
  PostSetting(commands, kSettingLength, 400);
  PostSetting(commands, kSettingBitsPerSample, 8);
  PostSetting(commands, kSettingSamplesPerPixel, 1);
  commands.Post(std::make_unique<CMessageStart>());
  commands.Post(std::make_unique<CMessageEnd>());
  pipeline.Start();
  std::size_t lines = 0;
  int announcements = 0;
  std::vector<int> kinds;
  for (;;) {
    MessagePtr message = pipeline.Images().Get(true);
    kinds.push_back(message->GetKind());
    if (const auto* image = dynamic_cast<const CMessageImage*>(message.get())) {
      // At 600 dpi simplex, 8-bit, each image line carries the full 5616-pixel sensor width.
      EXPECT_EQ(image->GetBytesPerLine(), 5616u);
      lines += image->GetLines();
    } else if (const auto* setting = dynamic_cast<const CMessageLong*>(message.get())) {
      // The comparison adds 1 for each bits-per-sample (id 8) or line-length (id 10) setting the
      // converter passes on.
      announcements += setting->GetId() == 8 || setting->GetId() == 10;
    }
    if (message->GetKind() == kMessageEnd) {
      break;
    }
  }
  pipeline.Join();
  EXPECT_FALSE(pipeline.IsRunning());
  EXPECT_EQ(lines, 400u);
  // Each of the two appears exactly once for the page.
  EXPECT_EQ(announcements, 2) << "bits and line length once, before the first image";
  EXPECT_EQ(kinds[kinds.size() - 2], kMessagePageEnd);
}

}  // namespace
}  // namespace capturetest
