// The checks against the virtual scanner: each page's check passes on a good
// scanner, fails on the fault it exists to find, and ends when it is told
// to stop.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <thread>

#include "base/CResultSet.h"
#include "check/CheckResults.h"
#include "check/CmosCheck.h"
#include "check/FinalSummary.h"
#include "check/FirmwareVersionCheck.h"
#include "check/MotorCheck.h"
#include "check/SensorCheck.h"
#include "check/UssCheck.h"
#include "support/TempDir.h"
#include "windows/ShellTestBench.h"

namespace {

using namespace std::chrono_literals;

// Collects what a check reports.
class Reports : public check::CheckReporter {
 public:
  // Only the latest status text is kept, so Status shows the last line the check reported.
  void AddStatus(const std::string& text) override {
    std::lock_guard lock(mutex_);
    status_ = text;
  }
  void ResultsChanged() override {}
  // In these tests a pass ends with 0, a failure with -1 and a skip with -2.
  void CheckEnded(int result) override {
    std::lock_guard lock(mutex_);
    ended_ = result;
  }
  void ShowError(const std::string& text) override {
    std::lock_guard lock(mutex_);
    errors_.push_back(text);
  }
  // Empty until CheckEnded is called; the tests poll for that.
  std::optional<int> Ended() const {
    std::lock_guard lock(mutex_);
    return ended_;
  }
  std::string Status() const {
    std::lock_guard lock(mutex_);
    return status_;
  }
  // Lets one fixture run a check a second time without seeing the first run's end, status or
  // errors.
  void Reset() {
    std::lock_guard lock(mutex_);
    ended_.reset();
    status_.clear();
    errors_.clear();
  }
  std::vector<std::string> Errors() const {
    std::lock_guard lock(mutex_);
    return errors_;
  }

 private:
  // Every member locks this mutex because the check's thread reports while the test thread reads.
  mutable std::mutex mutex_;
  std::optional<int> ended_;
  std::string status_;
  std::vector<std::string> errors_;
};

// Waits in real time (the checks run at time scale 0) until `done` holds.
bool Eventually(const std::function<bool()>& done, std::chrono::seconds limit = 60s) {
  // Polls every millisecond and returns false once the limit has passed, so a state that is never
  // reached fails the test instead of hanging it.
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) {
      return false;
    }
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

class CheckOnDevice : public ::testing::Test {
 protected:
  explicit CheckOnDevice(sim::Model model = sim::Model::Mx5270A) : bench_(3000ms, model) {
    // The fixture expects Connect to return 1 before any check is made.
    EXPECT_EQ(bench_.Connect(), 1);
  }

  template <class C>
  std::unique_ptr<C> Make() {
    // Every check gets the bench's scanner, the shared results and settings, and this fixture's
    // reporter.
    auto made = std::make_unique<C>(bench_.Scanner(), results_, settings_);
    made->SetReporter(&reports_);
    return made;
  }

  // Runs the check's thread to its end; its result.
  int RunToEnd(check::Check& check) {
    // Waits for the end report before joining the thread. It returns 99 when no end was reported,
    // which no test expects.
    EXPECT_TRUE(check.StartCheckThread());
    EXPECT_TRUE(Eventually([&] { return reports_.Ended().has_value(); }));
    check.WaitCheckThread();
    return reports_.Ended().value_or(99);
  }

  std::filesystem::path WriteSettings(const std::string& text) {
    const auto path = folder_.Path() / "lumotool.INI";
    std::ofstream(path) << text;
    // The settings are rebuilt from the written file. The firmware test therefore writes them
    // before making each check.
    settings_ = check::CheckSettings(path);
    return path;
  }

  shelltest::VirtualBench bench_;
  testsupport::TempDir folder_;
  check::CheckSettings settings_;
  CResultSet results_;
  Reports reports_;
};

class SensorCheckOnDevice : public CheckOnDevice {
 protected:
  // Turns one of the seven inputs on or off on the virtual scanner.
  void SetInput(int bit, bool on) {
    auto& device = bench_.Device();
    // Bits 26, 25 and 24 are the cover, a sheet in the path and loaded paper. Every other bit is a
    // panel key whose enum value equals the bit number.
    switch (bit) {
      case 26:
        device.SetCoverOpen(on);
        break;
      case 25:
        on ? device.PlaceSheetInPath() : device.RemovePaper();
        break;
      case 24:
        on ? device.LoadPaper(1) : device.RemovePaper();
        break;
      default:
        on ? device.HoldKey(static_cast<sim::PanelKey>(bit)) : device.ReleaseKey(static_cast<sim::PanelKey>(bit));
    }
  }
  static constexpr int kBits[] = {31, 30, 29, 28, 26, 25, 24};
};

TEST_F(SensorCheckOnDevice, PassesWhenEveryInputIsSeenOffThenEachOnAndNotBefore) {
  auto sensor = Make<check::SensorCheck>();
  // Bit 27 is no input of the check: it may read 1 throughout.
  sim::Faults faults;
  faults.stuckOnBits = 1u << 27;
  bench_.Device().SetImagingFaults(faults);
  ASSERT_TRUE(sensor->StartCheckThread());
  // Phase 2 begins once the off check has passed. That pass is recorded as its own line, with no
  // overall result yet, while the power LED blinks and the panel shows 8.
  ASSERT_TRUE(Eventually([&] { return sensor->Phase() == 2; }));
  EXPECT_TRUE(bench_.Device().GetStatus().mechanics.powerLedBlinking);
  EXPECT_EQ(bench_.Device().GetStatus().mechanics.panelDigit, 8);
  EXPECT_EQ(check::ResultOf(results_, "Sensor Check"), std::nullopt);
  EXPECT_EQ(results_.GetLines(), std::vector<std::string>{"Sensor Check.Sensor Off check.result=OK"});

  // Each input is turned on, awaited in PassedBits, and turned off before the next one. The check
  // must not end before the last input has been seen.
  for (const int bit : kBits) {
    EXPECT_FALSE(reports_.Ended().has_value()) << "ended before input " << bit << " was seen on";
    SetInput(bit, true);
    // The last input ends the phase, and the check clears what it passed.
    ASSERT_TRUE(Eventually([&] { return ((sensor->PassedBits() >> bit) & 1u) != 0 || sensor->Phase() == 0; })) << bit;
    SetInput(bit, false);
  }
  ASSERT_TRUE(Eventually([&] { return reports_.Ended().has_value(); }));
  sensor->WaitCheckThread();
  EXPECT_EQ(*reports_.Ended(), 0);
  // The overall result replaces the off-check line, and the LED stops blinking.
  EXPECT_EQ(results_.GetLines(), std::vector<std::string>{"Sensor Check.result=OK"});
  EXPECT_FALSE(bench_.Device().GetStatus().mechanics.powerLedBlinking);
}

TEST_F(SensorCheckOnDevice, AKeyHeldFromTheStartKeepsPhaseOneWaitingAndSkipRecordsNg) {
  auto sensor = Make<check::SensorCheck>();
  bench_.Device().HoldKey(sim::PanelKey::Stop);
  ASSERT_TRUE(sensor->StartCheckThread());
  // Phase 1 waits for every input to be off, so with Stop held it cannot finish.
  ASSERT_TRUE(Eventually([&] { return sensor->Phase() == 1; }));
  // Long past the monitoring time in logical time, phase I still waits.
  shelltest::TimeScaleScope::Skip(5000ms);
  // 0xB7000000 covers bits 31, 29, 28, 26, 25 and 24, which is every input except the held Stop
  // key at bit 30.
  ASSERT_TRUE(Eventually([&] { return (sensor->PassedBits() & 0xB7000000u) == 0xB7000000u; }));
  EXPECT_EQ(sensor->Phase(), 1);
  EXPECT_EQ(sensor->PassedBits() & (1u << 30), 0u);

  // Skipping a running check ends it with -2 and records NG. RestorePanel then stops the blinking.
  EXPECT_TRUE(sensor->Skip());
  EXPECT_EQ(reports_.Ended(), -2);
  EXPECT_EQ(results_.GetLines(), std::vector<std::string>{"Sensor Check.result=NG"});
  sensor->RestorePanel();
  EXPECT_FALSE(bench_.Device().GetStatus().mechanics.powerLedBlinking);
  // Skip without a running check moves on without recording.
  results_.Clear();
  EXPECT_FALSE(sensor->Skip());
  EXPECT_TRUE(results_.GetLines().empty());
}

TEST_F(SensorCheckOnDevice, ReleasingTheHeldKeyLetsPhaseOneFinish) {
  auto sensor = Make<check::SensorCheck>();
  bench_.Device().HoldKey(sim::PanelKey::Start);
  ASSERT_TRUE(sensor->StartCheckThread());
  ASSERT_TRUE(Eventually([&] { return sensor->Phase() == 1; }));
  // Once the key is released, phase 1 can pass. Joining during phase 2 with no input changed ends
  // the check with -1.
  bench_.Device().ReleaseKey(sim::PanelKey::Start);
  ASSERT_TRUE(Eventually([&] { return sensor->Phase() == 2; }));
  sensor->WaitCheckThread();
  EXPECT_EQ(reports_.Ended(), -1);
}

TEST_F(SensorCheckOnDevice, AnUnpluggedScannerEndsTheCheckNg) {
  auto sensor = Make<check::SensorCheck>();
  ASSERT_TRUE(sensor->StartCheckThread());
  ASSERT_TRUE(Eventually([&] { return sensor->Phase() == 2; }));
  // Unplugging during phase 2 ends the check NG and reports exactly one error.
  bench_.Device().Unplug();
  ASSERT_TRUE(Eventually([&] { return reports_.Ended().has_value(); }));
  sensor->WaitCheckThread();
  EXPECT_EQ(*reports_.Ended(), -1);
  EXPECT_EQ(check::ResultOf(results_, "Sensor Check"), "NG");
  EXPECT_EQ(reports_.Errors().size(), 1u);
}

TEST_F(CheckOnDevice, UltrasonicCheckPassesOnAGoodSensorAndFailsOnANoisyOne) {
  auto uss = Make<check::UssCheck>();
  EXPECT_EQ(RunToEnd(*uss), 0);
  EXPECT_EQ(check::ResultOf(results_, "USS Check"), "OK");
  ASSERT_TRUE(uss->LastReading().has_value());
  // On a good sensor the reading's level byte must be at least 118.
  EXPECT_GE((*uss->LastReading())[check::UssCheck::kLevelByte], 118);

  sim::Faults faults;
  // The noisy fault makes the same check end with -1 and record NG.
  faults.noisyUltrasonic = true;
  bench_.Device().SetImagingFaults(faults);
  reports_.Reset();
  EXPECT_EQ(RunToEnd(*uss), -1);
  EXPECT_EQ(check::ResultOf(results_, "USS Check"), "NG");
}

TEST_F(CheckOnDevice, MotorCheckDrivesBothMotorsAndRecordsTheAnswers) {
  auto motor = Make<check::MotorCheck>();
  struct Case {
    bool feed;
    bool separation;
    const char* result;
  };
  for (const Case c : {Case{true, true, "OK"}, Case{true, false, "NG"}, Case{false, true, "NG"}}) {
    std::vector<std::string> asked;
    // The callback is asked two questions, feed first and separation second, and checks which
    // motor is running when each is asked. A no to either makes the result NG, and the pick motor
    // is stopped afterwards.
    const bool passed = motor->RunMotorCheck([&](const std::string& question, const std::string& caption) {
      EXPECT_EQ(caption, "Motor Check");
      asked.push_back(question);
      const auto mechanics = bench_.Device().GetStatus().mechanics;
      if (asked.size() == 1) {
        EXPECT_TRUE(mechanics.mainMotor.running);
        EXPECT_EQ(mechanics.mainMotor.speed, 600);
        EXPECT_FALSE(mechanics.mainMotor.reverse);
        EXPECT_TRUE(mechanics.mainMotor.colour);
        return c.feed;
      }
      EXPECT_FALSE(mechanics.mainMotor.running);
      EXPECT_TRUE(mechanics.pickMotor.running);
      EXPECT_EQ(mechanics.pickMotor.speed, 300);
      EXPECT_TRUE(mechanics.pickMotor.reverse);
      EXPECT_FALSE(mechanics.pickMotor.colour);
      return c.separation;
    });
    EXPECT_EQ(passed, std::string(c.result) == "OK");
    EXPECT_EQ(asked, (std::vector<std::string>{"Feed motor moving?", "Separation motor moving?"}));
    EXPECT_FALSE(bench_.Device().GetStatus().mechanics.pickMotor.running);
    EXPECT_EQ(check::ResultOf(results_, "Motor Check"), c.result);
  }
}

TEST_F(CheckOnDevice, CmosCheckPassesOnGoodLedsAndNamesTheChannelOfADeadOne) {
  auto cmos = Make<check::CmosCheck>();
  EXPECT_EQ(RunToEnd(*cmos), 0);
  EXPECT_EQ(results_.GetLines(), std::vector<std::string>{"CMOS Check.result=OK"});

  sim::Faults faults;
  faults.deadLed[1][1] = true;  // back green
  bench_.Device().SetImagingFaults(faults);
  reports_.Reset();
  EXPECT_EQ(RunToEnd(*cmos), -1);
  EXPECT_EQ(results_.GetLines(), std::vector<std::string>{"CMOS Check.result=NG"});
  // The status must name the dead channel's test but not the Front Red test, which passes.
  EXPECT_NE(reports_.Status().find("Back Green LED Response test - Back Green data NG"), std::string::npos)
      << reports_.Status();
  EXPECT_EQ(reports_.Status().find("Front Red LED Response test"), std::string::npos) << reports_.Status();
}

TEST_F(CheckOnDevice, FirmwareVersionsAreComparedWithTheSettingsFile) {
  const std::string matching =
      "[Firmware Version Check]\nMAIN=1.05\nBOOT=1.00\nIMAGE PROC=2.10\nFPGA=0.30\nPANEL=1.02\nDFD SUB=0.21\n";
  struct Case {
    std::string settings;
    bool dfdSub;
    int userLevel;
    bool ok;
    std::string reportHas;
  };
  // The scanner reports MAIN 1.05, so an empty settings file or MAIN=1.06 gives NG, and an SDRAM
  // size setting of 1024 fails the size check. Leaving DFD SUB out still passes without the sensor
  // or at user level 3.
  const Case cases[] = {
      {matching, true, 1, true, "DFD SUB = 0.21 ............. OK!\r\nSDRAM size Check ............. OK!"},
      {"", true, 1, false, "MAIN = 1.05 ########NG########"},
      {"[Firmware Version Check]\nMAIN=1.06\n", true, 1, false, "MAIN = 1.05 ########NG########"},
      {matching + "SDRAM size=1024\n", true, 1, false, "SDRAM size Check ########NG########"},
      // "DFD SUB" left out: without the sensor, and at the CHECKER level.
      {"[Firmware Version Check]\nMAIN=1.05\nBOOT=1.00\nIMAGE PROC=2.10\nFPGA=0.30\nPANEL=1.02\n", false, 1, true,
       "PANEL = 1.02 ............. OK!\r\nSDRAM"},
      {"[Firmware Version Check]\nMAIN=1.05\nBOOT=1.00\nIMAGE PROC=2.10\nFPGA=0.30\nPANEL=1.02\n", true, 3, true,
       "PANEL = 1.02 ............. OK!\r\nSDRAM"},
  };
  for (const Case& c : cases) {
    WriteSettings(c.settings);
    auto firmware = Make<check::FirmwareVersionCheck>();
    firmware->SetDfdSub(c.dfdSub);
    const std::string report = firmware->RunVersionCheck(c.userLevel);
    EXPECT_TRUE(report.starts_with("Firmware Version Check\r\n")) << report;
    EXPECT_NE(report.find(c.reportHas), std::string::npos) << report;
    EXPECT_EQ(check::ResultOf(results_, "Firmware Version Check"), c.ok ? "OK" : "NG") << report;
    // The whole report is also the last status the check showed.
    EXPECT_EQ(reports_.Status(), report);
  }
}

TEST_F(CheckOnDevice, FinalSummaryShowsTheVerdictAndAnSdramErrorMakesItNg) {
  auto final = Make<check::FinalCheck>();
  results_.Append("Sensor Check.result=OK");
  // The summary shows the version, the SDRAM size and OK! while every recorded result is OK. It
  // also reports the scanner's inquiry identity as status.
  auto summary = final->BuildSummary();
  EXPECT_EQ(summary.text, "Ver. 1.05\nSDRAM 16646144\nQT5-2093 OK!");
  EXPECT_TRUE(summary.allOk);
  EXPECT_EQ(reports_.Status(), bench_.Scanner().GetInquiryIdentity());

  results_.Append("CMOS Check.Front Red LED Response test - Front Red data.result=NG");
  // A single NG line among the results turns the verdict into NG!.
  EXPECT_EQ(final->BuildSummary().text, "Ver. 1.05\nSDRAM 16646144\nQT5-2093 NG!");

  results_.Clear();
  // A failed command leaves the SDRAM size unknown. Its error text stands in the summary where the
  // size would be, and the verdict is NG even with no results recorded.
  bench_.Device().FailNextCommand(sim::sense::kHardwareError);
  summary = final->BuildSummary();
  EXPECT_FALSE(summary.allOk);
  EXPECT_FALSE(summary.sdramSize.has_value());
  EXPECT_FALSE(summary.sdramError.empty());
  EXPECT_TRUE(summary.text.ends_with(" NG!")) << summary.text;
  EXPECT_NE(summary.text.find("SDRAM " + summary.sdramError), std::string::npos);
}

}  // namespace
