/*
 * Keeps one process-wide registry of devices keyed by InternalName, together with the listeners
 * told of each change. Attach replaces any device of the same name and always announces an
 * arrival. Detach announces a removal only when a device was actually removed. Each Subscription
 * removes its listener by id when destroyed or Reset, so the bus must outlive every Subscription.
 */
#include "platform/DeviceBus.h"

#include <algorithm>

namespace platform {

DeviceBus::Subscription::Subscription(Subscription&& other) noexcept : bus_(other.bus_), id_(other.id_) {
  // The moved-from subscription no longer unsubscribes, so only one object owns the id.
  other.bus_ = nullptr;
}

DeviceBus::Subscription& DeviceBus::Subscription::operator=(Subscription&& other) noexcept {
  if (this != &other) {
    Reset();
    bus_ = other.bus_;
    id_ = other.id_;
    other.bus_ = nullptr;
  }
  return *this;
}

DeviceBus::Subscription::~Subscription() {
  Reset();
}

void DeviceBus::Subscription::Reset() {
  if (bus_ != nullptr) {
    bus_->Unsubscribe(id_);
    bus_ = nullptr;
  }
}

DeviceBus& DeviceBus::Instance() {
  static DeviceBus bus;
  return bus;
}

void DeviceBus::Attach(std::shared_ptr<ScsiDevice> device) {
  // The name is read before the pointer is moved into the list.
  const std::string name = device->InternalName();
  {
    std::lock_guard lock(mutex_);
    auto same = [&](const auto& known) { return known->InternalName() == name; };
    devices_.erase(std::remove_if(devices_.begin(), devices_.end(), same), devices_.end());
    devices_.push_back(std::move(device));
  }
  Notify(Change::Arrival, name);
}

void DeviceBus::Detach(const std::string& internalName) {
  bool removed = false;
  {
    std::lock_guard lock(mutex_);
    auto same = [&](const auto& known) { return known->InternalName() == internalName; };
    const auto before = devices_.size();
    devices_.erase(std::remove_if(devices_.begin(), devices_.end(), same), devices_.end());
    removed = devices_.size() != before;
  }
  if (removed) {
    Notify(Change::Removal, internalName);
  }
}

std::vector<std::shared_ptr<ScsiDevice>> DeviceBus::Devices() const {
  std::lock_guard lock(mutex_);
  return devices_;
}

std::shared_ptr<ScsiDevice> DeviceBus::Find(const std::string& internalName) const {
  std::lock_guard lock(mutex_);
  for (const auto& device : devices_) {
    if (device->InternalName() == internalName) {
      return device;
    }
  }
  return nullptr;
}

DeviceBus::Subscription DeviceBus::Subscribe(Listener listener) {
  std::lock_guard lock(mutex_);
  // Each subscription gets its own id, so Unsubscribe removes only the listener it was given.
  const auto id = nextListenerId_++;
  listeners_.emplace_back(id, std::make_shared<Listener>(std::move(listener)));
  return Subscription(this, id);
}

void DeviceBus::Unsubscribe(std::uint64_t id) {
  std::lock_guard lock(mutex_);
  listeners_.erase(
      std::remove_if(listeners_.begin(), listeners_.end(), [id](const auto& entry) { return entry.first == id; }),
      listeners_.end());
}

void DeviceBus::Notify(Change change, const std::string& internalName) {
  // Listeners are copied under the lock and called after it is released, so a listener may attach,
  // detach or subscribe without deadlock. A listener unsubscribed during a round may still be
  // called once, since the copy keeps it alive.
  std::vector<std::shared_ptr<Listener>> listeners;
  {
    std::lock_guard lock(mutex_);
    for (const auto& entry : listeners_) {
      listeners.push_back(entry.second);
    }
  }
  for (const auto& listener : listeners) {
    (*listener)(change, internalName);
  }
}

}  // namespace platform
