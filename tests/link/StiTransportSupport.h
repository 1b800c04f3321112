#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "link/CSTIIF.h"
#include "link/StiManager.h"
#include "platform/DeviceBus.h"
#include "platform/StiFakeDevice.h"
#include "platform/sti/Library.h"

namespace stitest {

// A still-image transport with a fixed list of candidate names.
class CandidateSti : public CSTIIF {
 public:
  explicit CandidateSti(std::vector<std::string> names) : names_(std::move(names)) {}
  std::string GetDeviceName(int index) const override {
    return index >= 0 && static_cast<std::size_t>(index) < names_.size() ? names_[index] : std::string{};
  }

 private:
  std::vector<std::string> names_;
};

// Every test gets its own device bus behind the still-image library, and
// must leave no still-image manager behind.
class StiBusFixture : public ::testing::Test {
 protected:
  StiBusFixture() {
    platform::sti::Library::SetLoader([this] { return std::make_unique<platform::sti::Library>(bus_); });
  }
  ~StiBusFixture() override {
    EXPECT_FALSE(StiManager::Exists()) << "a transport kept the still-image manager alive";
    platform::sti::Library::SetLoader({});
  }

  std::shared_ptr<testfake::FakeScsiDevice> AddScanner(const std::string& internalName,
                                                       const std::string& friendlyName) {
    auto device = std::make_shared<testfake::FakeScsiDevice>(internalName, friendlyName);
    bus_.Attach(device);
    return device;
  }

  platform::DeviceBus bus_;
};

inline const std::string k5270 = "STI\\VEXOR MX-5270A USB";
inline const std::string k5290 = "STI\\VEXOR MX-5290A USB";

}  // namespace stitest
