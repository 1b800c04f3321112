#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "platform/DeviceBus.h"
#include "platform/sti/StiResult.h"
#include "platform/sti/StillImage.h"

namespace platform::sti {

// The still-image service as a library that the access layer loads: its one
// entry point creates the root object. The devices it lists are those
// registered on its device bus (by default DeviceBus::Instance(), where a
// program attaches the virtual scanner).
class Library {
 public:
  using Loader = std::function<std::unique_ptr<Library>()>;

  explicit Library(DeviceBus& bus);

  // The root object for an interface version from 1 to kStiVersion.
  Result CreateInstance(std::uint32_t version, std::unique_ptr<StillImage>& root) const;
  DeviceBus& Bus() const { return bus_; }

  // The library as the current loader provides it; nullptr when it is not
  // available.
  static std::unique_ptr<Library> Load();
  // Replaces the way Load() finds the library, for instance over another
  // bus or none at all; an empty loader restores the default.
  static void SetLoader(Loader loader);

 private:
  DeviceBus& bus_;
};

}  // namespace platform::sti
