/*
 * Runs the factory motor check as a fixed series of vendor motor commands: stop both motors, run
 * both at high speed for the wait, stop, run both at low speed for the wait, then stop. A status
 * text is reported before each stage. The CScanner overload takes the wait from the scanner's
 * parameters and sends the texts to ShowStatus.
 */
#include "scanner/MotorCheck.h"

#include <algorithm>
#include <cstdint>

#include "link/VendorCommands.h"
#include "platform/Clock.h"
#include "scanner/CScanner.h"

namespace {

void StopBoth(CCommandObject& device) {
  vendor::DriveMainMotor(device, 0, false, false);
  vendor::DrivePickMotor(device, 0, false, false);
}

void StartBoth(CCommandObject& device, int speed) {
  // The vendor commands take a 16-bit speed; both check speeds fit.
  const auto value = static_cast<std::uint16_t>(speed);
  vendor::DriveMainMotor(device, value, false, false);
  vendor::DrivePickMotor(device, value, false, false);
}

}  // namespace

void RunMotorCheck(CCommandObject& device, std::chrono::milliseconds wait,
                   const std::function<void(const std::string&)>& status) {
  const auto report = [&status](const char* text) {
    if (status) {
      status(text);
    }
  };
  report("Motor Check Start.");
  // Stopping first means the high-speed stage starts from rest, whatever state the motors were in.
  StopBoth(device);

  report("Motor Check Hi Speed.");
  StartBoth(device, kMotorCheckHighSpeed);
  platform::Clock::Sleep(wait);
  StopBoth(device);

  report("Motor Check Low Speed.");
  StartBoth(device, kMotorCheckLowSpeed);
  platform::Clock::Sleep(wait);
  StopBoth(device);

  report("Motor Check End.");
}

void RunMotorCheck(CScanner& scanner) {
  // A negative configured wait is clamped to zero before it becomes a duration.
  const std::chrono::milliseconds wait{std::max(0, scanner.Parameters().motorCheckWaitTime.Get())};
  RunMotorCheck(scanner, wait, [&scanner](const std::string& text) { scanner.ShowStatus(text); });
}
