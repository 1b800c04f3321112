#pragma once

#include <condition_variable>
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

  std::unique_ptr<platform::sti::Library> library_;
  Executor executor_;
  std::thread thread_;

  mutable std::mutex mutex_;
  std::condition_variable posted_;
  // Signalled, with the lock held, whenever a request is done: the sender
  // may destroy its record as soon as it sees that, so nothing of the record
  // is touched after the lock is released.
  std::condition_variable finished_;
  std::deque<StiRequest*> queue_;
  std::thread::id threadId_;
  bool accepting_ = false;
  bool stopRequested_ = false;
};
