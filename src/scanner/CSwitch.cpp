/*
 * Drives one of three switch bits through a motor's start and stop. The motor state changes first,
 * then the switch byte is sent with this bit set or cleared; each subclass only fixes which bit.
 */
#include "scanner/CSwitch.h"

#include "link/VendorCommands.h"

CSwitch::CSwitch(std::uint8_t switchBit) : switchBit_(switchBit) {}

CSwitch::CSwitch(std::uint8_t switchBit, CCommandObject& device) : CMotor(device), switchBit_(switchBit) {}

CSwitch::~CSwitch() {
  // Only a switch that is still on is sent the off command.
  if (IsRunning()) {
    try {
      CSwitch::Stop();
    } catch (...) {
      // Nothing can be reported from a destructor.
    }
  }
}

void CSwitch::Start() {
  CMotor::Start();
  BestEffort([this] { vendor::SetSwitches(Device(), switchBit_, true); });
}

void CSwitch::Stop() {
  CMotor::Stop();
  BestEffort([this] { vendor::SetSwitches(Device(), switchBit_, false); });
}

CClutch::CClutch() : CSwitch(vendor::kSwitchClutch) {}
CClutch::CClutch(CCommandObject& device) : CSwitch(vendor::kSwitchClutch, device) {}

CShutter::CShutter() : CSwitch(vendor::kSwitchShutter) {}
CShutter::CShutter(CCommandObject& device) : CSwitch(vendor::kSwitchShutter, device) {}

CFlapper::CFlapper() : CSwitch(vendor::kSwitchFlapper) {}
CFlapper::CFlapper(CCommandObject& device) : CSwitch(vendor::kSwitchFlapper, device) {}
