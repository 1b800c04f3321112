#pragma once

#include <array>
#include <cstdint>

#include "link/DataPages.h"

class CScanner;
struct tagSETTING;

// The pages that prepare the scanner for a scan, built from the scan
// settings record, and the commands that send them. Captures, the page
// reader and the test scans share them.

// What the filter and additional scan mode pages carry beyond the scan
// settings record. A default value is what every capture sends: filter mode
// 0, no filter values, no overrides, the additional mode off.
struct tagSCANMODEEXTRA {
  std::uint8_t filterMode = 0;
  std::array<std::uint8_t, 4> filterValues{};
  bool firstOverride = false;
  bool secondOverride = false;
  bool additionalMode = false;
};

// Scan mode page 0x32: duplex from the scanning side, bit 5 of the flag byte
// from the first mode switch, bit 4 when the RGB value is 32 (pixel order).
CCDB_DefineScanModeData BuildScanModePage(const tagSETTING& settings);

// Sensor setting page: per side the segment gains and offsets of the active
// gain and offset records (bytes 3..5 front, 6..8 back) and the red, green
// and blue values of the active LED group.
CCDB_AdjustData BuildSensorSettingPage(const tagSETTING& settings);

// Sends the scan mode page, the filter page and the additional scan mode
// page (its switch suppressed unless `suppressAdditional` is false).
void SendScanModePages(CScanner& scanner, const tagSCANMODEEXTRA& extra = {}, bool suppressAdditional = true);

// SET WINDOW for window 0 and window 1 from the scanner's settings.
void SendScanWindows(CScanner& scanner);

// Sends the sensor setting page of the scanner's current settings.
void SendSensorSettings(CScanner& scanner);
