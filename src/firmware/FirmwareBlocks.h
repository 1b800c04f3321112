#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

#include "link/CCommandObject.h"
#include "scanner/CFlashMap.h"
#include "srecord/CAddressData.h"
#include "srecord/CAddressDataList.h"

namespace firmware {

using BlockList = std::vector<std::unique_ptr<CAddressData>>;

// Called after each chunk of a block transfer with the chunk's length.
using ChunkDone = std::function<void(std::uint32_t length)>;

// A firmware file that does not fit the scanner's flash: data outside every
// flash block, or no data for any block. what() is the operator's text.
class FlashFitError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Checks that every data byte of the decoded file lies in a flash block and
// that the file has at least one. Throws FlashFitError naming the lowest
// address outside the flash, or saying the file holds no flash data.
void CheckFitsFlash(const CAddressDataList& file, const CFlashMap& map);

// Cuts a firmware file along the flash blocks, index 0 upwards: every block
// that gets at least one byte from the file becomes one record of the whole
// block, 0xFF where the file has no data. Blocks the file does not touch
// give no record. Every record of the file is decoded and checked first, so
// a bad line throws its SRecordError before any block exists; then the file
// must fit the flash (CheckFitsFlash), else FlashFitError. A record that
// lies inside one block leaves the file list after that block; one that
// spans blocks stays until the end.
BlockList CutIntoFlashBlocks(CAddressDataList& file, const CFlashMap& map);

// Erases the block at the record's start address and writes the record in
// chunks of at most 1024 bytes (one flash write each), logging every chunk's
// address. An erase the scanner refuses throws a text that names the block.
// `erased` hears of the erase with the block's length.
void WriteFlashBlock(CCommandObject& device, const CAddressData& block, const ChunkDone& written,
                     const ChunkDone& erased = {});

// Reads the record's range back in chunks of at most 1024 bytes and compares
// each with the record. Stops at the first chunk that differs and returns
// the address of its first differing byte; nothing when all chunks match.
// The flash reads report their progress texts through ShowStatus.
std::optional<std::uint32_t> CompareFlashBlock(CCommandObject& device, const CAddressData& block,
                                               const ChunkDone& compared);

}  // namespace firmware
