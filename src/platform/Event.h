#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace platform {

// A signal that one thread raises and others wait for (mutex and condition
// variable). Auto-reset events let one waiter through and clear themselves;
// manual-reset events stay set until Reset().
class Event {
 public:
  enum class Mode { AutoReset, ManualReset };

  explicit Event(Mode mode = Mode::AutoReset, bool initiallySet = false);

  void Set();
  void Reset();
  bool IsSet() const;

  void Wait();
  // Waits at most the logical time-out (through the platform clock).
  // Returns true when the event was set.
  bool WaitFor(std::chrono::milliseconds timeout);

 private:
  mutable std::mutex mutex_;
  std::condition_variable condition_;
  Mode mode_;
  bool set_;
};

}  // namespace platform
