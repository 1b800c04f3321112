/*
 * Tests how kit::Dialog hands messages from a worker to the UI thread. PumpJob ties a timer to a
 * WorkerJob's queue and PumpQueue ties one to a bare CMessageQueue; on each tick the pump passes
 * queued messages to a handler and, once the work is over, stops its timer and calls an end
 * callback. JobWindow only collects the handed-on values and its OnTimer calls, so the tests can
 * check their order.
 */
#include <stdexcept>
#include <string>
#include <vector>

#include "base/CMessageLong.h"
#include "base/WorkerJob.h"
#include "kit/Dialog.h"
#include "kit/testing/GTestKit.h"
#include "platform/Event.h"

namespace {

using kit::testing::FireTimer;
using kit::testing::RunModal;
using kit::testing::WaitUntil;

constexpr int kPumpTimer = 3;
constexpr int kOtherTimer = 4;

// A window that runs one job and records what the pump handed it.
class JobWindow : public kit::Dialog {
 public:
  JobWindow() : Dialog("Job", {100, 50}) {}

  WorkerJob job;
  std::vector<int> values;
  std::vector<std::string> events;
  bool failedAtEnd = false;

 protected:
  void OnTimer(int timerId) override { events.push_back("OnTimer " + std::to_string(timerId)); }
};

// Posts one CMessageLong carrying value onto the job's queue.
void PostValue(WorkerJob& job, int value) {
  job.Queue().Post(std::make_unique<CMessageLong>(1, value));
}

TEST(DialogJobs, ThePumpHandsOnEveryMessageThenRunsTheEndOnceTheJobIsJoined) {
  platform::Event release;
  JobWindow window;
  const int result = RunModal(window, [&](kit::Dialog& d) {
    auto& w = static_cast<JobWindow&>(d);
    // The worker posts 1 and 2, blocks on release, then posts 3 and throws, so the end must see
    // both the last value and the failure.
    w.job.Start([&] {
      PostValue(w.job, 1);
      PostValue(w.job, 2);
      release.Wait();
      PostValue(w.job, 3);
      throw std::runtime_error("broken");
    });
    // The end callback runs only after the job is joined: it sees Failure() set by the exception
    // and ends the dialog with 5.
    w.PumpJob(
        kPumpTimer, w.job,
        [&w](const CMessage& message) { w.values.push_back(static_cast<const CMessageLong&>(message).GetValue()); },
        [&w] {
          w.events.push_back("end");
          w.failedAtEnd = w.job.Failure() != nullptr;
          w.EndDialog(5);
        });
    w.SetTimer(kOtherTimer, 1000);
    EXPECT_TRUE(w.IsPumping(kPumpTimer));
    EXPECT_TRUE(WaitUntil([&] { return w.values.size() == 2; }));
    EXPECT_TRUE(w.events.empty()) << "neither the end nor OnTimer while the job runs";
    // Another timer still reaches OnTimer while the pump runs; the pump's own ticks never do, so
    // events holds only "OnTimer 4" before "end".
    FireTimer(w, kOtherTimer);
    release.Set();
    EXPECT_TRUE(WaitUntil([&] { return w.IsEnded(); }));
  });
  EXPECT_EQ(result, 5);
  EXPECT_EQ(window.values, (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(window.events, (std::vector<std::string>{"OnTimer 4", "end"}));
  EXPECT_TRUE(window.failedAtEnd);
  EXPECT_FALSE(window.IsPumping(kPumpTimer));
  EXPECT_FALSE(window.IsTimerActive(kPumpTimer));
}

// A queue whose end message arrives before its producer has finished (the
// firmware loader's window queue): the end waits for `hasEnded`.
TEST(DialogJobs, AQueuePumpWaitsForTheProducerAfterTheEndMessage) {
  CMessageQueue queue;
  bool producerDone = false;
  int ends = 0;
  JobWindow window;
  RunModal(window, [&](kit::Dialog& d) {
    auto& w = static_cast<JobWindow&>(d);
    w.PumpQueue(
        kPumpTimer, queue, [&w](const CMessage&) { w.values.push_back(0); }, [&ends] { ++ends; },
        [&producerDone] { return producerDone; });
    queue.Post(std::make_unique<CMessageLong>(1, 0));
    queue.Post(std::make_unique<CMessageEnd>());
    queue.Post(std::make_unique<CMessageLong>(1, 0));
    // Two ticks take the first message and stop at the end message, but the end waits until the
    // producer reports done.
    FireTimer(w, kPumpTimer);
    FireTimer(w, kPumpTimer);
    EXPECT_EQ(ends, 0);
    EXPECT_EQ(w.values.size(), 1u) << "nothing after the end message is taken";
    producerDone = true;
    FireTimer(w, kPumpTimer);
    EXPECT_EQ(ends, 1);
    EXPECT_FALSE(w.IsTimerActive(kPumpTimer));
    w.EndDialog(kit::IDOK);
  });
  // The message posted after the end message is left in the queue.
  EXPECT_EQ(queue.GetCount(), 1u);
}

}  // namespace
