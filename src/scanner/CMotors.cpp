#include "scanner/CMotors.h"

#include "link/VendorCommands.h"

namespace {

// A destructor leaves the mechanics at rest but never throws.
template <class Stop>
void StopQuietly(Stop&& stop) noexcept {
  try {
    stop();
  } catch (...) {
    // Nothing can be reported from a destructor.
  }
}

}  // namespace

CMainMotor::CMainMotor() {
  SetSpeed(kInitialSpeed);
}

CMainMotor::CMainMotor(CCommandObject& device) : CMotor(device) {
  SetSpeed(kInitialSpeed);
}

CMainMotor::~CMainMotor() {
  if (IsRunning()) {
    StopQuietly([this] { CMainMotor::Stop(); });
  }
}

void CMainMotor::Start() {
  CMotor::Start();
  BestEffort([this] { vendor::DriveMainMotor(Device(), Speed(), IsReverse(), IsColour()); });
}

void CMainMotor::Stop() {
  CMotor::Stop();
  BestEffort([this] { vendor::DriveMainMotor(Device(), 0, false, false); });
}

CPickMotor::~CPickMotor() {
  StopQuietly([this] { CPickMotor::Stop(); });
}

void CPickMotor::Start() {
  CMotor::Start();
  BestEffort([this] { vendor::DrivePickMotor(Device(), Speed(), IsReverse(), IsColour()); });
}

void CPickMotor::Stop() {
  CMotor::Stop();
  BestEffort([this] { vendor::DrivePickMotor(Device(), 0, false, false); });
}

CFlatBetMotor::~CFlatBetMotor() {
  StopQuietly([this] { CFlatBetMotor::Stop(); });
}

void CFlatBetMotor::Start() {
  CMotor::Start();
  BestEffort([this] { vendor::DriveFlatbedMotor(Device(), true, IsColour(), IsReverse()); });
}

void CFlatBetMotor::Stop() {
  CMotor::Stop();
  BestEffort([this] { vendor::DriveFlatbedMotor(Device(), false, false, false); });
}
