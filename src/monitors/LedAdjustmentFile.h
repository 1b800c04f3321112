#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "scanner/CSetting.h"

// "ledAdjustment.txt": the sensor monitor's hand-set light values as pairs
// of lines, a name and then its decimal value: the gains and offsets of
// channels 0..2 of the active records, then the twelve active LED values.
namespace led_adjustment_file {

inline constexpr const char* kFileName = "ledAdjustment.txt";

// The file in the temporary folder.
std::filesystem::path DefaultPath();

// Writes (or replaces) the file with the eighteen entries; false when it
// cannot be written.
bool Write(const std::filesystem::path& path, const tagSETTING& settings);

struct ReadResult {
  bool found = false;                // the file could be opened
  int taken = 0;                     // entries stored into the settings
  std::vector<std::string> refused;  // "name: value" of entries whose value is not a number in range
};

// Reads the file into `settings`: every name of the table takes the number
// on the line after it when it is a whole number within the field's range
// (0..255 for gains and offsets, 0..8191 for LED values); other names are
// skipped, values out of range or not numbers are refused and listed.
ReadResult Read(const std::filesystem::path& path, tagSETTING& settings);

}  // namespace led_adjustment_file
