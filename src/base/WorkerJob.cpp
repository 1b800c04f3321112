/*
 * Runs one piece of work per Start on a jthread, keeps whatever it throws in failure_, posts an
 * end message and only then marks the job ended; DrainUntilEnd and DrainJob let a command line
 * wait for that end message and then raise the failure on its own thread.
 */
#include "base/WorkerJob.h"

#include <stdexcept>
#include <utility>

WorkerJob::WorkerJob() : ownQueue_(std::make_unique<CMessageQueue>()), queue_(ownQueue_.get()) {}

WorkerJob::WorkerJob(CMessageQueue& queue) : queue_(&queue) {}

WorkerJob::~WorkerJob() {
  RequestStop();
  Join();
}

void WorkerJob::Start(StoppableWork work) {
  if (IsRunning()) {
    throw std::logic_error("a worker job runs one piece of work at a time");
  }
  // The previous work has ended but its thread may not be collected yet; joining here lets the
  // jthread be replaced.
  Join();
  failure_ = nullptr;
  ended_.store(false, std::memory_order_release);
  started_ = true;
  thread_ = std::jthread([this, work = std::move(work)](std::stop_token stop) { Run(work, std::move(stop)); });
}

void WorkerJob::Start(Work work) {
  // The stop token is dropped, so such work runs to its end even after a stop request.
  Start(StoppableWork([work = std::move(work)](std::stop_token) { work(); }));
}

void WorkerJob::Run(const StoppableWork& work, std::stop_token stop) {
  try {
    work(std::move(stop));
  } catch (...) {
    failure_ = std::current_exception();
  }
  // The failure is stored before the end message: whoever takes the end
  // message may read it at once.
  queue_->Post(std::make_unique<CMessageEnd>());
  // Set after the post, so HasEnded() true means the end message is already on the queue.
  ended_.store(true, std::memory_order_release);
}

void WorkerJob::RequestStop() {
  thread_.request_stop();
}

bool WorkerJob::StopRequested() const {
  return thread_.get_stop_token().stop_requested();
}

void WorkerJob::Join() {
  if (thread_.joinable()) {
    thread_.join();
  }
}

void WorkerJob::RethrowFailure() {
  Join();
  if (const std::exception_ptr failure = Failure()) {
    std::rethrow_exception(failure);
  }
}

void DrainUntilEnd(CMessageQueue& queue, const MessageHandler& onMessage) {
  for (;;) {
    const MessagePtr message = queue.Get(true);
    if (!message) {
      continue;
    }
    if (message->GetKind() == kMessageEnd) {
      return;
    }
    if (onMessage) {
      onMessage(*message);
    }
  }
}

void DrainJob(WorkerJob& job, const MessageHandler& onMessage) {
  DrainUntilEnd(job.Queue(), onMessage);
  job.RethrowFailure();
}
