#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/ScsiDevice.h"

namespace platform {

// The devices attached to this machine through registered drivers, and the
// device-change notifications (arrival, removal) that the still-image
// service raises for them. A driver adds its device when it appears and
// removes it when it goes away (unplugged, restarting).
class DeviceBus {
 public:
  enum class Change { Arrival, Removal };
  using Listener = std::function<void(Change, const std::string& internalName)>;

  // Unsubscribes when destroyed.
  class Subscription {
   public:
    Subscription() = default;
    Subscription(DeviceBus* bus, std::uint64_t id) : bus_(bus), id_(id) {}
    Subscription(Subscription&& other) noexcept;
    Subscription& operator=(Subscription&& other) noexcept;
    Subscription(const Subscription&) = delete;
    Subscription& operator=(const Subscription&) = delete;
    ~Subscription();
    void Reset();

   private:
    DeviceBus* bus_ = nullptr;
    std::uint64_t id_ = 0;
  };

  static DeviceBus& Instance();

  void Attach(std::shared_ptr<ScsiDevice> device);
  void Detach(const std::string& internalName);
  std::vector<std::shared_ptr<ScsiDevice>> Devices() const;
  std::shared_ptr<ScsiDevice> Find(const std::string& internalName) const;

  // Listeners run on the thread that attached or detached the device, after
  // the bus lock is released.
  [[nodiscard]] Subscription Subscribe(Listener listener);

 private:
  void Unsubscribe(std::uint64_t id);
  void Notify(Change change, const std::string& internalName);

  mutable std::mutex mutex_;
  std::vector<std::shared_ptr<ScsiDevice>> devices_;
  std::vector<std::pair<std::uint64_t, std::shared_ptr<Listener>>> listeners_;
  std::uint64_t nextListenerId_ = 1;
};

}  // namespace platform
