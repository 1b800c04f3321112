#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <vector>

namespace sim {

// The scanner's NOR flash: 32 erase blocks in two banks (the 33rd entry of
// the block table is the end marker). Erasing sets a whole block to FFh;
// programming can only clear bits, so writing over unerased data leaves
// the AND of old and new bytes. A stuck bit (a worn cell) stays 1 whatever
// is programmed.
class FlashMemory {
 public:
  struct Block {
    std::uint32_t address;
    std::uint32_t size;
  };
  static constexpr int kBlockCount = 32;
  static const std::array<Block, kBlockCount + 1>& BlockTable();

  FlashMemory();

  // The index of the block that holds `address`, if any.
  static std::optional<int> BlockAt(std::uint32_t address);
  // Whether [address, address + length) lies inside one bank of the flash.
  static bool Contains(std::uint32_t address, std::size_t length);

  void EraseBlock(int index);
  void Program(std::uint32_t address, std::span<const std::uint8_t> bytes);
  void Read(std::uint32_t address, std::span<std::uint8_t> out) const;

  std::span<const std::uint8_t> BlockBytes(int index) const;
  std::span<std::uint8_t> BlockBytes(int index);
  bool IsErased(int index) const;

  // Cells that read 1 whatever is programmed: address -> bit mask.
  void AddStuckBits(std::uint32_t address, std::uint8_t mask);
  void ClearStuckBits();
  const std::map<std::uint32_t, std::uint8_t>& StuckBits() const { return stuckBits_; }

  friend bool operator==(const FlashMemory&, const FlashMemory&) = default;

 private:
  struct Bank {
    std::uint32_t base;
    std::vector<std::uint8_t> bytes;
    friend bool operator==(const Bank&, const Bank&) = default;
  };
  const Bank* BankFor(std::uint32_t address, std::size_t length) const;
  Bank* BankFor(std::uint32_t address, std::size_t length);

  std::array<Bank, 2> banks_;
  std::map<std::uint32_t, std::uint8_t> stuckBits_;
};

}  // namespace sim
