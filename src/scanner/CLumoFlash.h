#pragma once

#include <cstdint>

#include "scanner/CFlashMap.h"

// The flash of the MX-5270A/MX-5290A: 32 erase blocks (0 to 31) and an end
// marker at index 32. Block 7 (0x10070000) is the lead block; blocks 8 to 18
// (0x10080000 to 0x100FFFFF) are the adjust data area.
class CLumoFlash : public CFlashMap {
 public:
  static constexpr int kBlockCount = 32;
  static constexpr int kLeadBlockIndex = 7;
  static constexpr std::uint32_t kAdjustDataAddress = 0x10080000;
  static constexpr std::uint32_t kAdjustDataSize = 0x80000;

  std::uint32_t GetBlockAddress(int index) const override;
  std::uint32_t GetBlockSize(int index) const override;
  std::uint32_t GetLeadBlockAddress() const override;
  std::uint32_t GetLeadBlockSize() const override;
  bool IsInLeadBlock(std::uint32_t address) const override;
};
