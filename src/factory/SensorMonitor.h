#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "platform/Event.h"

namespace factory {

// The factory window's monitor thread: it reads the scanner's sensor status
// whenever the window asks for the next reading, so the window's 100 ms
// timer paces the reads and the scanner is never polled faster than the
// indicators can show it.
//
// The thread raises the event once by itself, then loops: wait for the
// event; end when the stop switch is set; otherwise read the status under
// the lock, store it and count one fresh reading. The window's timer calls
// TakeFresh(): with a fresh reading waiting it asks for the next one and
// hands out the stored status.
//
// Stop() joins the thread, so after it returns nothing reads the scanner
// any more and the caller may use the scanner (or close its transport).
// No thread survives the object.
class SensorMonitor {
 public:
  // Reads the status; a failed read gives 0. Called on the monitor thread.
  using Reader = std::function<std::uint32_t()>;

  explicit SensorMonitor(Reader reader);
  ~SensorMonitor();
  SensorMonitor(const SensorMonitor&) = delete;
  SensorMonitor& operator=(const SensorMonitor&) = delete;

  // Starts the thread; does nothing when it runs already.
  void Start();
  // Sets the stop switch, wakes the thread and waits for it to end.
  void Stop();
  bool IsRunning() const { return thread_.joinable(); }

  // The stored status when a fresh reading waits (and asks the thread for
  // the next one), else nothing.
  std::optional<std::uint32_t> TakeFresh();

  // Readings taken since construction.
  std::uint64_t ReadingsTaken() const { return readings_.load(); }

 private:
  void Loop();

  Reader reader_;
  std::unique_ptr<platform::Event> event_;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::uint32_t status_ = 0;  // under mutex_
  std::atomic<int> fresh_{0};
  std::atomic<std::uint64_t> readings_{0};
};

}  // namespace factory
