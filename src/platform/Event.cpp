#include "platform/Event.h"

#include "platform/Clock.h"

namespace platform {

Event::Event(Mode mode, bool initiallySet) : mode_(mode), set_(initiallySet) {}

void Event::Set() {
  // Notify while holding the lock: a waiter may destroy the event as soon
  // as it sees it set.
  std::lock_guard lock(mutex_);
  set_ = true;
  if (mode_ == Mode::AutoReset) {
    condition_.notify_one();
  } else {
    condition_.notify_all();
  }
}

void Event::Reset() {
  std::lock_guard lock(mutex_);
  set_ = false;
}

bool Event::IsSet() const {
  std::lock_guard lock(mutex_);
  return set_;
}

void Event::Wait() {
  std::unique_lock lock(mutex_);
  condition_.wait(lock, [this] { return set_; });
  if (mode_ == Mode::AutoReset) {
    set_ = false;
  }
}

bool Event::WaitFor(std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  const bool signalled = Clock::WaitFor(condition_, lock, timeout, [this] { return set_; });
  if (signalled && mode_ == Mode::AutoReset) {
    set_ = false;
  }
  return signalled;
}

}  // namespace platform
