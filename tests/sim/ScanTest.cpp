/*
 * Runs whole-page scans through the scanner's device with raw CDBs and checks what a scan leaves
 * behind: data that ends in a short read carrying its residue, total and feed counters at one, and
 * an empty feeder. It also checks the refusals when the paper is missing, the cover is open or no
 * scan was started.
 */
#include <gtest/gtest.h>

#include "ImagingHarness.h"
#include "SimCommands.h"
#include "sim/ServicePages.h"
#include "sim/VirtualScanner.h"

namespace {

using namespace simtest;

// Whole-page scans through the device core, as the tool's page pipeline
// sends them: scan mode page, window, SCAN, 1 MiB reads until the short read.
class ScanTest : public ::testing::Test {
 protected:
  // Sends three setup pages in order: the 12-byte page through operation 0x15, the scan mode page
  // through 0xD6 and the 52-byte window through 0x24. Each must succeed before the scan starts.
  void SetUpPageScan() {
    const Bytes unit = {0, 0, 0, 0, 0x03, 0x06, 0, 0, 0x04, 0xB0, 0, 0};
    ASSERT_TRUE(Write(device, Cdb6(0x15, 0x10, 0, 12), unit).Good());
    const auto mode = imagingtest::ScanModePage(false, true);
    ASSERT_TRUE(Write(device, Cdb6(0xD6, 0x10, 0, 20), mode).Good());
    const auto window = imagingtest::WindowPage(0, 300, 300, 2550, 3300, 1, 8, 16);
    ASSERT_TRUE(Write(device, Cdb10(0x24, 0, 0, 52), window).Good());
  }
  // Starts the scan with a single zero parameter byte.
  Result StartScan() { return Write(device, Cdb6(0x1B, 0, 0, 1), {0x00}); }

  sim::VirtualScanner scanner;
  platform::ScsiDevice& device = *scanner.Device();
};

TEST_F(ScanTest, APageScanDeliversDataEndsWithAShortReadAndCountsThePage) {
  scanner.LoadPaper(1);
  SetUpPageScan();
  ASSERT_TRUE(StartScan().Good());
  std::size_t total = 0;
  // Makes at most 64 reads of 1 MiB. The first read that is not good must be the short read, whose
  // residue is 1 MiB minus what arrived, and it ends the loop.
  for (int block = 0; block < 64; ++block) {
    const auto result = Read(device, Cdb10(0x28, 0x00, 0, 1 << 20), 1 << 20);
    total += result.answer.transferred;
    if (!result.Good()) {
      EXPECT_TRUE(result.Ili());
      EXPECT_EQ(result.Information(), (1u << 20) - result.answer.transferred);
      break;
    }
  }
  EXPECT_GT(total, 0u);
  const auto counters = Read(device, Cdb10(0x28, 0x8C, 0, 128), 128);
  // The one sheet loaded and scanned counts once in both the total and the feed counter.
  EXPECT_EQ(counters.U32(sim::ServicePages::kTotalCount), 1u);
  EXPECT_EQ(counters.U32(sim::ServicePages::kFeedCount), 1u);
  EXPECT_EQ(scanner.GetStatus().sheetsInFeeder, 0);
  // After the page, the 16-byte read of data type 0x80 still succeeds.
  EXPECT_TRUE(Read(device, Cdb10(0x28, 0x80, 0, 16), 16).Good());
}

TEST_F(ScanTest, PageScanNeedsPaperAndAClosedCover) {
  SetUpPageScan();
  // Missing paper is reported first; the cover is checked only once a sheet is loaded.
  EXPECT_EQ(StartScan().Sense(), sim::sense::kNoPaper);
  scanner.LoadPaper(1);
  scanner.SetCoverOpen(true);
  EXPECT_EQ(StartScan().Sense(), sim::sense::kCoverOpen);
  scanner.SetCoverOpen(false);
  EXPECT_TRUE(StartScan().Good());
}

TEST_F(ScanTest, ReadingWithoutAScanIsASequenceError) {
  // A read of data type 0x00 before any scan start is a command sequence error.
  EXPECT_EQ(Read(device, Cdb10(0x28, 0x00, 0, 4096), 4096).Sense(), sim::sense::kCommandSequence);
}

TEST_F(ScanTest, ScanModePageReadsBack) {
  SetUpPageScan();
  // Operation 0xD5 with qualifier 0x32 reads back the 20 bytes written through 0xD6.
  const auto page = Read(device, Cdb6(0xD5, 0x10, 0x32, 20), 20);
  ASSERT_TRUE(page.Good());
  EXPECT_EQ(page.data, imagingtest::ScanModePage(false, true));
}

}  // namespace
