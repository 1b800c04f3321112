#pragma once

#include <chrono>
#include <functional>
#include <string>

class CCommandObject;
class CScanner;

// The factory motor check: both feed motors run at high speed (100), then
// at low speed (600), each for the wait time, while the operator watches.
// Progress texts: "Motor Check Start.", "Motor Check Hi Speed.", "Motor
// Check Low Speed.", "Motor Check End." (not localised). A command error
// ends the check at the failing command and propagates; the motors may be
// left running then.
inline constexpr int kMotorCheckHighSpeed = 100;
inline constexpr int kMotorCheckLowSpeed = 600;

// Through `device`, waiting `wait` (platform clock) at each speed and
// reporting the texts to `status`.
void RunMotorCheck(CCommandObject& device, std::chrono::milliseconds wait,
                   const std::function<void(const std::string&)>& status);

// Through the scanner object, with its "Motor Check Wait Time" and its
// progress queue (ShowStatus).
void RunMotorCheck(CScanner& scanner);
