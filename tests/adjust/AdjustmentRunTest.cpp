// The adjustment runner's model: its result, the run-number prefix, and the
// feed routines' counting, texts and motor handling on the virtual scanner.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AdjustBench.h"
#include "adjust/AdjustmentRun.h"
#include "link/CCmdError.h"
#include "platform/Clock.h"

namespace {

using adjusttest::AdjustBench;

// Counts the status polls and notes at which poll the feed timer stopped.
class CountingHost : public AdjustmentRun::Host {
 public:
  // Stores every text in arrival order, so tests can compare the whole sequence of messages.
  void ShowMessage(const std::string& text) override { messages.push_back(text); }
  // Records each requested period and sets a deadline that many milliseconds ahead on the platform
  // clock.
  void StartFeedTimer(int periodMs) override {
    timerStarts.push_back(periodMs);
    deadline_ = platform::Clock::Now() + static_cast<std::uint64_t>(periodMs);
    armed_ = true;
  }
  // Stores the poll count at the moment of stopping, which shows how far into the feed loop the
  // timer was stopped.
  void StopFeedTimer() override {
    timerStops.push_back(polls);
    armed_ = false;
  }
  // Every poll is counted; the timer fires at most once per start because armed_ is cleared before
  // FeedTimerExpired is called.
  void OnFeedPoll(AdjustmentRun& run) override {
    ++polls;
    if (armed_ && platform::Clock::Now() >= deadline_) {
      armed_ = false;
      run.FeedTimerExpired();
    }
  }

  std::vector<std::string> messages;
  std::vector<int> timerStarts;
  std::vector<int> timerStops;  // the poll count at each stop
  int polls = 0;

 private:
  std::uint64_t deadline_ = 0;
  bool armed_ = false;
};

class AdjustmentRunTest : public ::testing::Test {
 protected:
  // bench_ and host_ are declared before run_, so the scanner and the host already exist when run_
  // is built on them; the bench is gray at 300 dpi.
  AdjustmentRunTest() : bench_(300, false), run_(bench_.Scanner(), host_) {}

  // Replaces all of the device's imaging faults with a fresh set holding only these stuck bits, so
  // faults from an earlier case do not carry over.
  void StickBits(std::uint32_t on, std::uint32_t off = 0) {
    sim::Faults faults;
    faults.stuckOnBits = on;
    faults.stuckOffBits = off;
    bench_.Device().SetImagingFaults(faults);
  }
  // Counts the feed as finished only when both the main motor and the pick motor have stopped.
  bool MotorsRunning() {
    const sim::Mechanics mechanics = bench_.Device().GetStatus().mechanics;
    return mechanics.mainMotor.running || mechanics.pickMotor.running;
  }

  AdjustBench bench_;
  CountingHost host_;
  AdjustmentRun run_;
};

// Prefix stays empty until a run number is set; with 3 it becomes "No.3" followed by two newlines.
TEST_F(AdjustmentRunTest, PrefixOnlyWithARunNumber) {
  EXPECT_EQ(run_.Prefix(), "");
  run_.SetRunNumber(3);
  EXPECT_EQ(run_.Prefix(), "No.3\n\n");
}

// Result is 1 when the routine returns and 2 when it throws a CCmdError, whose text goes to the
// host as a single message.
TEST_F(AdjustmentRunTest, ACustomRoutineThatReturnsGivesOneAndAnErrorGivesTwo) {
  int calls = 0;
  run_.SetCustomRoutine([&](CScanner&) { ++calls; });
  run_.Run();
  EXPECT_EQ(run_.Result(), 1);
  EXPECT_EQ(calls, 1);
  EXPECT_TRUE(host_.messages.empty());

  // A second run shares host_, so its message list is still empty beforehand and must hold exactly
  // the one error text afterwards.
  AdjustmentRun failing(bench_.Scanner(), host_);
  failing.SetCustomRoutine([](CScanner&) { throw CCmdError(std::string("Adjustment failed.")); });
  failing.Run();
  EXPECT_EQ(failing.Result(), 2);
  EXPECT_EQ(host_.messages, std::vector<std::string>{"Adjustment failed."});
}

TEST_F(AdjustmentRunTest, ASheetAlreadyOnTheSensorsIsCountedAtOnce) {
  bench_.Device().LoadPaper(1);
  StickBits(kFeedSensorMask);
  EXPECT_EQ(run_.FeedSheet(5000, kFeedSensorMask), 1);
  // Poll 1 checks the feeder; the loop's 11th positive status (poll 12)
  // stops the motors and the timer, the 20th (poll 21) ends the feed.
  EXPECT_EQ(host_.timerStarts, std::vector<int>{5000});
  EXPECT_EQ(host_.timerStops, std::vector<int>{12});
  EXPECT_EQ(host_.polls, 21);
  EXPECT_FALSE(MotorsRunning());
  EXPECT_TRUE(host_.messages.empty());
}

TEST_F(AdjustmentRunTest, FeedRoutineFailures) {
  struct Case {
    const char* name;
    std::uint32_t stuckOn;
    std::uint32_t stuckOff;
    int sheets;
    std::string text;
  };
  for (const Case& c : {
           Case{"empty feeder", 0, 0, 0, kNotPaperText},
           Case{"a cover bit wins over the sensor bit", 0x04000000 | kFeedSensorMask, 0, 1, kCoverOpenText},
           Case{"the other cover bit", 0x00000004, 0, 1, kCoverOpenText},
           Case{"the sheet never arrives", 0, kFeedSensorMask, 1, kFeedTimeoutText},
       }) {
    SCOPED_TRACE(c.name);
    // Each case empties the feeder before loading its own sheet count, and uses a fresh run so an
    // earlier Result does not carry over.
    bench_.Device().RemovePaper();
    bench_.Device().LoadPaper(c.sheets);
    StickBits(c.stuckOn, c.stuckOff);
    host_.messages.clear();
    AdjustmentRun run(bench_.Scanner(), host_);
    // Every failure returns 0 sheets, sets Result to 2, shows exactly one text and leaves the
    // motors stopped.
    EXPECT_EQ(run.FeedSheet(5000, kFeedSensorMask), 0);
    EXPECT_EQ(host_.messages, std::vector<std::string>{c.text});
    EXPECT_EQ(run.Result(), 2);
    EXPECT_FALSE(MotorsRunning());
  }
}

TEST_F(AdjustmentRunTest, ASheetIsFedToTheSensorAndOutOfThePath) {
  bench_.Device().LoadPaper(2);
  ASSERT_EQ(run_.FeedSheet(5000, kFeedSensorMask), 1);
  EXPECT_NE(bench_.Device().GetStatus().sensorStatus & kFeedSensorMask, 0u);
  // WaitSheetOut returns 1 once the exit sensor bit clears and the sheet has left the path.
  ASSERT_EQ(run_.WaitSheetOut(20000, kExitSensorMask), 1);
  EXPECT_EQ(bench_.Device().GetStatus().sensorStatus & kExitSensorMask, 0u);
  EXPECT_FALSE(bench_.Device().GetStatus().sheetInPath);
  EXPECT_EQ(bench_.Device().GetStatus().sheetsInFeeder, 1) << "the second sheet stays in the feeder";
  EXPECT_FALSE(MotorsRunning());
  EXPECT_TRUE(host_.messages.empty());
  EXPECT_EQ(run_.Result(), 1);
}

TEST_F(AdjustmentRunTest, AStopRequestEndsTheFeedWithoutAMessage) {
  bench_.Device().LoadPaper(1);
  StickBits(0, kFeedSensorMask);
  // The feed sensor is stuck off, so the sheet never arrives, and a 600000 ms timer cannot run out
  // during the test; the 0 can therefore only come from the stop request.
  run_.RequestStop();
  EXPECT_EQ(run_.FeedSheet(600000, kFeedSensorMask), 0);
  EXPECT_TRUE(host_.messages.empty());
  EXPECT_FALSE(MotorsRunning());
  EXPECT_FALSE(host_.timerStops.empty()) << "the feed timer is stopped";
}

}  // namespace
