/*
 * Checks DeviceBus notifications: Attach and Detach report Arrival and Removal with the device's
 * internal name to current subscribers, and a second Detach of the same name reports nothing.
 * NamedDevice is the smallest device the bus accepts, and it answers every command with a default
 * ScsiAnswer.
 */
#include <gtest/gtest.h>

#include <vector>

#include "platform/DeviceBus.h"

namespace {

class NamedDevice : public platform::ScsiDevice {
 public:
  explicit NamedDevice(std::string name) : name_(std::move(name)) {}
  std::string InternalName() const override { return name_; }
  std::string FriendlyName() const override { return "friendly " + name_; }
  platform::ScsiAnswer Execute(std::span<const std::uint8_t>, platform::DataDirection,
                               std::span<std::uint8_t>) override {
    return {};
  }

 private:
  std::string name_;
};

}  // namespace

TEST(DeviceBus, AttachAndDetachRaiseArrivalAndRemovalForSubscribersOnly) {
  platform::DeviceBus bus;
  std::vector<std::pair<platform::DeviceBus::Change, std::string>> seen;
  {
    auto subscription = bus.Subscribe([&](auto change, const std::string& name) { seen.emplace_back(change, name); });
    bus.Attach(std::make_shared<NamedDevice>("dev0"));
    EXPECT_NE(bus.Find("dev0"), nullptr);
    bus.Detach("dev0");
    bus.Detach("dev0");  // already gone: no second removal
  }
  bus.Attach(std::make_shared<NamedDevice>("dev1"));  // no subscriber any more
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].first, platform::DeviceBus::Change::Arrival);
  EXPECT_EQ(seen[1].first, platform::DeviceBus::Change::Removal);
  EXPECT_EQ(seen[1].second, "dev0");
  // Only dev1 remains, because dev0 was detached.
  EXPECT_EQ(bus.Devices().size(), 1u);
}
