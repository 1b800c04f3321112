#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "monitoring/SensorMonitorFrame.h"

// The live monitors' readings as CSV rows, one per reading, each after a
// header row: the same values the monitor windows show, for a line script
// or an engineer on a remote shell. Every row starts with the reading's
// number (from 1) and its time in milliseconds since the first reading.
namespace monitor_rows {

// The AD converter: the 16 channel averages.
std::string AdHeader();
std::string AdRow(std::uint64_t reading, std::uint64_t timeMs, const std::array<std::uint8_t, 16>& averages);

// The ultrasonic page: the reception level (byte 7), the noise (byte 8),
// the level through paper (byte 10) and three flags of byte 42: paper
// between the transducers (bit 2), double feed by level (bit 3) and the
// last feed detected as a double feed (bit 7).
struct UssValues {
  static constexpr std::size_t kPageSize = 128;
  static constexpr std::size_t kLevelByte = 7;
  static constexpr std::size_t kNoiseByte = 8;
  static constexpr std::size_t kPaperLevelByte = 10;
  static constexpr std::size_t kFlagsByte = 42;
  std::uint8_t level = 0;
  std::uint8_t noise = 0;
  std::uint8_t paperLevel = 0;
  bool detectPaper = false;
  bool byLevel = false;
  bool detect = false;
};
// Nothing for a page shorter than 128 bytes.
std::optional<UssValues> DecodeUss(std::span<const std::uint8_t> page);
std::string UssHeader();
std::string UssRow(std::uint64_t reading, std::uint64_t timeMs, const UssValues& values);

// The paper-path sensors: the whole status word and the seven bits the
// DCON check shows (31, 30, 29, 28, 26, 25, 24; 24 the document sensor,
// 26 the cover sensor).
inline constexpr std::array<int, 7> kSensorBits = {31, 30, 29, 28, 26, 25, 24};
std::string SensorsHeader();
std::string SensorsRow(std::uint64_t reading, std::uint64_t timeMs, std::uint32_t word);

// A captured line taken apart as the sensor monitor does: maximum, minimum
// and average of the front and back line (gray) or of each colour plane.
std::string LinesHeader(bool colour);
std::string LinesRow(std::uint64_t reading, std::uint64_t timeMs, const SensorMonitorFrame& frame);

}  // namespace monitor_rows
