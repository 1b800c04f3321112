#pragma once

#include <atomic>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <thread>

#include "base/CMessageQueue.h"

// One piece of work on its own thread, the way every window and lumoctl
// command runs a scanner operation:
//
//  - the job owns its thread and joins it on every path (Join, the
//    destructor, a second Start);
//  - whatever the work does, the job posts one end message (kMessageEnd) to
//    its queue after the work has returned or thrown;
//  - a failure of the work (a CCmdError or anything else) is kept and can be
//    rethrown or inspected on the owner's thread;
//  - a stop request that the work may poll (the destructor asks for it too;
//    work that must not be abandoned half-way simply never polls it).
//
// The work posts its progress to Queue(); a window pumps it with
// kit::Dialog::PumpJob, a command line drains it with DrainJob.
class WorkerJob {
 public:
  // Work that polls the stop request, and work that doesn't.
  using StoppableWork = std::function<void(std::stop_token)>;
  using Work = std::function<void()>;

  // The job posts its progress and end message to a queue of its own.
  WorkerJob();
  // ... or to `queue`, which must outlive the job (the scanner object's
  // progress queue, for instance).
  explicit WorkerJob(CMessageQueue& queue);
  WorkerJob(const WorkerJob&) = delete;
  WorkerJob& operator=(const WorkerJob&) = delete;
  // Requests a stop and joins.
  ~WorkerJob();

  // Starts `work` on the job's thread. A job that ran before is joined
  // first and its failure forgotten; a job still running is a programming
  // error (std::logic_error).
  void Start(StoppableWork work);
  void Start(Work work);

  CMessageQueue& Queue() { return *queue_; }

  void RequestStop();
  bool StopRequested() const;

  // True from Start until the work has ended and its end message is posted.
  bool IsRunning() const { return started_ && !HasEnded(); }
  // True once the work has returned or thrown and the end message is posted.
  bool HasEnded() const { return ended_.load(std::memory_order_acquire); }
  // Waits for the thread and collects it. Harmless when nothing runs.
  void Join();

  // After HasEnded(): the exception the work ended with, if any.
  std::exception_ptr Failure() const { return HasEnded() ? failure_ : nullptr; }
  // Join(), then rethrow the work's exception, if any.
  void RethrowFailure();
  // The work's exception as an `E` (a copy), if it ended with one.
  template <class E>
  std::optional<E> FailureAs() const {
    if (const std::exception_ptr failure = Failure()) {
      try {
        std::rethrow_exception(failure);
      } catch (const E& error) {
        return error;
      } catch (...) {
      }
    }
    return std::nullopt;
  }

 private:
  void Run(const StoppableWork& work, std::stop_token stop);

  std::unique_ptr<CMessageQueue> ownQueue_;
  CMessageQueue* queue_;
  bool started_ = false;
  std::atomic<bool> ended_{false};
  std::exception_ptr failure_;
  std::jthread thread_;
};

// The command line's side of a job: takes the job's messages as they come
// (waiting), hands every one but the end message to `onMessage`, then joins
// the job and rethrows its failure.
using MessageHandler = std::function<void(const CMessage& message)>;
void DrainJob(WorkerJob& job, const MessageHandler& onMessage);

// Takes messages from `queue` (waiting) and hands every one to `onMessage`
// until an end message has been taken; the end message itself is not
// handed on.
void DrainUntilEnd(CMessageQueue& queue, const MessageHandler& onMessage);
