#pragma once

#include <array>
#include <cstdint>
#include <optional>

namespace sim {

// Calibration values the firmware keeps across power-off, set by the
// adjustments and the maintenance windows.
struct Calibration {
  // Configuration values read and written with vendor sub-code 80h: the
  // read parameters 9Eh..A7h (write A8h..B1h) address these 16-bit values
  // in order; parameter 50h (write 51h) is the one-byte DFD light DAC.
  static constexpr std::uint32_t kFirstConfigRead = 0x9E;
  static constexpr std::uint32_t kFirstConfigWrite = 0xA8;
  static constexpr std::size_t kConfigCount = 10;
  static constexpr std::uint32_t kDfdCalRead = 0x50;
  static constexpr std::uint32_t kDfdCalWrite = 0x51;
  static constexpr std::uint32_t kUltrasonicWave = 0xFF;

  std::array<std::uint16_t, kConfigCount> config{};
  std::uint8_t dfdCalValue = 0;
  std::array<std::uint8_t, 64> dfdData{};                // DA initial value, coefficient, divisor, target, ...
  std::array<std::array<std::uint16_t, 2>, 2> resist{};  // [0] the sheet, [1] the imprinter
  std::uint16_t feedSensorValue = 0;
  std::uint16_t documentSensorValue = 0;
  std::array<std::uint8_t, 176> lightAdjustment{};  // the light adjustment page

  static Calibration Factory();

  // Which configuration value a read or write parameter addresses.
  static std::optional<std::size_t> ConfigIndexForRead(std::uint32_t parameter);
  static std::optional<std::size_t> ConfigIndexForWrite(std::uint32_t parameter);

  friend bool operator==(const Calibration&, const Calibration&) = default;
};

}  // namespace sim
