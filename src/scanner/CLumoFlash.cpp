#include "scanner/CLumoFlash.h"

#include <array>

namespace {

struct FlashBlock {
  std::uint32_t address;
  std::uint32_t size;
};

constexpr std::array<FlashBlock, CLumoFlash::kBlockCount + 1> kBlocks = {{
    {0x10000000, 0x10000}, {0x10010000, 0x10000}, {0x10020000, 0x10000}, {0x10030000, 0x10000},
    {0x10040000, 0x10000}, {0x10050000, 0x10000}, {0x10060000, 0x10000}, {0x10070000, 0x10000},  // 7: lead block
    {0x10080000, 0x10000}, {0x10090000, 0x10000}, {0x100A0000, 0x10000}, {0x100B0000, 0x10000},
    {0x100C0000, 0x10000}, {0x100D0000, 0x10000}, {0x100E0000, 0x10000}, {0x100F0000, 0x8000},
    {0x100F8000, 0x2000},  {0x100FA000, 0x2000},  {0x100FC000, 0x4000},  {0x10100000, 0x10000},
    {0x40000000, 0x1000},  {0x40001000, 0x1000},  {0x40002000, 0x1000},  {0x40003000, 0x1000},
    {0x40004000, 0x1000},  {0x40005000, 0x1000},  {0x40006000, 0x1000},  {0x40007000, 0x1000},
    {0x40008000, 0x8000},  {0x40010000, 0x10000}, {0x40020000, 0x10000}, {0x40030000, 0x10000},
    {0x40040000, 0},  // end marker
}};

}  // namespace

std::uint32_t CLumoFlash::GetBlockSize(int index) const {
  if (index < 0 || index > kBlockCount) {
    return 0;
  }
  return kBlocks[static_cast<std::size_t>(index)].size;
}

std::uint32_t CLumoFlash::GetBlockAddress(int index) const {
  if (GetBlockSize(index) == 0) {
    throw NoSuchFlashBlock(index);
  }
  return kBlocks[static_cast<std::size_t>(index)].address;
}

std::uint32_t CLumoFlash::GetLeadBlockAddress() const {
  return GetBlockAddress(kLeadBlockIndex);
}

std::uint32_t CLumoFlash::GetLeadBlockSize() const {
  return GetBlockSize(kLeadBlockIndex);
}

bool CLumoFlash::IsInLeadBlock(std::uint32_t address) const {
  const std::uint64_t lead = GetLeadBlockAddress();
  return lead <= address && address <= lead + GetLeadBlockSize();
}
