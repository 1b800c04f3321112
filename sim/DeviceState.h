#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>

#include "sim/Calibration.h"
#include "sim/FirmwareImage.h"
#include "sim/FlashMemory.h"
#include "sim/Mechanics.h"
#include "sim/MemoryMap.h"
#include "sim/Model.h"
#include "sim/SenseData.h"
#include "sim/ServicePages.h"
#include "sim/Situation.h"

namespace sim {

enum class Program : std::uint8_t { Main, Boot };

// What the scanner keeps across power-off.
struct StoredState {
  Model model = Model::Mx5270A;
  FlashMemory flash;
  ServicePages service;
  Calibration calibration;

  static StoredState Factory(Model model);

  friend bool operator==(const StoredState&, const StoredState&) = default;
};

// A restart the firmware has asked for: the program to come back in, and
// whether the USB connection drops meanwhile (the device leaves the bus).
struct RestartRequest {
  Program program = Program::Main;
  std::chrono::milliseconds duration{0};
  bool leavesBus = true;
};

// The whole device: stored state, the situation around it and the
// volatile state of the running program. Guarded by the scanner's lock.
struct DeviceState {
  StoredState stored;
  Situation situation;

  Program program = Program::Main;
  FirmwareImage::MainProgram mainProgram;
  Mechanics mechanics;
  MemoryMap memory;
  std::optional<SenseData> pendingSense;
  std::uint32_t diagnosticCode = 0;
  std::map<std::uint32_t, std::uint64_t> keyReleaseTimes;  // key bit -> logical time of release
  std::uint64_t busyUntil = 0;                             // logical time the program switch ends

  bool storedChanged = false;
  bool situationChanged = false;

  // Starts `next` from reset: volatile state back to power-on values.
  void Start(Program next);
};

}  // namespace sim
