/*
 * Holds the scan settings record and turns setting messages, image modes, resolutions and defaults
 * into field changes, each public setter holding the recursive settings lock while it writes.
 * Geometry comes from the base resolutions and maximum dot counts: GetBaseMaxWidth and
 * GetMaxLength scale them to the current resolutions, and the width, length, left and top messages
 * fall back on those maxima. SetImageMode restores the stored LEDs and the adjusted gain, then
 * takes one mode's gain record, LED values and switches from a single table. BuildWindowPage reads
 * its geometry from a separate settings record, with only the vendor flag taken from this one.
 */
#include "scanner/CSetting.h"

#include <algorithm>
#include <limits>

#include "base/CMessageLong.h"
#include "link/CCmdError.h"

namespace {

// Saturates instead of wrapping: a 64-bit value above INT32_MAX becomes INT32_MAX, and one below
// INT32_MIN becomes INT32_MIN.
std::int32_t ClampToInt32(std::int64_t value) {
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(value, std::numeric_limits<std::int32_t>::min(),
                                                            std::numeric_limits<std::int32_t>::max()));
}

// resolution x dots / base, truncated; 0 while the base is unknown.
std::int32_t ScaleDots(std::int64_t resolution, std::uint32_t dots, std::uint16_t base) {
  // A base resolution of 0 means the scan area is not known yet, and this check also keeps the
  // division below from dividing by zero.
  if (base == 0) {
    return 0;
  }
  // Multiplying in 64 bits before dividing keeps the precision and cannot overflow for 16-bit
  // resolutions and 32-bit dots. For example, 300 dpi, 10200 dots and base 1200 give 300 × 10200 /
  // 1200 = 2550 pixels.
  return ClampToInt32(resolution * static_cast<std::int64_t>(dots) / base);
}

// Keeps bits 0..7 only: 0x1234 gives 0x34, and -1 gives 0xFF.
std::uint8_t LowByte(std::int32_t value) {
  return static_cast<std::uint8_t>(value & 0xFF);
}

// Writes only the three channel bytes; the sensor-part bytes 3..8 of the record keep their values.
void SetChannels(tagANALOGRECORD& record, std::uint8_t value) {
  record[kChannel0] = value;
  record[kChannel1] = value;
  record[kChannel2] = value;
}

// Keeps only one colour (and its opposite LED) of the first six values.
void KeepColour(tagLEDGROUPS& groups, LedValue colour, LedValue opposite) {
  // For red, indices 1, 2, 4 and 5 become 0 while 0 and 3 stay, on both sides. The further value
  // (index 6) lies outside the loop and is never cleared.
  for (auto& group : groups) {
    for (std::size_t value = kLedRed; value <= kLedOppositeBlue; ++value) {
      if (value != colour && value != opposite) {
        group[value] = 0;
      }
    }
  }
}

}  // namespace

CSetting::CSetting() {
  // Every other field starts at 0 from its default member initializer; the size field records the
  // size of the whole record.
  size = static_cast<std::uint16_t>(sizeof(tagSETTING));
}

CSetting::~CSetting() = default;

// A scanner model overrides this to narrow the width (CScannerLumo subtracts dummy pixels); here
// it is the unnarrowed base rule.
std::int32_t CSetting::GetMaxWidth() const {
  return GetBaseMaxWidth();
}

std::int32_t CSetting::GetBaseMaxWidth() const {
  return ScaleDots(xResolution, maxWidthDots, baseXResolution);
}

std::int32_t CSetting::GetMaxLength() const {
  return ScaleDots(yResolution, maxLengthDots, baseYResolution);
}

// The message identifier selects the setting and its value becomes the new value; an identifier
// with no case changes nothing.
void CSetting::SetScanParameter(const CMessageLong& message) {
  SetScanParameter(message.GetId(), message.GetValue());
}

void CSetting::SetLedValue(Side side, LedValue value, std::int32_t v) {
  // Keeps only the low 16 bits, so 65537 stores 1. Takes no lock itself, because its only caller
  // already holds it.
  activeLeds[side][value] = static_cast<std::uint16_t>(v);
}

void CSetting::SetScanParameter(std::int32_t settingId, std::int32_t v) {
  // The lock is recursive, so a capture that already holds it can still call this setter.
  const SettingsLock lock = LockSettings();
  auto& activeGain = gain[kRecordActive];
  auto& activeOffset = offset[kRecordActive];
  switch (settingId) {
    case kSettingScanningSide:
      scanningSide = v;
      break;
    case kSettingXResolution:
      xResolution = static_cast<std::uint16_t>(v);
      break;
    case kSettingYResolution:
      yResolution = static_cast<std::uint16_t>(v);
      break;
    case kSettingWidth:
      // Any negative width selects the base-rule width, not the model-narrowed GetMaxWidth.
      width = v < 0 ? GetBaseMaxWidth() : v;
      break;
    case kSettingLength:
      length = v < 0 ? GetMaxLength() : v;
      break;
    case kSettingLeft:
      // Only exactly -1 centres; any other negative value is stored as it is. Centring uses the
      // width already set, so send the width first. For example, a base width of 5100 and a width
      // of 4000 give left = (5100 - 4000) / 2 = 550.
      left = v == -1 ? (GetBaseMaxWidth() - width) / 2 : v;
      break;
    case kSettingTop:
      // Follows the same rule as left, using the current length and GetMaxLength.
      top = v == -1 ? (GetMaxLength() - length) / 2 : v;
      break;
    case kSettingBitsPerSample:
      bitsPerSample = static_cast<std::uint16_t>(v);
      break;
    case kSettingSamplesPerPixel:
      samplesPerPixel = static_cast<std::uint16_t>(v);
      break;
    case kSettingBytesPerLine:
      bytesPerLine = v;
      break;
    case kSettingScanOption:
      scanOption = v;
      break;
    case kSettingScanParameter:
      scanParameter = static_cast<std::uint16_t>(v);
      break;
    case kSettingOffsetAll:
      // Every record except kRecordAdjusted gets the low byte in its three channel bytes.
      for (std::size_t record = 0; record < kAnalogRecordCount; ++record) {
        if (record != kRecordAdjusted) {
          SetChannels(offset[record], LowByte(v));
        }
      }
      break;
    case kSettingOffsetChannel0:
      // The single-channel messages change only the active record. Note the identifier order: 15
      // writes channel 2 and 16 writes channel 1.
      activeOffset[kChannel0] = LowByte(v);
      break;
    case kSettingOffsetChannel1:
      activeOffset[kChannel1] = LowByte(v);
      break;
    case kSettingOffsetChannel2:
      activeOffset[kChannel2] = LowByte(v);
      break;
    case kSettingGainAll:
      // Skipping kRecordAdjusted keeps intact the record that SetImageMode copies back into the
      // active gain.
      for (std::size_t record = 0; record < kAnalogRecordCount; ++record) {
        if (record != kRecordAdjusted) {
          SetChannels(gain[record], LowByte(v));
        }
      }
      break;
    case kSettingGainChannel0:
      activeGain[kChannel0] = LowByte(v);
      break;
    case kSettingGainChannel1:
      activeGain[kChannel1] = LowByte(v);
      break;
    case kSettingGainChannel2:
      activeGain[kChannel2] = LowByte(v);
      break;
    case kSettingLedFrontRgb:
    case kSettingLedBackRgb: {
      // One value goes to red, green and blue of the chosen side; the opposite and further values
      // are unchanged.
      const Side side = settingId == kSettingLedFrontRgb ? kFront : kBack;
      SetLedValue(side, kLedRed, v);
      SetLedValue(side, kLedGreen, v);
      SetLedValue(side, kLedBlue, v);
      break;
    }
    case kSettingLedFrontRed:
      SetLedValue(kFront, kLedRed, v);
      break;
    case kSettingLedBackRed:
      SetLedValue(kBack, kLedRed, v);
      break;
    case kSettingLedFrontGreen:
      SetLedValue(kFront, kLedGreen, v);
      break;
    case kSettingLedBackGreen:
      SetLedValue(kBack, kLedGreen, v);
      break;
    case kSettingLedFrontBlue:
      SetLedValue(kFront, kLedBlue, v);
      break;
    case kSettingLedBackBlue:
      SetLedValue(kBack, kLedBlue, v);
      break;
    case kSettingLedFrontOppositeRed:
      SetLedValue(kFront, kLedOppositeRed, v);
      break;
    case kSettingLedBackOppositeRed:
      SetLedValue(kBack, kLedOppositeRed, v);
      break;
    case kSettingLedFrontOppositeGreen:
      SetLedValue(kFront, kLedOppositeGreen, v);
      break;
    case kSettingLedBackOppositeGreen:
      SetLedValue(kBack, kLedOppositeGreen, v);
      break;
    case kSettingLedFrontOppositeBlue:
      SetLedValue(kFront, kLedOppositeBlue, v);
      break;
    case kSettingLedBackOppositeBlue:
      SetLedValue(kBack, kLedOppositeBlue, v);
      break;
    case kSettingLedFrontFurtherLow:
    case kSettingLedBackFurtherLow: {
      // Replaces only the low byte: a further value of 0x1234 with v = 0x56 becomes 0x1256.
      auto& further = activeLeds[settingId == kSettingLedFrontFurtherLow ? kFront : kBack][kLedFurther];
      further = static_cast<std::uint16_t>((further & 0xFF00) | LowByte(v));
      break;
    }
    case kSettingLedFrontGreenBlueByte:
    case kSettingLedBackGreenBlueByte: {
      const Side side = settingId == kSettingLedFrontGreenBlueByte ? kFront : kBack;
      // Green and blue both take the low byte; red is unchanged.
      SetLedValue(side, kLedGreen, LowByte(v));
      SetLedValue(side, kLedBlue, LowByte(v));
      break;
    }
    case kSettingDropOutPair:
      // A pair message sets the front and back switches alike; the single messages each set one
      // side.
      imageSwitches[kDropOutFront] = LowByte(v);
      imageSwitches[kDropOutBack] = LowByte(v);
      break;
    case kSettingDropOutFront:
      imageSwitches[kDropOutFront] = LowByte(v);
      break;
    case kSettingDropOutBack:
      imageSwitches[kDropOutBack] = LowByte(v);
      break;
    case kSettingEmphasisPair:
      imageSwitches[kEmphasisFront] = LowByte(v);
      imageSwitches[kEmphasisBack] = LowByte(v);
      break;
    case kSettingEmphasisFront:
      imageSwitches[kEmphasisFront] = LowByte(v);
      break;
    case kSettingEmphasisBack:
      imageSwitches[kEmphasisBack] = LowByte(v);
      break;
    case kSettingThirdPair:
      imageSwitches[kThirdFront] = LowByte(v);
      imageSwitches[kThirdBack] = LowByte(v);
      break;
    case kSettingThirdFront:
      imageSwitches[kThirdFront] = LowByte(v);
      break;
    case kSettingThirdBack:
      imageSwitches[kThirdBack] = LowByte(v);
      break;
    case kSettingModeFlags:
      // 1 clears both flags, 2 sets the first and 3 sets the second, each leaving the other flag
      // as it was; any other value changes nothing. GetModeFlags checks the first flag before the
      // second, so after 3 and then 2 it reports 2.
      if (v == 1) {
        modeFlags = {0, 0};
      } else if (v == 2) {
        modeFlags[0] = 1;
      } else if (v == 3) {
        modeFlags[1] = 1;
      }
      break;
    default:
      break;  // not a setting of this record
  }
}

void CSetting::SetImageMode(std::int32_t mode) {
  const SettingsLock lock = LockSettings();
  // Each call starts again from the stored LEDs and the adjusted gain, so modes do not build on
  // each other: red-only after blue-only still has red LEDs left to keep.
  activeLeds = storedLeds;
  gain[kRecordActive] = gain[kRecordAdjusted];

  struct ModeEntry {
    std::int32_t mode;
    AnalogRecord gainRecord;
    enum { kRestored, kRedOnly, kGreenOnly, kBlueOnly, kAllOff } leds;
    std::uint8_t dropOut;
    std::uint8_t emphasis;
    std::uint8_t third;
  };
  // The first seven entries keep the adjusted gain and restore or narrow the LEDs. The last six
  // take a gain record of their own and switch every LED value off.
  static constexpr ModeEntry kModes[] = {
      {kImageModeColour, kRecordAdjusted, ModeEntry::kRestored, 0, 0, 0},
      {kImageModeRedOnly, kRecordAdjusted, ModeEntry::kRedOnly, 0, 0, 0},
      {kImageModeGreenOnly, kRecordAdjusted, ModeEntry::kGreenOnly, 0, 0, 0},
      {kImageModeBlueOnly, kRecordAdjusted, ModeEntry::kBlueOnly, 0, 0, 0},
      {kImageModeRedEmphasis, kRecordAdjusted, ModeEntry::kRestored, 0, 1, 0},
      {kImageModeGray, kRecordAdjusted, ModeEntry::kRestored, 0, 0, 0},
      {kImageModeEmboss, kRecordAdjusted, ModeEntry::kRestored, 0, 0, 1},
      {kImageModeRedDropOut, kRecordRedDropOut, ModeEntry::kAllOff, 1, 0, 0},
      {kImageModeGreenDropOut, kRecordGreenDropOut, ModeEntry::kAllOff, 2, 0, 0},
      {kImageModeBlueDropOut, kRecordBlueDropOut, ModeEntry::kAllOff, 3, 0, 0},
      {kImageModeDeviceRedEmphasis, kRecordRedEmphasis, ModeEntry::kAllOff, 0, 1, 0},
      {kImageModeDeviceGray, kRecordGray, ModeEntry::kAllOff, 0, 0, 0},
      {kImageModeDeviceEmboss, kRecordEmboss, ModeEntry::kAllOff, 0, 0, 1},
  };

  const auto* entry = std::find_if(std::begin(kModes), std::end(kModes),
                                   [mode](const ModeEntry& candidate) { return candidate.mode == mode; });
  if (entry == std::end(kModes)) {
    throw CCmdError(std::string(kUnknownImageModeText));
  }

  // For the first seven modes this copies the adjusted record again, which leaves the value set by
  // the restore above.
  gain[kRecordActive] = gain[entry->gainRecord];
  switch (entry->leds) {
    case ModeEntry::kRestored:
      break;
    case ModeEntry::kRedOnly:
      KeepColour(activeLeds, kLedRed, kLedOppositeRed);
      break;
    case ModeEntry::kGreenOnly:
      KeepColour(activeLeds, kLedGreen, kLedOppositeGreen);
      break;
    case ModeEntry::kBlueOnly:
      KeepColour(activeLeds, kLedBlue, kLedOppositeBlue);
      break;
    case ModeEntry::kAllOff:
      // Zeroes both sides, including the further value.
      activeLeds = {};
      break;
  }
  // Each pair gets one value on both sides. For example, green dropout gives dropout 2, emphasis 0
  // and third 0.
  imageSwitches[kDropOutFront] = imageSwitches[kDropOutBack] = entry->dropOut;
  imageSwitches[kEmphasisFront] = imageSwitches[kEmphasisBack] = entry->emphasis;
  imageSwitches[kThirdFront] = imageSwitches[kThirdBack] = entry->third;
  // Stored only once the mode has been found in the table.
  imageMode = mode;
}

std::int32_t CSetting::BytesPerLine(std::int32_t lineWidth, bool duplex, std::int32_t bits, std::int32_t samples) {
  // Duplex doubles the bits of a line. For width 5, simplex, 12 bits and 3 samples: 60 bits pad to
  // 64, and 3 × 64 / 8 gives 24 bytes. For width 5104, duplex, 12 bits and 1 sample: 2 × 12 × 5104
  // = 122496 bits, already a multiple of 16, which gives 15312 bytes.
  const std::int64_t lineBits = std::int64_t{duplex ? 2 : 1} * bits * lineWidth;
  // Rounds up to a multiple of 16 bits, so each sample plane ends on a 2-byte boundary.
  const std::int64_t paddedBits = (lineBits + 15) / 16 * 16;
  return ClampToInt32(std::int64_t{samples} * paddedBits / 8);
}

void CSetting::SetWidth(std::int32_t newWidth) {
  const SettingsLock lock = LockSettings();
  width = newWidth;
  // Reads the current side, bits and samples, so those must be set before the width for
  // bytesPerLine to match them.
  bytesPerLine = BytesPerLine(width, scanningSide != 0, bitsPerSample, samplesPerPixel);
}

void CSetting::SetLength(std::int32_t newLength) {
  const SettingsLock lock = LockSettings();
  length = newLength;
}

void CSetting::SetResolution(std::int32_t x, std::int32_t y) {
  const SettingsLock lock = LockSettings();
  xResolution = static_cast<std::uint16_t>(x);
  yResolution = static_cast<std::uint16_t>(y);
  // Scales with the base rule directly, so a model's narrower GetMaxWidth is not applied. SetWidth
  // and SetLength take the lock again, which the recursive mutex allows.
  SetWidth(ScaleDots(xResolution, maxWidthDots, baseXResolution));
  SetLength(ScaleDots(yResolution, maxLengthDots, baseYResolution));
}

tagSCANDEFAULTS CSetting::GetScanDefaults() const {
  return tagSCANDEFAULTS{};
}

void CSetting::ApplyDefaults() {
  const SettingsLock lock = LockSettings();
  // The call is virtual, so a scanner object that overrides GetScanDefaults supplies its own
  // values here.
  const tagSCANDEFAULTS defaults = GetScanDefaults();
  xResolution = static_cast<std::uint16_t>(defaults.xResolution);
  yResolution = static_cast<std::uint16_t>(defaults.yResolution);
  length = defaults.length;
  width = defaults.width;
  scanningSide = defaults.scanningSide;
  composition = defaults.composition;
  bitsPerSample = 12;
  // Rounds the width up to an even number: 5104 stays 5104, and 5105 gives 5106.
  bytesPerLine = width + (width & 1);
  samplesPerPixel = 1;
  clearedValues = {0, 0};
  // Only the dropout and emphasis switches are cleared here; the third pair keeps its values.
  imageSwitches[kDropOutFront] = 0;
  imageSwitches[kDropOutBack] = 0;
  imageSwitches[kEmphasisFront] = 0;
  imageSwitches[kEmphasisBack] = 0;
  rgbValue = 16;
}

void CSetting::GetSettings(tagSETTING* destination) {
  const SettingsLock lock = LockSettings();
  // A null destination copies nothing and resets the record to its defaults instead.
  if (destination == nullptr) {
    ApplyDefaults();
    return;
  }
  *destination = Record();
}

std::int32_t CSetting::GetModeFlags() const {
  if (modeFlags[0] != 0) {
    return 2;
  }
  if (modeFlags[1] != 0) {
    return 3;
  }
  return 1;
}

CCDB_SetWindowData CSetting::BuildWindowPage(std::uint8_t windowId, const tagSETTING& settings) const {
  // This check runs before anything is built, so no window page is produced with a zero
  // resolution.
  if (settings.xResolution == 0 || settings.yResolution == 0) {
    throw CCmdError(std::string("Software error"));
  }
  tagWINDOWPAGE window;
  window.windowId = windowId;
  window.xResolution = settings.xResolution;
  window.yResolution = settings.yResolution;
  window.left = static_cast<std::uint32_t>(settings.left);
  window.top = static_cast<std::uint32_t>(settings.top);
  window.width = static_cast<std::uint32_t>(settings.width);
  window.length = static_cast<std::uint32_t>(settings.length);
  // One sample per pixel is sent as gray; any other count is sent as not gray.
  window.gray = settings.samplesPerPixel == 1;
  window.bitsPerPixel = static_cast<std::uint8_t>(settings.bitsPerSample);
  window.option = settings.rgbValue;
  // Taken from this record, not from settings.
  window.vendorFlag = vendorFlagSwitch != 0;
  return CCDB_SetWindowData(window);
}
