#pragma once

#include <memory>

#include "platform/DeviceBus.h"

namespace kit {
class Dialog;
}
namespace platform::sti {
class Library;
class StillImage;
}  // namespace platform::sti

namespace ui {

// Device-change notifications of the still-image service, turned into user
// messages of a window: wParam kArrival or kRemoval. The service raises
// them on whatever thread attached or detached the device; the window gets
// them on the user-interface thread.
class DeviceChangeWatch {
 public:
  static constexpr int kRemoval = 0;
  static constexpr int kArrival = 1;

  DeviceChangeWatch();
  ~DeviceChangeWatch();
  DeviceChangeWatch(const DeviceChangeWatch&) = delete;
  DeviceChangeWatch& operator=(const DeviceChangeWatch&) = delete;

  // Starts posting `message` to `dialog`. False when the still-image service
  // is not available (the window then does without notifications).
  bool Start(kit::Dialog& dialog, int message);
  // No message is posted once Stop has returned.
  void Stop();
  bool IsWatching() const { return target_ != nullptr; }

 private:
  struct Target;

  std::unique_ptr<platform::sti::Library> library_;
  std::unique_ptr<platform::sti::StillImage> root_;
  std::shared_ptr<Target> target_;
  platform::DeviceBus::Subscription subscription_;
};

}  // namespace ui
