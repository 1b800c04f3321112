#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "sim/DeviceState.h"

namespace sim {

// A state file that cannot be read, is not ours, or is damaged. The file
// is left as it is.
class StateFileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The virtual scanner's state file: what the scanner keeps across power-off
// (flash blocks that differ from the factory image, service pages,
// calibration values), the program it runs and the physical situation
// around it. A binary file: magic, version, sections, CRC-32.
class StateFile {
 public:
  struct Contents {
    StoredState stored;
    Situation situation;
    Program program = Program::Main;
  };

  static std::string Serialize(const Contents& contents);
  // Throws StateFileError naming `origin` when the bytes are not a valid state.
  static Contents Parse(std::string_view bytes, const std::string& origin);

  // Nothing when the file does not exist; throws StateFileError when it
  // exists but is not a regular file, cannot be read or cannot be parsed.
  static std::optional<Contents> Load(const std::filesystem::path& path);
  // The file's bytes as Load reads them (same checks, no parsing).
  static std::optional<std::string> ReadBytes(const std::filesystem::path& path);
  // Writes atomically; throws StateFileError naming the file when that fails.
  static void Save(const std::filesystem::path& path, const Contents& contents);
  static void SaveBytes(const std::filesystem::path& path, std::string_view bytes);

  // Removes what a program that stopped in the middle of a write left
  // beside the file ("NAME.XXXXXX"). Only while nobody writes the file.
  static void RemoveStaleTemporaries(const std::filesystem::path& path);

  // A name that stands for the one scanner whose state file `path` is,
  // however the path is written: its lock is named after it.
  static std::string ScannerName(const std::filesystem::path& path);

  // Larger files are not state files (every block of flash stored raw is
  // about 1.2 MB).
  static constexpr std::uintmax_t kMaxFileSize = 16u << 20;

  static const FlashMemory& FactoryFlash(Model model);

  // The CRC-32 the file is checked with.
  static std::uint32_t Checksum(std::string_view bytes);
};

}  // namespace sim
