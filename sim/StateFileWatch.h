#pragma once

#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace sim {

// Tells when another program has written the state file: a scanner that
// gets no commands (unplugged, or a tool sitting idle) must still notice a
// `sim plug` or fresh paper. Watches the file's folder (the file is replaced
// by a rename on every write) and calls `changed` on its own thread; the
// call may also come for a write of the scanner's own. Without file
// notifications on the system it does nothing.
class StateFileWatch {
 public:
  StateFileWatch(std::filesystem::path stateFile, std::function<void()> changed);
  ~StateFileWatch();
  StateFileWatch(const StateFileWatch&) = delete;
  StateFileWatch& operator=(const StateFileWatch&) = delete;

  bool Active() const { return notify_ >= 0; }

  // Whether the file may have been written since the last call (true the
  // first time, and always without file notifications). Reads the events
  // the kernel has queued itself, so a write that finished before the call
  // is never missed, however far the watching thread is behind.
  bool TakeChange();

 private:
  void Run();
  // Reads the queued events; true when one was about the state file.
  bool DrainLocked();

  const std::filesystem::path stateFile_;
  const std::string name_;
  const std::function<void()> changed_;
  int notify_ = -1;
  int stopPipe_[2] = {-1, -1};
  std::mutex drainMutex_;  // around reading the events and setting pending_
  bool pending_ = true;    // a change seen by the thread, not yet taken
  std::thread thread_;
};

}  // namespace sim
