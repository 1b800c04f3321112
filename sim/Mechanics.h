#pragma once

#include <cstdint>

namespace sim {

struct MotorState {
  bool running = false;
  std::uint16_t speed = 0;  // larger is slower
  bool reverse = false;
  bool colour = false;
};

// Motors, solenoids, LEDs and the operator panel: volatile state that the
// diagnostic windows drive and watch.
struct Mechanics {
  MotorState mainMotor;
  MotorState pickMotor;
  MotorState flatbedMotor;
  bool pickJogRunning = false;
  std::uint16_t pickJogSpeed = 0;
  std::uint16_t pickJogValue = 0;
  std::uint8_t switches = 0;  // bit 0 clutch, bit 1 shutter, bit 2 flapper
  std::uint8_t ledSides = 0;  // SetLedState byte 0
  bool oppositeLeds = false;  // SetLedState byte 2
  bool dfdAdjustMode = false;
  // Operator panel.
  std::uint8_t panelDigit = 1;
  bool powerLedBlinking = false;
  std::uint8_t pendingPanelKeys = 0;  // key events not yet read, bits as sensor byte 0
  std::uint8_t pendingPanelDigit = 0;
  // Imprinter.
  std::uint8_t lastImprinterCommand = 0;
  std::uint32_t imprinterCommands = 0;
};

}  // namespace sim
