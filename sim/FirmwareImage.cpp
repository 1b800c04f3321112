/*
 * Writes the factory flash contents and reads the main program's header back out of the lead
 * block. The header is a 4-byte magic, a 4-byte revision and a module count at byte 8, followed
 * from byte 12 by a table of 24-byte entries. Each entry is a 16-byte name and an 8-byte version.
 * MakeHeader and ReadMainProgram must keep this layout in step.
 */
#include "sim/FirmwareImage.h"

#include <algorithm>
#include <cstring>

namespace sim {
namespace {

constexpr char kMagic[4] = {'V', 'X', 'F', 'W'};
constexpr std::size_t kModuleEntrySize = 24;
constexpr std::size_t kModuleTableOffset = 12;
constexpr std::size_t kMaxModules = 32;
constexpr const char* kFactoryRevision = "1.05";

// Deterministic filler that looks like machine code to a memory dump.
void FillCode(std::span<std::uint8_t> bytes, std::uint32_t seed) {
  // An xorshift generator: the same seed always yields the same bytes, so two factory images of
  // one model compare equal.
  std::uint32_t state = seed * 2654435761u + 1u;
  for (auto& byte : bytes) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    byte = static_cast<std::uint8_t>(state >> 11);
  }
}

// Fields are NUL-padded; a field filled to its full width has no NUL and is returned whole.
std::string FixedText(const std::uint8_t* bytes, std::size_t size) {
  std::string text(reinterpret_cast<const char*>(bytes), size);
  const auto end = text.find('\0');
  return end == std::string::npos ? text : text.substr(0, end);
}

}  // namespace

std::vector<FirmwareImage::Module> FirmwareImage::FactoryModules(Model model) {
  std::vector<Module> modules = {
      {"MAIN", kFactoryRevision}, {"BOOT", "1.00"}, {"IMAGE PROC", "2.10"}, {"FPGA", "0.30"}, {"PANEL", "1.02"}};
  if (HasUltrasonicSensor(model)) {
    modules.push_back({"DFD SUB", "0.21"});
  }
  return modules;
}

std::vector<std::uint8_t> FirmwareImage::MakeHeader(const std::string& revision, const std::vector<Module>& modules) {
  // More than 32 modules are dropped; six modules give a 12 + 6 × 24 = 156-byte header.
  const std::size_t count = std::min(modules.size(), kMaxModules);
  std::vector<std::uint8_t> header(kModuleTableOffset + count * kModuleEntrySize, 0);
  std::memcpy(header.data(), kMagic, 4);
  std::memcpy(header.data() + 4, revision.data(), std::min<std::size_t>(revision.size(), 4));
  header[8] = static_cast<std::uint8_t>(count);
  for (std::size_t i = 0; i < count; ++i) {
    std::uint8_t* entry = header.data() + kModuleTableOffset + i * kModuleEntrySize;
    std::memcpy(entry, modules[i].name.data(), std::min<std::size_t>(modules[i].name.size(), 16));
    std::memcpy(entry + 16, modules[i].version.data(), std::min<std::size_t>(modules[i].version.size(), 8));
  }
  return header;
}

void FirmwareImage::WriteFactoryImage(FlashMemory& flash, Model model) {
  const std::uint32_t modelSeed = model == Model::Mx5270A ? 0x5270 : 0x5290;
  for (int block = 0; block < FlashMemory::kBlockCount; ++block) {
    // Every block is erased first, so the filled areas below are written over erased blocks
    // whatever the flash held before.
    flash.EraseBlock(block);
  }
  // Main program code in blocks 0 to 6, the last one only partly used.
  for (int block = 0; block < kLeadBlock; ++block) {
    auto bytes = flash.BlockBytes(block);
    const std::size_t used = block == kLeadBlock - 1 ? 0x6A20 : bytes.size();
    // Each block is seeded with modelSeed plus its own number, so blocks and models are seeded
    // differently.
    FillCode(bytes.first(used), modelSeed + static_cast<std::uint32_t>(block));
  }
  const auto header = MakeHeader(kFactoryRevision, FactoryModules(model));
  flash.Program(kHeaderAddress, header);
  // Adjustment data written at the factory: the first 24 KB of the adjust data area.
  FillCode(flash.BlockBytes(8).first(0x6000), modelSeed + 8);
  // Parameter record in the second bank and, on the 5270A, the DFD sub-processor's program.
  FillCode(flash.BlockBytes(20).first(0x200), modelSeed + 20);
  if (HasUltrasonicSensor(model)) {
    FillCode(flash.BlockBytes(29).first(0xC400), modelSeed + 29);
  }
}

FirmwareImage::MainProgram FirmwareImage::ReadMainProgram(const FlashMemory& flash) {
  MainProgram program;
  const auto lead = flash.BlockBytes(kLeadBlock);
  // Any byte other than 0xFF among the first eight counts as a program present.
  program.startable = !std::all_of(lead.begin(), lead.begin() + 8, [](std::uint8_t b) { return b == 0xFF; });
  if (!program.startable) {
    return program;
  }
  // The count check keeps the module table within 12 + 32 × 24 = 780 bytes of the block start.
  const bool hasHeader = std::memcmp(lead.data(), kMagic, 4) == 0 && lead[8] <= kMaxModules;
  if (!hasHeader) {
    // A program without our header still starts; it reports no version.
    program.revision = "0.00";
    program.modules = {{"MAIN", "0.00"}};
    return program;
  }
  program.revision = FixedText(lead.data() + 4, 4);
  // The revision is padded with spaces to four characters, so a stored 1.0 followed by NUL reads
  // as 1.0 plus a space.
  program.revision.resize(4, ' ');
  for (std::size_t i = 0; i < lead[8]; ++i) {
    const std::uint8_t* entry = lead.data() + kModuleTableOffset + i * kModuleEntrySize;
    program.modules.push_back({FixedText(entry, 16), FixedText(entry + 16, 8)});
  }
  return program;
}

}  // namespace sim
