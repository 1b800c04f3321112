/*
 * Formats each monitor's readings as comma-separated text. A header function names the columns,
 * and the matching row function writes the values in the same order, each row beginning with the
 * reading number and time through Start. Numbers are written in decimal, flags as 0 or 1, and the
 * sensor word as eight hex digits.
 */
#include "monitoring/MonitorRows.h"

#include <cstdio>

namespace monitor_rows {

namespace {

constexpr std::uint8_t kDetectPaperFlag = 0x04;
constexpr std::uint8_t kByLevelFlag = 0x08;
constexpr std::uint8_t kDetectFlag = 0x80;

// No trailing comma; each field appended later brings its own leading comma.
std::string Start(std::uint64_t reading, std::uint64_t timeMs) {
  return std::to_string(reading) + ',' + std::to_string(timeMs);
}

// The order max, min, mean matches the _max, _min and _avg columns of AppendStatisticsHeader.
void AppendStatistics(std::string& row, const CSumBuf& line) {
  row +=
      ',' + std::to_string(line.GetMax()) + ',' + std::to_string(line.GetMin()) + ',' + std::to_string(line.GetMean());
}

void AppendStatisticsHeader(std::string& header, const std::string& name) {
  header += ',' + name + "_max," + name + "_min," + name + "_avg";
}

}  // namespace

std::string AdHeader() {
  std::string header = "reading,time_ms";
  for (int channel = 0; channel < 16; ++channel) {
    header += ",ad" + std::to_string(channel);
  }
  return header;
}

std::string AdRow(std::uint64_t reading, std::uint64_t timeMs, const std::array<std::uint8_t, 16>& averages) {
  std::string row = Start(reading, timeMs);
  for (const std::uint8_t value : averages) {
    // std::to_string promotes the byte to an integer, so its number is written, not a character.
    row += ',' + std::to_string(value);
  }
  return row;
}

std::optional<UssValues> DecodeUss(std::span<const std::uint8_t> page) {
  if (page.size() < UssValues::kPageSize) {
    return std::nullopt;
  }
  UssValues values;
  values.level = page[UssValues::kLevelByte];
  values.noise = page[UssValues::kNoiseByte];
  values.paperLevel = page[UssValues::kPaperLevelByte];
  const std::uint8_t flags = page[UssValues::kFlagsByte];
  values.detectPaper = (flags & kDetectPaperFlag) != 0;
  values.byLevel = (flags & kByLevelFlag) != 0;
  values.detect = (flags & kDetectFlag) != 0;
  return values;
}

std::string UssHeader() {
  return "reading,time_ms,level,noise,paper_level,detect_paper,by_level,detect";
}

std::string UssRow(std::uint64_t reading, std::uint64_t timeMs, const UssValues& values) {
  // The left operand is already a std::string, so each appended char and number joins the text.
  return Start(reading, timeMs) + ',' + std::to_string(values.level) + ',' + std::to_string(values.noise) + ',' +
         std::to_string(values.paperLevel) + ',' + (values.detectPaper ? '1' : '0') + ',' +
         (values.byLevel ? '1' : '0') + ',' + (values.detect ? '1' : '0');
}

std::string SensorsHeader() {
  std::string header = "reading,time_ms,word";
  for (const int bit : kSensorBits) {
    header += ",bit" + std::to_string(bit);
  }
  return header;
}

std::string SensorsRow(std::uint64_t reading, std::uint64_t timeMs, std::uint32_t word) {
  char hex[16];
  // For the word 0x91000000 the row ends ",0x91000000,1,0,0,1,0,0,1": bits 31, 28 and 24 are set.
  std::snprintf(hex, sizeof hex, "0x%08X", static_cast<unsigned>(word));
  std::string row = Start(reading, timeMs) + ',' + hex;
  for (const int bit : kSensorBits) {
    // Bits come in kSensorBits order, the same order SensorsHeader uses.
    row += ((word >> bit) & 1U) != 0 ? ",1" : ",0";
  }
  return row;
}

std::string LinesHeader(bool colour) {
  std::string header = "reading,time_ms";
  if (!colour) {
    AppendStatisticsHeader(header, "front");
    AppendStatisticsHeader(header, "back");
    return header;
  }
  // Colour gives six groups, front_r, front_g, front_b and then the back planes, so 18 statistics
  // columns follow the first two.
  for (const char* side : {"front", "back"}) {
    for (const char* plane : {"r", "g", "b"}) {
      AppendStatisticsHeader(header, std::string(side) + '_' + plane);
    }
  }
  return header;
}

std::string LinesRow(std::uint64_t reading, std::uint64_t timeMs, const SensorMonitorFrame& frame) {
  std::string row = Start(reading, timeMs);
  // A gray frame uses only plane 0 of each side. A row lines up with its header only when
  // LinesHeader was given the same colour flag as the frame.
  const std::size_t planes = frame.colour ? 3 : 1;
  for (const auto* side : {&frame.front, &frame.back}) {
    for (std::size_t plane = 0; plane < planes; ++plane) {
      AppendStatistics(row, (*side)[plane]);
    }
  }
  return row;
}

}  // namespace monitor_rows
