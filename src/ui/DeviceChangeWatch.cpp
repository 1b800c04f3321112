/*
 * Turns still-image device-change callbacks into posted user messages. A shared Target, guarded by
 * its mutex, lets Stop cut the callback off even while a notification is running on another
 * thread.
 */
#include "ui/DeviceChangeWatch.h"

#include <mutex>

#include "kit/Dialog.h"
#include "platform/sti/Library.h"
#include "platform/sti/StillImage.h"

namespace ui {

struct DeviceChangeWatch::Target {
  std::mutex mutex;
  kit::Dialog* dialog = nullptr;
  int message = 0;
};

DeviceChangeWatch::DeviceChangeWatch() = default;

DeviceChangeWatch::~DeviceChangeWatch() {
  Stop();
}

bool DeviceChangeWatch::Start(kit::Dialog& dialog, int message) {
  // Calling Stop first means a second Start replaces the earlier subscription rather than adding
  // one.
  Stop();
  library_ = platform::sti::Library::Load();
  if (library_ == nullptr || platform::sti::Failed(library_->CreateInstance(platform::sti::kStiVersion, root_)) ||
      root_ == nullptr) {
    root_.reset();
    library_.reset();
    return false;
  }
  // The callback keeps its own shared_ptr copy, so Target outlives this object while a late
  // callback is still running.
  target_ = std::make_shared<Target>();
  target_->dialog = &dialog;
  target_->message = message;
  subscription_ = root_->SubscribeDeviceChanges(
      [target = target_](platform::DeviceBus::Change change, const std::string& /*internalName*/) {
        std::lock_guard lock(target->mutex);
        if (target->dialog != nullptr) {
          target->dialog->PostUserMessage(target->message,
                                          change == platform::DeviceBus::Change::Arrival ? kArrival : kRemoval);
        }
      });
  return true;
}

void DeviceChangeWatch::Stop() {
  if (target_ != nullptr) {
    // Clearing the dialog under the lock means any callback that runs after this returns posts
    // nothing.
    std::lock_guard lock(target_->mutex);
    target_->dialog = nullptr;
  }
  subscription_.Reset();
  target_.reset();
  root_.reset();
  library_.reset();
}

}  // namespace ui
