#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <stop_token>
#include <utility>

#include "base/WorkerJob.h"
#include "platform/Event.h"

// A worker that takes one reading every interval (waits on the platform
// clock) until it is stopped, keeping only the newest. A reading that fails
// (the read gives nothing) is skipped. `onFresh` runs on the worker when a
// reading arrives and the one before it has been taken, so a window queues
// at most one message for its readings. Stop() and the destructor join the
// worker.
template <typename Value>
class PeriodicReading {
 public:
  enum class Order { WaitFirst, ReadFirst };
  using Read = std::function<std::optional<Value>()>;
  using Notify = std::function<void()>;

  PeriodicReading(std::chrono::milliseconds interval, Order order) : interval_(interval), order_(order) {}
  PeriodicReading(const PeriodicReading&) = delete;
  PeriodicReading& operator=(const PeriodicReading&) = delete;
  ~PeriodicReading() { Stop(); }

  void Start(Read read, Notify onFresh = {}) {
    Stop();
    stopEvent_.Reset();
    taken_ = true;
    worker_.Start([this, read = std::move(read), onFresh = std::move(onFresh)](std::stop_token stop) {
      Loop(stop, read, onFresh);
    });
  }

  void Stop() {
    stopEvent_.Set();
    worker_.RequestStop();
    worker_.Join();
  }

  // The newest reading, if one came since the last call.
  std::optional<Value> TakeNewest() {
    std::lock_guard lock(mutex_);
    if (taken_.exchange(true)) {
      return std::nullopt;
    }
    return newest_;
  }
  // The newest reading (taken or not), or `fallback` before the first.
  Value Newest(Value fallback) const {
    std::lock_guard lock(mutex_);
    return newest_.value_or(std::move(fallback));
  }
  std::uint64_t Readings() const { return readings_.load(); }

 private:
  void Loop(const std::stop_token& stop, const Read& read, const Notify& onFresh) {
    bool wait = order_ == Order::WaitFirst;
    while (!stop.stop_requested()) {
      if (wait && stopEvent_.WaitFor(interval_)) {
        return;
      }
      wait = true;
      std::optional<Value> reading = read();
      if (!reading) {
        continue;
      }
      ++readings_;
      bool wasTaken = false;
      {
        std::lock_guard lock(mutex_);
        newest_ = std::move(reading);
        wasTaken = taken_.exchange(false);
      }
      if (wasTaken && onFresh) {
        onFresh();
      }
    }
  }

  const std::chrono::milliseconds interval_;
  const Order order_;
  mutable std::mutex mutex_;  // guards newest_
  std::optional<Value> newest_;
  std::atomic<bool> taken_{true};
  std::atomic<std::uint64_t> readings_{0};
  platform::Event stopEvent_{platform::Event::Mode::ManualReset};
  WorkerJob worker_;
};
