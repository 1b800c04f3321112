#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "scanner/CFlashMap.h"

// What a firmware load of a file would do, worked out without sending the
// scanner anything: the blocks it erases and writes, the bytes, the commands
// and roughly how long it takes.
namespace firmware {

// Rough times of the scanner's flash, for the estimate.
inline constexpr std::chrono::milliseconds kEstimatedEraseTime{1000};    // one block
inline constexpr std::chrono::milliseconds kEstimatedChunkWriteTime{6};  // 1024 bytes
inline constexpr std::chrono::milliseconds kEstimatedChunkReadTime{3};   // 1024 bytes

struct LoadPlan {
  struct Block {
    std::uint32_t address = 0;
    std::uint32_t size = 0;
  };
  std::vector<Block> blocks;
  std::uint64_t bytes = 0;  // written, and read back to compare
  bool enterBootMode = false;
  bool leadEraseFirst = false;  // the lead block is erased once more before everything else
  int backupReads = 0;          // flash reads of the backup taken first
  int erases = 0;
  int writes = 0;
  int compareReads = 0;
  std::chrono::milliseconds expectedTime{0};

  int Commands() const { return (enterBootMode ? 1 : 0) + backupReads + erases + writes + compareReads; }
};

// Reads and checks `file` as a load would (a bad line or a file that does
// not fit the flash throws SRecordError or FlashFitError) and plans the load
// for a scanner that runs its main program (`mainProgram`) or its boot
// program, with or without a backup first.
LoadPlan PlanLoad(const std::filesystem::path& file, const CFlashMap& map, bool mainProgram, bool backup);

// The plan as lines of text for the operator.
std::vector<std::string> DescribePlan(const LoadPlan& plan);

}  // namespace firmware
