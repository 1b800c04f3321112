#pragma once

#include <mutex>

#include <array>
#include <cstddef>
#include <cstdint>

#include "link/DataPages.h"

class CMessageLong;

// One gain or offset record: byte 0 front (or flatbed red), byte 1 back (or
// flatbed blue / gray even), byte 2 green (or gray odd), bytes 3..5 the
// front sensor parts P1..P3, bytes 6..8 the back sensor parts P1..P3.
using tagANALOGRECORD = std::array<std::uint8_t, 9>;

// Roles of the eight records of the gain and offset tables.
enum AnalogRecord : std::size_t {
  kRecordActive = 0,
  kRecordAdjusted = 1,
  kRecordGray = 2,
  kRecordRedDropOut = 3,
  kRecordGreenDropOut = 4,
  kRecordBlueDropOut = 5,
  kRecordRedEmphasis = 6,
  kRecordEmboss = 7,
  kAnalogRecordCount = 8
};

// Channel bytes of a gain or offset record.
enum AnalogChannel : std::size_t { kChannel0 = 0, kChannel1 = 1, kChannel2 = 2, kChannelCount = 3 };

// One side's LED values: red, green, blue, the opposite LEDs' red, green,
// blue, and one further value.
using tagLEDGROUP = std::array<std::uint16_t, 7>;

enum LedValue : std::size_t {
  kLedRed = 0,
  kLedGreen = 1,
  kLedBlue = 2,
  kLedOppositeRed = 3,
  kLedOppositeGreen = 4,
  kLedOppositeBlue = 5,
  kLedFurther = 6,
  kLedValueCount = 7
};

enum Side : std::size_t { kFront = 0, kBack = 1, kSideCount = 2 };

using tagLEDGROUPS = std::array<tagLEDGROUP, kSideCount>;

// The image-processing switches: three pairs of a front and a back switch
// (dropout colour, emphasis colour, a third pair); 0 off, 1..3 red, green,
// blue.
enum ImageSwitch : std::size_t {
  kDropOutFront = 0,
  kDropOutBack = 1,
  kEmphasisFront = 2,
  kEmphasisBack = 3,
  kThirdFront = 4,
  kThirdBack = 5,
  kImageSwitchCount = 6
};

// The scan settings record from which the scan commands are built. It is
// zero-filled, with its size field set, at every identification.
struct tagSETTING {
  std::uint16_t size = 0;
  std::int32_t scanOption = 0;    // window code (read mode) handed to StartScan
  std::int32_t scanningSide = 0;  // 0 simplex, non-zero duplex
  std::int32_t firstModeSwitch = 0;
  std::uint16_t xResolution = 0;
  std::uint16_t yResolution = 0;
  std::int32_t left = 0;  // pixels at the X resolution
  std::int32_t top = 0;   // pixels at the Y resolution
  std::int32_t width = 0;
  std::int32_t bytesPerLine = 0;
  std::int32_t length = 0;  // lines
  std::uint16_t bitsPerSample = 0;
  std::uint16_t samplesPerPixel = 0;  // 1 gray, 3 colour
  std::int32_t composition = 0;
  std::array<std::int32_t, 2> clearedValues{};
  std::int32_t vendorFlagSwitch = 0;  // window byte 50 = 08h when set
  std::uint8_t rgbValue = 0;          // 16 line order, 32 pixel order
  std::uint16_t baseXResolution = 0;
  std::uint16_t baseYResolution = 0;
  std::uint32_t maxWidthDots = 0;   // at the base X resolution
  std::uint32_t maxLengthDots = 0;  // at the base Y resolution
  std::uint8_t capability = 0;
  std::uint16_t scanParameter = 0;
  std::array<tagANALOGRECORD, kAnalogRecordCount> gain{};
  std::array<tagANALOGRECORD, kAnalogRecordCount> offset{};
  std::int32_t imageMode = 0;
  tagLEDGROUPS storedLeds{};  // kept copy of both groups
  tagLEDGROUPS activeLeds{};  // what the captures send
  tagLEDGROUPS deviceLeds{};  // as last read from the light adjustment page
  std::array<std::uint8_t, kImageSwitchCount> imageSwitches{};
  std::int32_t readerOnly = 0;
  std::array<std::int32_t, 2> modeFlags{};

  // A zero-filled record with its size field set.
  static tagSETTING Cleared() {
    tagSETTING record;
    record.size = static_cast<std::uint16_t>(sizeof(tagSETTING));
    return record;
  }

  bool operator==(const tagSETTING&) const = default;
};

// Identifiers of the setting messages (CMessageLong::GetId) that
// CSetting::SetScanParameter applies. Identifiers 0, 48..52 and above 53
// are ignored.
enum SettingId : std::int32_t {
  kSettingScanningSide = 1,
  kSettingXResolution = 2,
  kSettingYResolution = 3,
  kSettingWidth = 4,   // negative: the base-rule maximum width
  kSettingLength = 5,  // negative: the maximum length
  kSettingLeft = 6,    // -1: centred at the base-rule maximum width
  kSettingTop = 7,     // -1: centred at the maximum length
  kSettingBitsPerSample = 8,
  kSettingSamplesPerPixel = 9,
  kSettingBytesPerLine = 10,
  kSettingScanOption = 11,
  kSettingScanParameter = 12,
  kSettingOffsetAll = 13,  // channel bytes of every offset record but record 1
  kSettingOffsetChannel0 = 14,
  kSettingOffsetChannel2 = 15,
  kSettingOffsetChannel1 = 16,
  kSettingGainAll = 17,  // channel bytes of every gain record but record 1
  kSettingGainChannel0 = 18,
  kSettingGainChannel2 = 19,
  kSettingGainChannel1 = 20,
  kSettingLedFrontRgb = 21,
  kSettingLedBackRgb = 22,
  kSettingLedFrontRed = 23,
  kSettingLedBackRed = 24,
  kSettingLedFrontGreen = 25,
  kSettingLedBackGreen = 26,
  kSettingLedFrontBlue = 27,
  kSettingLedBackBlue = 28,
  kSettingLedFrontOppositeRed = 29,
  kSettingLedBackOppositeRed = 30,
  kSettingLedFrontOppositeGreen = 31,
  kSettingLedBackOppositeGreen = 32,
  kSettingLedFrontOppositeBlue = 33,
  kSettingLedBackOppositeBlue = 34,
  kSettingLedFrontFurtherLow = 35,
  kSettingLedBackFurtherLow = 36,
  kSettingLedFrontGreenBlueByte = 37,
  kSettingLedBackGreenBlueByte = 38,
  kSettingDropOutPair = 39,
  kSettingDropOutFront = 40,
  kSettingDropOutBack = 41,
  kSettingEmphasisPair = 42,
  kSettingEmphasisFront = 43,
  kSettingEmphasisBack = 44,
  kSettingThirdPair = 45,
  kSettingThirdFront = 46,
  kSettingThirdBack = 47,
  kSettingModeFlags = 53,
};

// Image modes of CSetting::SetImageMode.
enum ImageMode : std::int32_t {
  kImageModeColour = 0,
  kImageModeRedOnly = 1,
  kImageModeGreenOnly = 2,
  kImageModeBlueOnly = 4,
  kImageModeRedEmphasis = 6,
  kImageModeGray = 7,
  kImageModeEmboss = 23,
  kImageModeRedDropOut = 0x4001,
  kImageModeGreenDropOut = 0x4002,
  kImageModeBlueDropOut = 0x4004,
  kImageModeDeviceRedEmphasis = 0x4006,
  kImageModeDeviceGray = 0x4007,
  kImageModeDeviceEmboss = 0x4017,
};

// The values that applying the defaults puts into the settings.
struct tagSCANDEFAULTS {
  std::int32_t xResolution = 600;
  std::int32_t yResolution = 600;
  std::int32_t width = 5104;
  std::int32_t length = 1000;
  std::int32_t scanningSide = 1;
  std::int32_t composition = 2;
};

// The scan settings record and the operations that change it.
//
// Who may change it when: the record has one lock. A line capture
// (CaptureLines, CaptureRawLines, CaptureAdjustLines) and a test scan
// (TestScanToTiff) hold it from their first command to their last, and every
// setter below takes it, so a window that moves a scroll bar or picks a mode
// while a worker captures waits until the capture is over instead of
// changing a value half-way through it. A page scan (ScanPage) takes its
// setting changes through its command queue instead: its reader thread
// applies them with these setters between commands. Code that writes the record's fields directly, or reads
// several of them as one consistent set, holds LockSettings() while it does.
// The lock is recursive: a capture calls the setters itself.
class CSetting : public tagSETTING {
 public:
  using SettingsLock = std::unique_lock<std::recursive_mutex>;

  // The error text of SetImageMode for a mode it does not know.
  static constexpr const char* kUnknownImageModeText = ".\\Scanner\\SettingSoftware";

  CSetting();
  CSetting(const CSetting&) = default;
  CSetting& operator=(const CSetting&) = default;
  virtual ~CSetting();

  // Holds the record against changes from other threads until destroyed.
  [[nodiscard]] SettingsLock LockSettings() const { return SettingsLock(settingsMutex_.mutex); }

  tagSETTING& Record() { return *this; }
  const tagSETTING& Record() const { return *this; }

  // Maximum scan width in pixels at the current X resolution; the scanner
  // model may narrow it. This base gives the base rule.
  virtual std::int32_t GetMaxWidth() const;
  // X resolution x maximum width dots / base X resolution; 0 while the base
  // resolution is unknown (0).
  std::int32_t GetBaseMaxWidth() const;
  // Y resolution x maximum length dots / base Y resolution; 0 while the base
  // resolution is unknown (0).
  std::int32_t GetMaxLength() const;

  // Applies one setting message: its identifier is the setting ID, its
  // value the new value.
  void SetScanParameter(const CMessageLong& message);
  void SetScanParameter(std::int32_t settingId, std::int32_t value);

  // Chooses the gain record, the LED values and the image-processing
  // switches of one image mode. An unknown mode throws a text-shaped
  // CCmdError (kUnknownImageModeText) after the LED values and the active
  // gain record have been restored.
  void SetImageMode(std::int32_t mode);

  // Stores the width and recomputes the bytes per line.
  void SetWidth(std::int32_t width);
  void SetLength(std::int32_t length);
  // Stores both resolutions and sets width and length to the whole scan
  // area at those resolutions.
  void SetResolution(std::int32_t xResolution, std::int32_t yResolution);

  // Copies the record out; with no destination, applies the defaults.
  void GetSettings(tagSETTING* destination);
  void ApplyDefaults();

  // The values that ApplyDefaults uses; the scanner object takes them from
  // its registry-backed parameters.
  virtual tagSCANDEFAULTS GetScanDefaults() const;

  // The mode read back from the two mode flags: 2 when the first is set,
  // else 3 when the second is set, else 1.
  std::int32_t GetModeFlags() const;

  // The window page that SET WINDOW sends for `settings`: geometry from
  // `settings`, the vendor flag from this record. Throws a text-shaped
  // CCmdError ("Software error") when a resolution of `settings` is 0.
  CCDB_SetWindowData BuildWindowPage(std::uint8_t windowId, const tagSETTING& settings) const;

  // Bytes of one scan line for the given geometry (see SetWidth).
  static std::int32_t BytesPerLine(std::int32_t width, bool duplex, std::int32_t bitsPerSample,
                                   std::int32_t samplesPerPixel);

 private:
  void SetLedValue(Side side, LedValue value, std::int32_t v);

  // A copy of the record gets a lock of its own.
  struct Mutex {
    Mutex() = default;
    Mutex(const Mutex&) {}
    Mutex& operator=(const Mutex&) { return *this; }
    std::recursive_mutex mutex;
  };
  mutable Mutex settingsMutex_;
};
