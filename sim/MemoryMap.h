#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <span>

namespace sim {

// The scanner's RAM and registers as ReadMemory and WriteMemory see them:
// a sparse 32-bit address space that reads 0 where nothing was written,
// with the registers the service tools look at preset at power-on.
// (The flash is overlaid by the command handler.)
class MemoryMap {
 public:
  static constexpr std::uint32_t kShPortB = 0x05FFFFC2;     // analog front end port B, 16 bits
  static constexpr std::uint32_t kBypassMode = 0x0E000056;  // front end bypass mode, 16 bits
  static constexpr std::size_t kPageSize = 4096;
  static constexpr std::size_t kMaxPages = 8192;  // 32 MiB of written memory at most

  MemoryMap();

  void Read(std::uint32_t address, std::span<std::uint8_t> out) const;
  // False (nothing written) when the write would need more pages than allowed.
  bool Write(std::uint32_t address, std::span<const std::uint8_t> bytes);

 private:
  using Page = std::array<std::uint8_t, kPageSize>;
  std::map<std::uint32_t, std::unique_ptr<Page>> pages_;
};

}  // namespace sim
