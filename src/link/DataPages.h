#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "link/CPageData.h"

// Measurement unit parameter list sent with MODE SELECT(6) (12 bytes).
class CMeasurementUnitData : public CPageData {
 public:
  static constexpr std::size_t kSize = 12;
  explicit CMeasurementUnitData(std::uint16_t divisor);
};

// Service data page (128 bytes, READ/SEND data type 0x8C).
class CServiceData : public CPageData {
 public:
  static constexpr std::size_t kSize = 128;
  CServiceData();
};

// What the window page is built from; geometry in pixels at the page's
// resolutions.
struct tagWINDOWPAGE {
  std::uint8_t windowId = 0;
  std::uint16_t xResolution = 0;
  std::uint16_t yResolution = 0;
  std::uint32_t left = 0;
  std::uint32_t top = 0;
  std::uint32_t width = 0;
  std::uint32_t length = 0;
  bool gray = false;  // image composition 2 for gray, else 5 (colour)
  std::uint8_t bitsPerPixel = 8;
  std::uint8_t option = 0;  // passed through in byte 37
  bool vendorFlag = false;  // byte 50 = 8
};

// Window page sent with SET WINDOW (52 bytes). Left, top, width and length
// are stored in 1/1200 inch (truncating).
class CCDB_SetWindowData : public CPageData {
 public:
  static constexpr std::size_t kSize = 52;
  static constexpr std::uint32_t kUnitsPerInch = 1200;
  CCDB_SetWindowData();
  // Throws std::invalid_argument when a resolution is 0.
  explicit CCDB_SetWindowData(const tagWINDOWPAGE& window);
};

// Scan mode page 0x32 (20 bytes, sent with 0xD6 and read back with 0xD5).
class CCDB_DefineScanModeData : public CPageData {
 public:
  static constexpr std::size_t kSize = 20;
  static constexpr std::size_t kFlagByte = 10;
  static constexpr std::uint8_t kFirstModeBit = 0x20;
  static constexpr std::uint8_t kMode32Bit = 0x10;
  CCDB_DefineScanModeData();
  void SetDuplex(bool duplex) { SetByte(6, duplex ? 2 : 0); }
  bool Duplex() const { return GetByte(6) == 2; }
  // Sets or clears bit 5 of the flag byte, leaving the others.
  void SetFirstModeSwitch(bool on);
  // Sets bit 4 of the flag byte when the mode byte is 32, else clears it.
  void SetModeByte(std::uint8_t mode);
  std::uint8_t FlagByte() const { return GetByte(kFlagByte); }
  void SetFlagByte(std::uint8_t flags) { SetByte(kFlagByte, flags); }
};

// Filter page 0x36 (20 bytes).
class CCDB_DefineFilterScanModeData : public CPageData {
 public:
  static constexpr std::size_t kSize = 20;
  static constexpr std::uint8_t kOverrideValue = 64;
  CCDB_DefineFilterScanModeData();
  // Bytes 7 and 11..14, then 17 and 18 (64 when their override switch is
  // on, else a copy of byte 13 / 14).
  void Set(std::uint8_t filterMode, const std::array<std::uint8_t, 4>& values, bool firstOverride, bool secondOverride);
};

// Additional scan mode page 0x30 (20 bytes).
class CCDB_DefineAddScanModeData : public CPageData {
 public:
  static constexpr std::size_t kSize = 20;
  CCDB_DefineAddScanModeData();
  // Byte 6 = 1 when the additional mode is on and the caller does not
  // suppress it.
  void SetAdditionalMode(bool on, bool suppress = false) { SetByte(6, on && !suppress ? 1 : 0); }
};

// Imprinter page 0x34 (90 bytes).
class CCDB_DefineImprinterScanModeData : public CPageData {
 public:
  static constexpr std::size_t kSize = 90;
  static constexpr std::size_t kTextOffset = 6;
  static constexpr std::size_t kTextEnd = 72;
  static constexpr std::size_t kMaxTextLength = kTextEnd - kTextOffset;  // 66
  CCDB_DefineImprinterScanModeData();
  // A text longer than 66 characters is cut to 66 so that it never runs
  // into the position field.
  void SetText(std::string_view text);
  void SetPosition(std::uint16_t position) { SetU16(72, position); }
  void SetImprinterSwitch(bool on) { SetByte(74, on ? 32 : 0); }
  void SetOptionSwitch(bool on) { SetByte(86, on ? 3 : 0); }
};

// One side's block of the sensor setting page.
struct tagADJUSTSIDE {
  std::array<std::uint8_t, 3> gain{};    // sensor segments 1..3
  std::array<std::uint8_t, 3> offset{};  // sensor segments 1..3
  std::array<std::uint16_t, 3> led{};    // red, green, blue
  // The side's common (channel) gain and offset, in the block's spare bytes
  // 3 and 7: the front end applies them to every segment whose own value is
  // 0. The iterative adjustments work on these, the model-based ones on the
  // segment values.
  std::uint8_t channelGain = 0;
  std::uint8_t channelOffset = 0;
  // The opposite LEDs (light group 2: the light guide on the other side of
  // the lens array) red, green, blue, in the block's spare bytes 14..19.
  std::array<std::uint16_t, 3> oppositeLed{};
  bool operator==(const tagADJUSTSIDE&) const = default;
};

// Sensor setting page (40 bytes, 0xE0 / 0xE1 qualifier 3): front block at
// byte 0, back block at byte 20.
class CCDB_AdjustData : public CPageData {
 public:
  static constexpr std::size_t kSize = 40;
  static constexpr std::size_t kFrontOffset = 0;
  static constexpr std::size_t kBackOffset = 20;
  CCDB_AdjustData();
  CCDB_AdjustData(const tagADJUSTSIDE& front, const tagADJUSTSIDE& back);
  void SetSide(std::size_t blockOffset, const tagADJUSTSIDE& side);
  tagADJUSTSIDE GetSide(std::size_t blockOffset) const;
};
