// Firmware loads through the scanner object and the still-image service at
// time scale 0, where the fixed restart wait takes no real time at all: the
// load must find the scanner in its boot program by asking it, not by luck.
#include <gtest/gtest.h>

#include "FirmwareLoadBench.h"
#include "FirmwareLoadFiles.h"
#include "firmware/FirmLoadRun.h"
#include "firmware/FirmwareBlocks.h"
#include "firmware/ScannerObjectAccess.h"
#include "link/CCmdError.h"
#include "platform/Clock.h"
#include "scanner/CLumoFlash.h"
#include "support/TempDir.h"

namespace {

using firmtest::Pattern;
using firmtest::SRecordFile;

class FirmwareLoadRepeat : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::Clock::SetTimeScale(0.0);
    ASSERT_EQ(bench_.Connect(), 1);
  }

  // Restarts the scanner into its main program and identifies it again.
  void BackToMainProgram() {
    bench_.Scanner().Reselect();
    ASSERT_TRUE(bench_.Device().WaitUntilOnline());
    ASSERT_EQ(bench_.Connect(), 1);
    ASSERT_TRUE(bench_.Scanner().IsMainProgram());
    ASSERT_FALSE(bench_.Scanner().IsBootMode());
  }

  testsupport::TempDir dir_;
  firmtest::Bench bench_;
};

TEST_F(FirmwareLoadRepeat, TwoHundredLoadsInARowFromTheMainProgramAllSucceed) {
  // One 8 KB block, so that the loop is about the restart, not the flash.
  const auto bytes = Pattern(0x2000, 21);
  const auto file = SRecordFile().Data(0x100F8000, bytes).Save(dir_ / "small.mot");
  constexpr int kLoads = 200;
  int failures = 0;
  for (int load = 0; load < kLoads; ++load) {
    BackToMainProgram();
    if (HasFatalFailure()) {
      return;
    }
    firmware::ScannerObjectAccess scanner(bench_.Scanner());
    const firmware::LoadSummary summary = firmware::RunFirmwareLoad(scanner, file, {});
    if (!summary.succeeded) {
      ADD_FAILURE() << "load " << load << ": " << summary.failureText;
      if (++failures == 3) {
        return;
      }
      continue;
    }
    EXPECT_EQ(summary.written, 0x2000);
    EXPECT_EQ(summary.compared, 0x2000);
    EXPECT_TRUE(summary.sentIntoBootProgram);
  }
  EXPECT_EQ(bench_.Device().ReadFlash(0x100F8000, bytes.size()), bytes);
}

// The main program takes no flash commands; an erase it refuses says so
// rather than showing the bare sense text.
TEST_F(FirmwareLoadRepeat, AnEraseRefusedByTheMainProgramNamesTheBlock) {
  const CAddressData block(0x100F8000, Pattern(0x2000, 22));
  try {
    firmware::WriteFlashBlock(bench_.Scanner(), block, {});
    FAIL() << "the main program erased the flash";
  } catch (const CCmdError& error) {
    EXPECT_EQ(error.GetErrorText(),
              "The scanner refused to erase the flash block at 100F8000h (Command sequence error.).");
  }
}

}  // namespace
