#pragma once

#include <filesystem>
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
  // exists but cannot be read or parsed.
  static std::optional<Contents> Load(const std::filesystem::path& path);
  // Writes atomically; throws StateFileError when that fails.
  static void Save(const std::filesystem::path& path, const Contents& contents);

  static const FlashMemory& FactoryFlash(Model model);
};

}  // namespace sim
