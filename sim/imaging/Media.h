#pragma once

#include <cstdint>

namespace sim {

// What can be put into the paper path.
enum class Media : std::uint8_t {
  PlainPaper,         // copy paper, both sides white
  WhiteCalibration,   // the white calibration sheet of the light adjustment
  ShadingSheet,       // the shading sheet of the test-scan options
  RegistrationChart,  // printed mid-gray on the front, leading edge known
};

}  // namespace sim
