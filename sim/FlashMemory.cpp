/*
 * Models the flash as two byte banks, main and sub, addressed through a fixed table of erase
 * blocks. Every access resolves its range to one bank through BankFor, so no range may span both
 * banks. Erasing fills a block with FFh. Programming ANDs the bytes in and then forces the stuck
 * bits back to 1, and reading copies bytes out. The stuck-bit map lives beside the banks and is
 * compared with them by operator==.
 */
#include "sim/FlashMemory.h"

#include <algorithm>
#include <stdexcept>

namespace sim {
namespace {

constexpr std::uint32_t kMainBase = 0x10000000;
constexpr std::uint32_t kMainSize = 0x110000;
constexpr std::uint32_t kSubBase = 0x40000000;
constexpr std::uint32_t kSubSize = 0x40000;

// The main bank holds fifteen 64 KiB blocks (0-14), then blocks 15-18 of 32, 8, 8 and 16 KiB up to
// 0x10100000, then block 19 of 64 KiB ending at the bank end 0x10110000. The sub bank holds eight
// 4 KiB blocks (20-27), one of 32 KiB and three of 64 KiB, ending at 0x40040000.
std::array<FlashMemory::Block, FlashMemory::kBlockCount + 1> MakeTable() {
  std::array<FlashMemory::Block, FlashMemory::kBlockCount + 1> table{};
  for (std::uint32_t i = 0; i < 15; ++i) {
    table[i] = {kMainBase + i * 0x10000, 0x10000};
  }
  table[15] = {0x100F0000, 0x8000};
  table[16] = {0x100F8000, 0x2000};
  table[17] = {0x100FA000, 0x2000};
  table[18] = {0x100FC000, 0x4000};
  table[19] = {0x10100000, 0x10000};
  for (std::uint32_t i = 20; i < 28; ++i) {
    table[i] = {kSubBase + (i - 20) * 0x1000, 0x1000};
  }
  table[28] = {0x40008000, 0x8000};
  table[29] = {0x40010000, 0x10000};
  table[30] = {0x40020000, 0x10000};
  table[31] = {0x40030000, 0x10000};
  // The end marker has size 0 and sits at the sub bank's end, so BlockAt never matches it and
  // BlockBytes refuses it.
  table[32] = {0x40040000, 0};
  return table;
}

}  // namespace

const std::array<FlashMemory::Block, FlashMemory::kBlockCount + 1>& FlashMemory::BlockTable() {
  static const auto table = MakeTable();
  return table;
}

// A new flash reads FFh everywhere, with every block erased.
FlashMemory::FlashMemory()
    : banks_{Bank{kMainBase, std::vector<std::uint8_t>(kMainSize, 0xFF)},
             Bank{kSubBase, std::vector<std::uint8_t>(kSubSize, 0xFF)}} {}

std::optional<int> FlashMemory::BlockAt(std::uint32_t address) {
  const auto& table = BlockTable();
  for (int i = 0; i < kBlockCount; ++i) {
    // Subtracting before comparing keeps the test free of overflow near the top of the address
    // space.
    if (address >= table[i].address && address - table[i].address < table[i].size) {
      return i;
    }
  }
  return std::nullopt;
}

bool FlashMemory::Contains(std::uint32_t address, std::size_t length) {
  const auto inside = [&](std::uint32_t base, std::uint32_t size) {
    // Subtractions keep address + length from overflowing. A zero-length range at a bank's end
    // counts as inside. 0x1010FFFF with length 2 does not, since only 1 byte remains.
    return address >= base && address - base <= size && length <= size - (address - base);
  };
  return inside(kMainBase, kMainSize) || inside(kSubBase, kSubSize);
}

const FlashMemory::Bank* FlashMemory::BankFor(std::uint32_t address, std::size_t length) const {
  for (const auto& bank : banks_) {
    const auto size = bank.bytes.size();
    if (address >= bank.base && address - bank.base <= size && length <= size - (address - bank.base)) {
      return &bank;
    }
  }
  return nullptr;
}

FlashMemory::Bank* FlashMemory::BankFor(std::uint32_t address, std::size_t length) {
  // The non-const overload reuses the const search and casts the result back.
  return const_cast<Bank*>(static_cast<const FlashMemory*>(this)->BankFor(address, length));
}

void FlashMemory::EraseBlock(int index) {
  auto bytes = BlockBytes(index);
  std::fill(bytes.begin(), bytes.end(), 0xFF);
}

void FlashMemory::Program(std::uint32_t address, std::span<const std::uint8_t> bytes) {
  Bank* bank = BankFor(address, bytes.size());
  if (bank == nullptr) {
    throw std::out_of_range("flash program outside the flash");
  }
  std::uint8_t* cells = bank->bytes.data() + (address - bank->base);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    cells[i] &= bytes[i];
  }
  // Stuck bits are reapplied after the AND, so a stuck 1 survives any programmed 0. lower_bound
  // and the offset test limit the loop to cells in the written range.
  for (auto it = stuckBits_.lower_bound(address); it != stuckBits_.end() && it->first - address < bytes.size(); ++it) {
    cells[it->first - address] |= it->second;
  }
}

void FlashMemory::Read(std::uint32_t address, std::span<std::uint8_t> out) const {
  const Bank* bank = BankFor(address, out.size());
  if (bank == nullptr) {
    throw std::out_of_range("flash read outside the flash");
  }
  std::copy_n(bank->bytes.data() + (address - bank->base), out.size(), out.data());
}

std::span<const std::uint8_t> FlashMemory::BlockBytes(int index) const {
  // at() throws for an index past the end marker; a negative index turns into a huge one and
  // throws too.
  const auto& block = BlockTable().at(static_cast<std::size_t>(index));
  const Bank* bank = BankFor(block.address, block.size);
  if (bank == nullptr || block.size == 0) {
    throw std::out_of_range("no such flash block");
  }
  return {bank->bytes.data() + (block.address - bank->base), block.size};
}

std::span<std::uint8_t> FlashMemory::BlockBytes(int index) {
  const auto bytes = static_cast<const FlashMemory*>(this)->BlockBytes(index);
  return {const_cast<std::uint8_t*>(bytes.data()), bytes.size()};
}

bool FlashMemory::IsErased(int index) const {
  const auto bytes = BlockBytes(index);
  return std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b == 0xFF; });
}

void FlashMemory::AddStuckBits(std::uint32_t address, std::uint8_t mask) {
  Bank* bank = BankFor(address, 1);
  if (bank == nullptr) {
    throw std::out_of_range("stuck bit outside the flash");
  }
  // The cell is set to 1 at once, not only at the next programming.
  stuckBits_[address] |= mask;
  bank->bytes[address - bank->base] |= mask;
}

void FlashMemory::ClearStuckBits() {
  // Cells keep the bits they have now; only later programming can clear them.
  stuckBits_.clear();
}

}  // namespace sim
