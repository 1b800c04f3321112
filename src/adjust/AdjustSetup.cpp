/*
 * Small helpers shared by the adjustments. They read integer settings from the scanner's settings
 * section, set every LED parameter to one value, prepare an adjustment read and clear bit 6 of the
 * scan-mode flag byte. They also throw the adjustment errors and test the scanner's current RGB
 * order and sample count.
 */
#include "adjust/AdjustSetup.h"

#include <string>

#include "base/Localisation.h"
#include "link/CCmdError.h"
#include "platform/SettingsStore.h"
#include "scanner/CScanner.h"
#include "scanner/Capture.h"
#include "scanner/ScannerParameters.h"

namespace {

constexpr std::uint8_t kLineOrder = 16;
constexpr std::uint8_t kPixelOrder = 32;
constexpr std::uint8_t kScanModeBit6 = 0x40;

}  // namespace

int ProfileInt(std::string_view key, int defaultValue) {
  return platform::SettingsStore::Instance().GetInt(ScannerParameters::kSection, key, defaultValue);
}

void SetAllLeds(CScanner& scanner, std::int32_t value) {
  for (const std::int32_t id : kAllLedIds) {
    scanner.SetScanParameter(id, value);
  }
}

void PrepareAdjustRead(CScanner& scanner, int readMode, int lines) {
  SetupAdjustRead(scanner, lines);
  // These two fields are set after SetupAdjustRead, so they override whatever that call leaves in
  // them.
  scanner.scanOption = readMode;
  scanner.vendorFlagSwitch = 0;
}

void ResendScanModeWithoutBit6(CScanner& scanner) {
  CCDB_DefineScanModeData page = scanner.GetScanMode();
  // The current mode page is read back and only bit 6 of its flag byte is cleared; the other flag
  // bits are sent unchanged.
  page.SetFlagByte(static_cast<std::uint8_t>(page.FlagByte() & ~kScanModeBit6));
  scanner.DefineScanMode(page);
}

void ThrowAdjustmentFailed() {
  throw CCmdError(std::string("Adjustment failed."));
}

void ThrowLocalised(const char* english) {
  // Unlike ThrowAdjustmentFailed, the message goes through LocText.
  throw CCmdError(LocText(english));
}

bool IsLineOrder(const CScanner& scanner) {
  return scanner.rgbValue == kLineOrder;
}

bool IsPixelOrder(const CScanner& scanner) {
  return scanner.rgbValue == kPixelOrder;
}

bool IsColour(const CScanner& scanner) {
  return scanner.samplesPerPixel == 3;
}
