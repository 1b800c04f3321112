/*
 * Saves and loads eighteen light settings as alternating name and value lines, and the kEntries
 * table drives both directions. Write emits every entry in table order through ValueOf. Read
 * matches each name line against the table and, after a range check, hands the number to Store.
 * Byte entries address the gain or offset arrays of the kRecordActive record by channel; LED
 * entries address activeLeds by side and value index.
 */
#include "monitors/LedAdjustmentFile.h"

#include <charconv>
#include <cstdint>
#include <fstream>
#include <string_view>

#include "platform/Directories.h"

namespace led_adjustment_file {
namespace {

constexpr int kByteMaximum = 255;
constexpr int kLedMaximum = 8191;

// Fields that do not apply to an entry's kind hold placeholders: Byte fills side and value, Led
// fills channel and isGain, and ValueOf and Store never read them.
struct Entry {
  const char* name;
  bool isGain;  // else offset (byte entries only)
  std::size_t channel;
  bool isLed;
  Side side;
  LedValue value;
};

constexpr Entry Byte(const char* name, bool isGain, std::size_t channel) {
  return {name, isGain, channel, false, kFront, kLedRed};
}
constexpr Entry Led(const char* name, Side side, LedValue value) {
  return {name, false, 0, true, side, value};
}

constexpr Entry kEntries[] = {
    Byte("Gain Front and Red", true, kChannel0),
    Byte("Offset Front and Red", false, kChannel0),
    Byte("Gain Back and Blue", true, kChannel1),
    Byte("Offset Back and Blue", false, kChannel1),
    Byte("Gain Green", true, kChannel2),
    Byte("Offset Green", false, kChannel2),
    Led("LED Front Red", kFront, kLedRed),
    Led("LED Front Green", kFront, kLedGreen),
    Led("LED Front Blue", kFront, kLedBlue),
    Led("LED Back Red", kBack, kLedRed),
    Led("LED Back Green", kBack, kLedGreen),
    Led("LED Back Blue", kBack, kLedBlue),
    Led("LED Front Opposite Red", kFront, kLedOppositeRed),
    Led("LED Front Opposite Green", kFront, kLedOppositeGreen),
    Led("LED Front Opposite Blue", kFront, kLedOppositeBlue),
    Led("LED Back Opposite Red", kBack, kLedOppositeRed),
    Led("LED Back Opposite Green", kBack, kLedOppositeGreen),
    Led("LED Back Opposite Blue", kBack, kLedOppositeBlue),
};

int ValueOf(const Entry& entry, const tagSETTING& settings) {
  if (entry.isLed) {
    return settings.activeLeds[entry.side][entry.value];
  }
  return entry.isGain ? settings.gain[kRecordActive][entry.channel] : settings.offset[kRecordActive][entry.channel];
}

// Read checks the range before calling, so the narrowing casts keep the number unchanged: at most
// 255 for gains and offsets and 8191 for LED values.
void Store(const Entry& entry, tagSETTING& settings, int value) {
  if (entry.isLed) {
    settings.activeLeds[entry.side][entry.value] = static_cast<std::uint16_t>(value);
  } else if (entry.isGain) {
    settings.gain[kRecordActive][entry.channel] = static_cast<std::uint8_t>(value);
  } else {
    settings.offset[kRecordActive][entry.channel] = static_cast<std::uint8_t>(value);
  }
}

std::string_view Trimmed(std::string_view text) {
  // A trailing carriage return is stripped as well, so a file with CRLF line ends still matches
  // the names.
  while (!text.empty() && (text.back() == '\r' || text.back() == ' ' || text.back() == '\t')) {
    text.remove_suffix(1);
  }
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
    text.remove_prefix(1);
  }
  return text;
}

// Names match exactly and with letter case.
const Entry* FindEntry(std::string_view name) {
  for (const Entry& entry : kEntries) {
    if (name == entry.name) {
      return &entry;
    }
  }
  return nullptr;
}

}  // namespace

std::filesystem::path DefaultPath() {
  return std::filesystem::path(platform::directories::TemporaryDirectory()) / kFileName;
}

bool Write(const std::filesystem::path& path, const tagSETTING& settings) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  if (!file) {
    return false;
  }
  for (const Entry& entry : kEntries) {
    file << entry.name << '\n' << ValueOf(entry, settings) << '\n';
  }
  // The stream state after the flush reflects every insertion, so a failure on any line makes
  // Write return false.
  file.flush();
  return static_cast<bool>(file);
}

ReadResult Read(const std::filesystem::path& path, tagSETTING& settings) {
  ReadResult result;
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    return result;
  }
  result.found = true;
  std::string nameLine;
  std::string valueLine;
  // Lines are consumed in pairs even for unknown names, so an unknown entry and its value are
  // skipped together. A known name on the last line gets an empty value and is refused. A repeated
  // name is stored each time, so the last one wins and each one counts in taken.
  while (std::getline(file, nameLine)) {
    if (!std::getline(file, valueLine)) {
      valueLine.clear();
    }
    const Entry* entry = FindEntry(Trimmed(nameLine));
    if (entry == nullptr) {
      continue;
    }
    const std::string_view text = Trimmed(valueLine);
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    const int maximum = entry->isLed ? kLedMaximum : kByteMaximum;
    // from_chars takes no leading '+' and must consume the whole text. "12x" stops early and "+5"
    // fails, so both are refused; "-3" parses but is below zero.
    if (error != std::errc{} || end != text.data() + text.size() || value < 0 || value > maximum) {
      result.refused.push_back(std::string(entry->name) + ": " + std::string(text));
      continue;
    }
    Store(*entry, settings, value);
    ++result.taken;
  }
  return result;
}

}  // namespace led_adjustment_file
