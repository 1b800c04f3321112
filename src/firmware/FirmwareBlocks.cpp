/*
 * Checks a decoded firmware file against the scanner's flash map, cuts it into whole flash blocks,
 * and erases, writes and reads those blocks back over the vendor commands. CutIntoFlashBlocks runs
 * CheckFitsFlash first, which uses FirstAddressOutside. Each resulting block then goes to
 * WriteFlashBlock and afterwards to CompareFlashBlock. Every walk over the map stops at the first
 * index whose block size is 0.
 */
#include "firmware/FirmwareBlocks.h"

#include <algorithm>
#include <cstdio>
#include <span>

#include "base/Localisation.h"
#include "base/Log.h"
#include "base/ShowStatus.h"
#include "link/CCmdError.h"
#include "link/VendorCommands.h"

namespace firmware {

namespace {

// Gives ShowStatus the callback form that ReadFlashWithProgress takes.
void Status(const std::string& text) {
  ShowStatus(text);
}

// The first address in [start, end) that no flash block holds, if any.
std::optional<std::uint64_t> FirstAddressOutside(std::uint64_t start, std::uint64_t end, const CFlashMap& map) {
  // Jumps to the end of whichever block holds `next`, so a range that crosses adjacent blocks is
  // covered block by block. Example: blocks [0, 0x1000) and [0x1000, 0x2000) with range [0x800,
  // 0x1800) gives 0x1000 and then 0x2000, and nothing is found outside.
  std::uint64_t next = start;
  while (next < end) {
    bool inBlock = false;
    for (int index = 0; map.GetBlockSize(index) != 0; ++index) {
      const std::uint64_t blockStart = map.GetBlockAddress(index);
      const std::uint64_t blockEnd = blockStart + map.GetBlockSize(index);
      if (next >= blockStart && next < blockEnd) {
        next = blockEnd;
        inBlock = true;
        break;
      }
    }
    if (!inBlock) {
      return next;
    }
  }
  return std::nullopt;
}

}  // namespace

void CheckFitsFlash(const CAddressDataList& file, const CFlashMap& map) {
  std::optional<std::uint64_t> lowestOutside;
  bool anyData = false;
  for (const auto& record : file) {
    if (record->GetLength() == 0) {
      continue;
    }
    anyData = true;
    const std::uint64_t start = record->GetAddress();
    if (const auto outside = FirstAddressOutside(start, start + record->GetLength(), map)) {
      // Keeps the lowest outside address over all records, so the error names the first stray byte
      // whatever order the records come in.
      lowestOutside = std::min(lowestOutside.value_or(*outside), *outside);
    }
  }
  if (lowestOutside) {
    char text[96];
    std::snprintf(text, sizeof text, "%08Xh", static_cast<unsigned>(*lowestOutside));
    throw FlashFitError(LocText("The file holds data at") + " " + text + ", " +
                        LocText("outside the scanner's flash."));
  }
  // Tested only after the outside check, so a file whose data all lies outside reports the address
  // and not this text.
  if (!anyData) {
    throw FlashFitError(LocText("The file holds no data for the scanner's flash."));
  }
}

BlockList CutIntoFlashBlocks(CAddressDataList& file, const CFlashMap& map) {
  // Decoding comes first because the fit check and the cutting both need each record's address and
  // length.
  file.DecodeAll();
  CheckFitsFlash(file, map);
  BlockList blocks;
  for (int index = 0; map.GetBlockSize(index) != 0; ++index) {
    auto block = std::make_unique<CAddressData>(map.GetBlockAddress(index), nullptr, map.GetBlockSize(index));
    std::uint64_t placed = 0;
    for (auto record = file.begin(); record != file.end();) {
      const std::uint32_t overlap = GetOverlapLength(*block, **record);
      if (overlap != 0) {
        CopyOverlap(*block, **record);
        placed += overlap;
        // A record wholly inside this block leaves the list, so later blocks skip it. A record
        // that is only partly copied stays for the next block's pass.
        if (overlap == (*record)->GetLength()) {
          record = file.RemoveAt(record);
          continue;
        }
      }
      ++record;
    }
    // Blocks that got no byte from the file are dropped, so untouched flash is neither erased nor
    // written.
    if (placed != 0) {
      blocks.push_back(std::move(block));
    }
  }
  return blocks;
}

namespace {

void EraseBlock(CCommandObject& device, std::uint32_t address) {
  try {
    vendor::EraseFlashBlock(device, address);
  } catch (const CCmdError& error) {
    // Errors that are not SCSI answers, or that carry sense key 0, pass through unchanged.
    if (!error.IsScsiError() || error.SenseKey() == 0) {
      throw;
    }
    // The scanner answered and said no: most likely its main program, which
    // takes no flash commands, still runs.
    char text[96];
    std::snprintf(text, sizeof text, "The scanner refused to erase the flash block at %08Xh", address);
    throw CCmdError(LocText(text) + " (" + error.GetErrorText() + ").");
  }
}

}  // namespace

void WriteFlashBlock(CCommandObject& device, const CAddressData& block, const ChunkDone& written,
                     const ChunkDone& erased) {
  // The erase covers the whole block before any chunk is written. `erased` is called once, with
  // the full block length.
  EraseBlock(device, block.GetAddress());
  if (erased) {
    erased(static_cast<std::uint32_t>(block.GetLength()));
  }
  const auto bytes = block.GetData();
  // The last chunk takes whatever is left: a 2500-byte block at 1024-byte chunks goes out as 1024,
  // 1024 and 452 bytes.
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
  // One buffer is reused for every chunk, and `chunk` views only its first `length` bytes.
  std::vector<std::uint8_t> readBack(vendor::kFlashChunkSize);
  for (std::size_t offset = 0; offset < expected.size(); offset += vendor::kFlashChunkSize) {
    const auto length = std::min(vendor::kFlashChunkSize, expected.size() - offset);
    const auto address = static_cast<std::uint32_t>(block.GetAddress() + offset);
    const std::span<std::uint8_t> chunk(readBack.data(), length);
    vendor::ReadFlashWithProgress(device, address, chunk, Status);
    const auto wanted = expected.subspan(offset, length);
    const auto difference = std::ranges::mismatch(chunk, wanted);
    if (difference.in1 != chunk.end()) {
      // The returned address is the chunk address plus the index of the mismatch: a difference at
      // index 5 of the chunk at offset 2048 gives block address + 2053. `compared` is called only
      // for chunks that matched.
      return static_cast<std::uint32_t>(address + (difference.in1 - chunk.begin()));
    }
    if (compared) {
      compared(static_cast<std::uint32_t>(length));
    }
  }
  return std::nullopt;
}

}  // namespace firmware
