#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sim/FlashMemory.h"
#include "sim/Model.h"

namespace sim {

// What the firmware in flash tells about itself. The main program's header
// sits at the start of the lead block (block 7): the magic "VXFW", the
// 4-character revision, a module count and the module table (16-byte name,
// 8-byte version text each). The boot program lives in its own boot ROM
// and starts the main program only when the lead block is programmed.
class FirmwareImage {
 public:
  struct Module {
    std::string name;
    std::string version;
  };
  struct MainProgram {
    bool startable = false;  // the lead block holds a program
    std::string revision;    // 4 characters
    std::vector<Module> modules;
  };

  static constexpr std::uint32_t kHeaderAddress = 0x10070000;
  static constexpr int kLeadBlock = 7;

  // Fills `flash` with the image a new scanner leaves the factory with.
  static void WriteFactoryImage(FlashMemory& flash, Model model);
  static MainProgram ReadMainProgram(const FlashMemory& flash);
  // The header bytes for a main program (used by the factory image and tests).
  static std::vector<std::uint8_t> MakeHeader(const std::string& revision, const std::vector<Module>& modules);
  static std::vector<Module> FactoryModules(Model model);
};

}  // namespace sim
