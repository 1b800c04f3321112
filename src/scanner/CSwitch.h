#pragma once

#include <cstdint>

#include "scanner/CMotor.h"

// A solenoid-type switch: Start() turns it on, Stop() off, and the running
// flag is the on state. The three switches share one byte that the process
// remembers; a change ORs in or clears this switch's bit and sends the
// whole byte, under a process-wide lock (vendor::SetSwitches). A switch
// that is on is turned off at destruction.
class CSwitch : public CMotor {
 public:
  explicit CSwitch(std::uint8_t switchBit);
  CSwitch(std::uint8_t switchBit, CCommandObject& device);
  ~CSwitch() override;

  void Start() override;
  void Stop() override;

  std::uint8_t SwitchBit() const { return switchBit_; }

 private:
  std::uint8_t switchBit_;
};

// Bit 0 of the switch byte.
class CClutch : public CSwitch {
 public:
  CClutch();
  explicit CClutch(CCommandObject& device);
};

// Bit 1 of the switch byte.
class CShutter : public CSwitch {
 public:
  CShutter();
  explicit CShutter(CCommandObject& device);
};

// Bit 2 of the switch byte.
class CFlapper : public CSwitch {
 public:
  CFlapper();
  explicit CFlapper(CCommandObject& device);
};
