/*
 * Builds root still-image objects over a device bus, and lets a process-wide loader, kept under
 * its own mutex, replace how Load() finds the library.
 */
#include "platform/sti/Library.h"

#include <mutex>
#include <utility>

namespace platform::sti {
namespace {

struct LoaderSlot {
  std::mutex mutex;
  Library::Loader loader;
};

LoaderSlot& Slot() {
  static LoaderSlot slot;
  return slot;
}

}  // namespace

Library::Library(DeviceBus& bus) : bus_(bus) {}

Result Library::CreateInstance(std::uint32_t version, std::unique_ptr<StillImage>& root) const {
  root.reset();
  if (version == 0 || version > kStiVersion) {
    return kInvalidArgument;
  }
  root = std::make_unique<StillImage>(bus_);
  return kOk;
}

std::unique_ptr<Library> Library::Load() {
  Loader loader;
  {
    auto& slot = Slot();
    std::lock_guard lock(slot.mutex);
    // The loader is copied under the lock and called outside it, so a loader may itself call
    // SetLoader or Load without deadlocking.
    loader = slot.loader;
  }
  if (loader) {
    return loader();
  }
  return std::make_unique<Library>(DeviceBus::Instance());
}

void Library::SetLoader(Loader loader) {
  auto& slot = Slot();
  std::lock_guard lock(slot.mutex);
  slot.loader = std::move(loader);
}

}  // namespace platform::sti
