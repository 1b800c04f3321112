/*
 * Runs one reader thread paced by an auto-reset event. Start creates the event and thread,
 * TakeFresh hands out a reading and sets the event for the next one, and Stop joins the thread
 * before dropping the event.
 */
#include "factory/SensorMonitor.h"

#include <utility>

namespace factory {

SensorMonitor::SensorMonitor(Reader reader) : reader_(std::move(reader)) {}

SensorMonitor::~SensorMonitor() {
  Stop();
}

void SensorMonitor::Start() {
  if (thread_.joinable()) {
    return;
  }
  event_ = std::make_unique<platform::Event>(platform::Event::Mode::AutoReset);
  stop_ = false;
  fresh_ = 0;
  thread_ = std::thread([this] { Loop(); });
}

void SensorMonitor::Stop() {
  if (!thread_.joinable()) {
    return;
  }
  stop_ = true;
  event_->Set();
  thread_.join();
  event_->Reset();
  event_.reset();
  stop_ = false;
  // A reading taken before the stop is stale by the time anyone looks.
  fresh_ = 0;
}

void SensorMonitor::Loop() {
  // Asks for the first reading at once, since TakeFresh returns nothing until fresh_ is above 0.
  event_->Set();
  for (;;) {
    event_->Wait();
    if (stop_) {
      return;
    }
    std::lock_guard lock(mutex_);
    status_ = reader_();
    ++readings_;
    ++fresh_;
  }
}

std::optional<std::uint32_t> SensorMonitor::TakeFresh() {
  // Before Start and after Stop fresh_ is 0, so the missing event is never touched.
  if (fresh_.load() <= 0) {
    return std::nullopt;
  }
  event_->Set();
  std::uint32_t status = 0;
  {
    std::lock_guard lock(mutex_);
    status = status_;
  }
  --fresh_;
  return status;
}

}  // namespace factory
