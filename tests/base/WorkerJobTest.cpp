/*
 * Checks WorkerJob, which runs one piece of work at a time on its own thread and posts an end
 * message to a queue after the work returns or throws. It also checks DrainJob and DrainUntilEnd,
 * which take messages from that queue up to the end. A failure thrown by the work is stored, and
 * DrainJob rethrows it on the calling thread. The work may take a stop_token; a stop is requested
 * by RequestStop or by the destructor, which then joins the thread.
 */
#include "base/WorkerJob.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "base/CMessageLong.h"
#include "link/CCmdError.h"
#include "platform/Event.h"

namespace {

// The callback sees every message before the end. The work in these tests posts only CMessageLong,
// so the cast holds.
std::vector<int> DrainValues(WorkerJob& job) {
  std::vector<int> values;
  DrainJob(job, [&values](const CMessage& message) {
    values.push_back(static_cast<const CMessageLong&>(message).GetValue());
  });
  return values;
}

void PostValues(CMessageQueue& queue, int count) {
  for (int i = 0; i < count; ++i) {
    queue.Post(std::make_unique<CMessageLong>(1, i));
  }
}

TEST(WorkerJob, DrainHandsOnEveryMessageInOrderAndEndsAfterTheWork) {
  WorkerJob job;
  job.Start([&job] { PostValues(job.Queue(), 50); });
  const std::vector<int> values = DrainValues(job);
  ASSERT_EQ(values.size(), 50u);
  for (int i = 0; i < 50; ++i) {
    EXPECT_EQ(values[i], i);
  }
  EXPECT_TRUE(job.HasEnded());
  EXPECT_FALSE(job.IsRunning());
  EXPECT_TRUE(job.Queue().IsEmpty()) << "the end message is taken, not left behind";
}

// Whatever the work throws, the end message arrives and the failure is
// handed back on the owner's thread.
TEST(WorkerJob, AFailureOfTheWorkIsKeptAndRethrownAfterTheEnd) {
  struct Case {
    const char* name;
    std::function<void()> work;
    std::function<void(WorkerJob&)> check;
  };
  const std::vector<Case> cases = {
      {"command error", [] { throw CCmdError("The scanner did not answer."); },
       [](WorkerJob& job) {
         EXPECT_THROW(DrainValues(job), CCmdError);
         // FailureAs gives a value only when the stored failure is of the asked type. For another
         // exception it is empty, while Failure is still not null.
         const auto error = job.FailureAs<CCmdError>();
         ASSERT_TRUE(error.has_value());
         EXPECT_EQ(error->GetErrorText(), CCmdError("The scanner did not answer.").GetErrorText());
       }},
      {"other exception", [] { throw std::runtime_error("out of memory"); },
       [](WorkerJob& job) {
         EXPECT_THROW(DrainValues(job), std::runtime_error);
         EXPECT_FALSE(job.FailureAs<CCmdError>().has_value());
         EXPECT_NE(job.Failure(), nullptr);
       }},
      {"no failure", [] {},
       [](WorkerJob& job) {
         EXPECT_NO_THROW(DrainValues(job));
         EXPECT_EQ(job.Failure(), nullptr);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WorkerJob job;
    // Each case uses a fresh job, so no failure carries over from one case to the next.
    job.Start(c.work);
    c.check(job);
    EXPECT_TRUE(job.HasEnded());
  }
}

TEST(WorkerJob, PostsToTheQueueItIsGiven) {
  CMessageQueue queue;
  {
    // When given a queue, the job posts its end message there. Join only waits for the thread and
    // takes nothing, so the three values and the end message stay queued.
    WorkerJob job(queue);
    job.Start([&queue] { PostValues(queue, 3); });
    job.Join();
    EXPECT_EQ(queue.GetCount(), 4u) << "three values and the end message";
  }
  // An empty callback just discards the messages up to and including the end.
  DrainUntilEnd(queue, {});
  EXPECT_TRUE(queue.IsEmpty());
}

TEST(WorkerJob, TheWorkSeesAStopRequestAndTheDestructorAsksForOne) {
  platform::Event started;
  bool sawStop = false;
  {
    WorkerJob job;
    // The event ensures the work is running before the job is queried, so the checks before
    // RequestStop cannot race with the thread's start.
    job.Start([&](std::stop_token stop) {
      started.Set();
      while (!stop.stop_requested()) {
        std::this_thread::yield();
      }
      sawStop = true;
    });
    started.Wait();
    EXPECT_FALSE(job.StopRequested());
    EXPECT_FALSE(job.HasEnded());
    job.RequestStop();
    EXPECT_TRUE(job.StopRequested());
    DrainJob(job, {});
  }
  EXPECT_TRUE(sawStop);

  bool destructorStopped = false;
  {
    // Nothing here requests a stop, so leaving the scope must do it. Otherwise the loop would spin
    // and the join would never return.
    WorkerJob job;
    job.Start([&](std::stop_token stop) {
      while (!stop.stop_requested()) {
        std::this_thread::yield();
      }
      destructorStopped = true;
    });
  }
  EXPECT_TRUE(destructorStopped) << "the destructor joined the thread after asking it to stop";
}

TEST(WorkerJob, RunsOneWorkAtATimeAndCanRunAgainAfterwards) {
  platform::Event release;
  WorkerJob job;
  job.Start([&release] { release.Wait(); });
  EXPECT_TRUE(job.IsRunning());
  // A second Start while the first work is still running throws logic_error.
  EXPECT_THROW(job.Start([] {}), std::logic_error);
  release.Set();
  DrainJob(job, {});

  // DrainJob rethrows this run's failure, and the following Start begins without it.
  job.Start([] { throw std::runtime_error("second run"); });
  EXPECT_THROW(DrainJob(job, {}), std::runtime_error);
  job.Start([&job] { PostValues(job.Queue(), 2); });
  EXPECT_EQ(DrainValues(job), (std::vector<int>{0, 1})) << "the failure of the run before is forgotten";
}

}  // namespace
