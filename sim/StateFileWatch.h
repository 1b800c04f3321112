#pragma once

#include <filesystem>
#include <functional>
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

 private:
  void Run();

  const std::filesystem::path stateFile_;
  const std::function<void()> changed_;
  int notify_ = -1;
  int stopPipe_[2] = {-1, -1};
  std::thread thread_;
};

}  // namespace sim
