#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "base/CVxeArchiveLong.h"
#include "base/CVxeArchiveString.h"

// The scanner object's tunable parameters, kept in the section "Scanner" of
// the application's profile: read with their defaults at start-up, written
// back at exit when they changed. Until they are loaded every value holds
// its default.
struct ScannerParameters {
  static constexpr const char* kSection = "Scanner";

  CVxeArchiveString logFile;                   // "Log File"
  CVxeArchiveLong offsetTarget;                // "OffsetTarget"
  CVxeArchiveLong gainTarget1;                 // "GainTarget1"
  CVxeArchiveLong gainTarget2;                 // "GainTarget2"
  CVxeArchiveLong sp1Target2;                  // "SP1Target2"
  CVxeArchiveString checkerLogFile;            // "Checker Log File"
  CVxeArchiveLong sensorCheckLevelA;           // "SensorCheckLevelA"
  CVxeArchiveLong sensorCheckLevelB;           // "SensorCheckLevelB"
  CVxeArchiveLong sp1Max;                      // "SP1 Max"
  CVxeArchiveLong sp1Min;                      // "SP1 Min"
  CVxeArchiveLong gainMax;                     // "Gain Max"
  CVxeArchiveLong gainMin;                     // "Gain Min"
  CVxeArchiveLong offsetMax;                   // "Offset Max"
  CVxeArchiveLong offsetMin;                   // "Offset Min"
  CVxeArchiveLong sp1Default;                  // "SP1 Default"
  CVxeArchiveLong gainDefault;                 // "Gain Default"
  CVxeArchiveLong offsetDefault;               // "Offset Default"
  CVxeArchiveLong ledDefault;                  // "LED Default"
  CVxeArchiveLong resistMax;                   // "Resist Max", 1/600 inch
  CVxeArchiveLong resistDetectHeight;          // "Resist Detect Height"
  CVxeArchiveLong xResolution;                 // "XResolution"
  CVxeArchiveLong yResolution;                 // "YResolution"
  CVxeArchiveLong windowWidthDefault;          // "Window Width Default"
  CVxeArchiveLong windowLengthDefault;         // "Window Length Default"
  CVxeArchiveLong scanningSide;                // "Scanning Side"
  CVxeArchiveLong sppDefault;                  // "Spp Default Value"
  CVxeArchiveLong compoDefault;                // "Compo Default Value"
  CVxeArchiveLong rgbDefault;                  // "RGB Defalut Value"
  CVxeArchiveLong dfdDefaultTarget;            // "DFD Default Target"
  CVxeArchiveLong dfdDefaultThickness;         // "DFD Default Thickness"
  CVxeArchiveLong dfdDefaultPaper;             // "DFD Default Paper"
  CVxeArchiveLong dfdDefaultReceiveLight;      // "DFD Default Receive Light"
  CVxeArchiveLong dfdDefaultTargetLightRange;  // "DFD Default Target Light Range"
  CVxeArchiveLong motorCheckWaitTime;          // "Motor Check Wait Time", ms

  // One row of the table: an integer or a text parameter.
  struct Entry {
    const char* key;
    CVxeArchiveLong ScannerParameters::*integer;
    std::int32_t integerDefault;
    CVxeArchiveString ScannerParameters::*text;
    const char* textDefault;
  };
  // Every parameter in table order.
  static std::span<const Entry> Table();

  // Every value at its default, not yet loaded.
  ScannerParameters();

  // Reads (save = false) every parameter with its default from `section`,
  // or writes back (save = true) every one that changed since it was read.
  void Archive(std::string_view section, bool save);
  void Load(std::string_view section = kSection) { Archive(section, false); }
  void Save() { Archive(kSection, true); }
};
