#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "link/StiRequest.h"
#include "platform/sti/Library.h"

// The one thread of the process that makes every still-image call. Any
// thread may Send a request; the apartment thread carries them out one at a
// time in the order they arrived, and each sender waits, without time-out,
// until its own request is done.
//
// A request costs one thread switch each way: the sender wakes the
// apartment thread only when it sleeps, and the apartment thread wakes the
// sender only when the sender sleeps; nobody else is woken.
class StiApartment {
 public:
  using Executor = std::function<void(StiRequest&)>;

  StiApartment() = default;
  StiApartment(const StiApartment&) = delete;
  StiApartment& operator=(const StiApartment&) = delete;
  // Stops the thread and unloads the library.
  ~StiApartment();

  // Loads the still-image library (kept until Stop) and starts the thread,
  // which runs `executor` for each request. False when the library is
  // missing or the thread cannot start.
  bool Start(Executor executor);
  // Lets the requests already posted finish, ends the thread and joins it,
  // then unloads the library. Harmless when not running.
  void Stop();

  // Runs the request on the apartment thread and waits for it. When the
  // apartment is not running the request is not posted and its result stays
  // the generic failure code.
  void Send(StiRequest& request);

  bool Running() const;
  std::thread::id ThreadId() const;
  // The loaded library; only the apartment thread uses it.
  const platform::sti::Library* Library() const { return library_.get(); }

 private:
  void Run();
  // Takes the next request, sleeping while there is none; nullptr when the
  // thread is to end.
  StiRequest* Next();
  void WakeThread();

  std::unique_ptr<platform::sti::Library> library_;
  Executor executor_;
  std::thread thread_;

  mutable std::mutex mutex_;
  std::deque<StiRequest*> queue_;
  std::thread::id threadId_;
  bool accepting_ = false;
  bool stopRequested_ = false;
  // 1 while the apartment thread sleeps (or is about to) for want of work.
  std::atomic<std::uint32_t> asleep_{0};
};
