#pragma once

#include <cstdint>
#include <functional>

#include "ui/ServiceFunctions.h"

// What the factory window's steps run. The adjustments are the service
// window's (same runner, same correction data job); the motor check runs in
// the adjustment runner as well. Tests replace single steps.
struct FactoryFunctions {
  ServiceFunctions::RunnerStep registration;
  ServiceFunctions::CorrectionJob buildCorrectionData;
  ServiceFunctions::RunnerStep documentSensor;
  ServiceFunctions::RunnerStep counterClearing;
  ServiceFunctions::RunnerStep motorCheck;
  // The sensor status for the indicators, read on the monitor thread; a
  // command error gives 0.
  std::function<std::uint32_t(CScanner&)> readSensorStatus;
};

FactoryFunctions DefaultFactoryFunctions();
