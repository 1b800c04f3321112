#pragma once

#include <cstdint>

class CScanner;

// The sensor connection check: with one side's LEDs at "ConnectCheckLEDValue"
// (default 8191), the darkest colour of that side's line must reach
// "ConnectCheckLevelMinFeeder" (default 1200). The back side is checked
// first. A side that fails raises the command error (localised) "Back Image
// sensor connect check error.\n Please check connector and sensor glass."
// or the same with "Front". The scan settings are the same afterwards as
// before, whether the check passes or fails.
void CheckSensorConnection(CScanner& scanner);

// Defaults of "ConnectCheckLEDValue" and "ConnectCheckLevelMinFeeder".
inline constexpr std::int32_t kConnectCheckLedDefault = 8191;
inline constexpr std::int32_t kConnectCheckLevelDefault = 1200;
