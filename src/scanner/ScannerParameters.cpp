/*
 * One table of key, member and default drives both the constructor, which gives every parameter
 * its default, and Archive, which loads or saves each parameter in table order. A row is an
 * integer row when its integer member pointer is set and a text row otherwise, so each row fills
 * only one of the two pointer slots.
 */
#include "scanner/ScannerParameters.h"

namespace {

using P = ScannerParameters;

// Builds an integer row; the text pointer and text default stay null, and the null text pointer is
// never followed because the non-null integer pointer picks the integer branch.
constexpr P::Entry Integer(const char* key, CVxeArchiveLong P::*member, std::int32_t defaultValue) {
  return P::Entry{key, member, defaultValue, nullptr, nullptr};
}

// Builds a text row with a null integer pointer and an integer default of 0, which is never read
// for such a row.
constexpr P::Entry Text(const char* key, CVxeArchiveString P::*member, const char* defaultValue) {
  return P::Entry{key, nullptr, 0, member, defaultValue};
}

// The keys are the profile entry names exactly as they are stored, spaces and spelling included; a
// changed key would no longer find the value saved under the old one. Row order is the order of
// loading and saving.
const P::Entry kTable[] = {
    Text("Log File", &P::logFile, ""),
    Integer("OffsetTarget", &P::offsetTarget, 70),
    Integer("GainTarget1", &P::gainTarget1, 3904),
    Integer("GainTarget2", &P::gainTarget2, 3904),
    Integer("SP1Target2", &P::sp1Target2, 3072),
    Text("Checker Log File", &P::checkerLogFile, ""),
    Integer("SensorCheckLevelA", &P::sensorCheckLevelA, 2000),
    Integer("SensorCheckLevelB", &P::sensorCheckLevelB, 600),
    Integer("SP1 Max", &P::sp1Max, 852),
    Integer("SP1 Min", &P::sp1Min, 113),
    Integer("Gain Max", &P::gainMax, 255),
    Integer("Gain Min", &P::gainMin, 0),
    Integer("Offset Max", &P::offsetMax, 255),
    Integer("Offset Min", &P::offsetMin, 10),
    Integer("SP1 Default", &P::sp1Default, 434),
    Integer("Gain Default", &P::gainDefault, 15),
    Integer("Offset Default", &P::offsetDefault, 3),
    Integer("LED Default", &P::ledDefault, 1023),
    Integer("Resist Max", &P::resistMax, 200),
    Integer("Resist Detect Height", &P::resistDetectHeight, 10),
    Integer("XResolution", &P::xResolution, 600),
    Integer("YResolution", &P::yResolution, 600),
    Integer("Window Width Default", &P::windowWidthDefault, 5104),
    Integer("Window Length Default", &P::windowLengthDefault, 1000),
    Integer("Scanning Side", &P::scanningSide, 1),
    Integer("Spp Default Value", &P::sppDefault, 1),
    Integer("Compo Default Value", &P::compoDefault, 2),
    Integer("RGB Defalut Value", &P::rgbDefault, 16),
    Integer("DFD Default Target", &P::dfdDefaultTarget, 96),
    Integer("DFD Default Thickness", &P::dfdDefaultThickness, 100),
    Integer("DFD Default Paper", &P::dfdDefaultPaper, 150),
    Integer("DFD Default Receive Light", &P::dfdDefaultReceiveLight, 107),
    Integer("DFD Default Target Light Range", &P::dfdDefaultTargetLightRange, 2),
    Integer("Motor Check Wait Time", &P::motorCheckWaitTime, 3000),
};

}  // namespace

std::span<const ScannerParameters::Entry> ScannerParameters::Table() {
  return kTable;
}

ScannerParameters::ScannerParameters() {
  // Member pointers let one loop set every field; only the integer pointer is tested, and a row
  // without one is treated as text.
  for (const Entry& entry : kTable) {
    if (entry.integer != nullptr) {
      this->*entry.integer = CVxeArchiveLong(entry.integerDefault);
    } else {
      this->*entry.text = CVxeArchiveString(entry.textDefault);
    }
  }
}

void ScannerParameters::Archive(std::string_view section, bool save) {
  // Loading passes section, key and the table default, which is the same default the constructor
  // set; saving hands over only the value.
  for (const Entry& entry : kTable) {
    if (entry.integer != nullptr) {
      auto& value = this->*entry.integer;
      if (save) {
        SaveLong(value);
      } else {
        LoadLong(value, section, entry.key, entry.integerDefault);
      }
    } else {
      auto& value = this->*entry.text;
      if (save) {
        SaveString(value);
      } else {
        LoadString(value, section, entry.key, entry.textDefault);
      }
    }
  }
}
