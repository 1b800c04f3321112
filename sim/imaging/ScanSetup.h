#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace sim {

enum class Side : std::uint8_t { Front = 0, Back = 1 };
enum class LedColour : std::uint8_t { Red = 0, Green = 1, Blue = 2 };

// Outcome of handing a data page to the imaging model. A rejected page
// names the first offending byte so that the device can answer with
// ILLEGAL REQUEST / invalid field in parameter list.
struct PageResult {
  bool accepted = true;
  std::size_t badByte = 0;
  std::string_view reason;

  static PageResult Ok() { return {}; }
  static PageResult Bad(std::size_t byte, std::string_view why) { return {false, byte, why}; }
};

// One window descriptor as SET WINDOW carries it. Geometry is kept in the
// units of the page (1/1200 inch by default, see measurementUnit).
struct WindowSetup {
  bool defined = false;
  std::uint8_t id = 0;
  std::uint16_t xResolution = 0;
  std::uint16_t yResolution = 0;
  std::uint32_t left = 0;
  std::uint32_t top = 0;
  std::uint32_t width = 0;
  std::uint32_t length = 0;
  std::uint8_t composition = 2;  // 2 gray, 5 colour
  std::uint8_t bitsPerPixel = 8;
  std::uint8_t rgbOrder = 16;   // window byte 37: 16 line order, 32 pixel order
  std::uint8_t vendorFlag = 0;  // window byte 50
};

// Analog settings of one side as the sensor setting page carries them.
struct SideAnalog {
  std::array<std::uint8_t, 3> gain{};    // per sensor segment
  std::array<std::uint8_t, 3> offset{};  // per sensor segment
  std::array<std::uint16_t, 3> led{};    // red, green, blue on-time, 0..8191
  // The opposite LEDs (spare bytes 14..19): a second light guide on the other
  // side of the lens array lights the same line, red, green, blue, 0..8191.
  std::array<std::uint16_t, 3> oppositeLed{};
  std::uint8_t channelGain = 0;    // the side's common gain (spare byte 3)
  std::uint8_t channelOffset = 0;  // the side's common offset (spare byte 7)
};

// Everything the tool has told the device about the next scan. The device
// core forwards every page it receives; the setup keeps the parsed values
// and a copy of the bytes for the pages that the tool reads back.
class ScanSetup {
 public:
  static constexpr std::size_t kWindowPageSize = 52;
  static constexpr std::size_t kModePageSize = 20;
  static constexpr std::size_t kSensorPageSize = 40;
  static constexpr std::size_t kLightAdjustPageSize = 176;
  static constexpr std::size_t kMeasurementUnitPageSize = 12;

  ScanSetup();

  // SET WINDOW data: an 8-byte header and one or more descriptors.
  PageResult ApplyWindowPage(std::span<const std::uint8_t> page);
  // 0xD6 data: scan mode (0x32), filter (0x36), additional (0x30) or
  // imprinter (0x34) page; the page code at byte 4 selects it.
  PageResult ApplyModePage(std::span<const std::uint8_t> page);
  // 0xE1 qualifier 3: the 40-byte sensor setting page.
  PageResult ApplySensorPage(std::span<const std::uint8_t> page);
  // 0xFF/0x1F: the 176-byte light adjustment page.
  PageResult ApplyLightAdjustPage(std::span<const std::uint8_t> page);
  // MODE SELECT(6): the 12-byte measurement unit parameter list.
  PageResult ApplyMeasurementUnitPage(std::span<const std::uint8_t> page);

  // Pages for the read-back commands (0xD5, 0xE0, 0xFF/0x1E).
  const std::array<std::uint8_t, kModePageSize>& ScanModePage() const { return scanModePage_; }
  const std::array<std::uint8_t, kSensorPageSize>& SensorPage() const { return sensorPage_; }
  const std::array<std::uint8_t, kLightAdjustPageSize>& LightAdjustPage() const { return lightAdjustPage_; }
  // Replaces the light adjustment page without the checks (state file load).
  void RestoreLightAdjustPage(const std::array<std::uint8_t, kLightAdjustPageSize>& page);

  const WindowSetup& Window(std::uint8_t id) const { return windows_[id & 1]; }
  bool DuplexRequested() const { return scanModePage_[6] == 2; }
  // Scan mode flag bit 5: end the page at the paper's trailing edge.
  bool EndAtPaperEnd() const { return (scanModePage_[10] & 0x20) != 0; }
  std::uint8_t FilterMode() const { return filterPage_[7]; }
  std::uint16_t MeasurementUnit() const { return measurementUnit_; }

  // The analog settings in force: the last sensor setting page, or, before
  // the first one arrived, the Gray values of the light adjustment page.
  SideAnalog Analog(Side side) const;
  bool SensorPageReceived() const { return sensorPageReceived_; }

  // Window geometry converted to pixels and lines at the window's
  // resolutions (rounded to the nearest whole pixel, at most 2^31 - 1).
  std::uint32_t PixelsFrom(std::uint32_t units, std::uint16_t resolution) const;

 private:
  std::array<WindowSetup, 2> windows_{};
  std::array<std::uint8_t, kModePageSize> scanModePage_{};
  std::array<std::uint8_t, kModePageSize> filterPage_{};
  std::array<std::uint8_t, kModePageSize> additionalPage_{};
  std::array<std::uint8_t, kSensorPageSize> sensorPage_{};
  std::array<std::uint8_t, kLightAdjustPageSize> lightAdjustPage_{};
  std::uint16_t measurementUnit_ = 1200;
  bool sensorPageReceived_ = false;
};

}  // namespace sim
