#include "firmware/FirmwareBlocks.h"

#include <algorithm>
#include <span>

#include "app/Log.h"
#include "app/ShowStatus.h"
#include "link/VendorCommands.h"

namespace firmware {

namespace {

void Status(const std::string& text) {
  ShowStatus(text);
}

}  // namespace

BlockList CutIntoFlashBlocks(CAddressDataList& file, const CFlashMap& map) {
  file.DecodeAll();
  BlockList blocks;
  for (int index = 0; map.GetBlockSize(index) != 0; ++index) {
    auto block = std::make_unique<CAddressData>(map.GetBlockAddress(index), nullptr, map.GetBlockSize(index));
    std::uint64_t placed = 0;
    for (auto record = file.begin(); record != file.end();) {
      const std::uint32_t overlap = GetOverlapLength(*block, **record);
      if (overlap != 0) {
        CopyOverlap(*block, **record);
        placed += overlap;
        if (overlap == (*record)->GetLength()) {
          record = file.RemoveAt(record);
          continue;
        }
      }
      ++record;
    }
    if (placed != 0) {
      blocks.push_back(std::move(block));
    }
  }
  return blocks;
}

void WriteFlashBlock(CCommandObject& device, const CAddressData& block, const ChunkDone& written) {
  vendor::EraseFlashBlock(device, block.GetAddress());
  const auto bytes = block.GetData();
  for (std::size_t offset = 0; offset < bytes.size(); offset += vendor::kFlashChunkSize) {
    const auto chunk = bytes.subspan(offset, std::min(vendor::kFlashChunkSize, bytes.size() - offset));
    const auto address = static_cast<std::uint32_t>(block.GetAddress() + offset);
    vendor::WriteFlashData(device, address, chunk);
    LogPrint("Address : %Xh\n", static_cast<unsigned>(address));
    if (written) {
      written(static_cast<std::uint32_t>(chunk.size()));
    }
  }
}

std::optional<std::uint32_t> CompareFlashBlock(CCommandObject& device, const CAddressData& block,
                                               const ChunkDone& compared) {
  const auto expected = block.GetData();
  std::vector<std::uint8_t> readBack(vendor::kFlashChunkSize);
  for (std::size_t offset = 0; offset < expected.size(); offset += vendor::kFlashChunkSize) {
    const auto length = std::min(vendor::kFlashChunkSize, expected.size() - offset);
    const auto address = static_cast<std::uint32_t>(block.GetAddress() + offset);
    const std::span<std::uint8_t> chunk(readBack.data(), length);
    vendor::ReadFlashWithProgress(device, address, chunk, Status);
    const auto wanted = expected.subspan(offset, length);
    const auto difference = std::ranges::mismatch(chunk, wanted);
    if (difference.in1 != chunk.end()) {
      return static_cast<std::uint32_t>(address + (difference.in1 - chunk.begin()));
    }
    if (compared) {
      compared(static_cast<std::uint32_t>(length));
    }
  }
  return std::nullopt;
}

}  // namespace firmware
