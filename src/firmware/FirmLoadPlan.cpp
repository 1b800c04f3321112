/*
 * Works out, without any command to the scanner, what a load of a file would do: it reads and cuts
 * the file as the loader does, then counts erases, chunk writes, compare reads and optional backup
 * reads per block. From those counts and the fixed estimates it works out a time. DescribePlan
 * turns the result into lines for the operator.
 */
#include "firmware/FirmLoadPlan.h"

#include <cstdio>

#include "firmware/CFirmLoader.h"
#include "firmware/FirmwareBlocks.h"
#include "link/VendorCommands.h"
#include "srecord/CAddressDataList.h"

namespace firmware {

namespace {

int Chunks(std::uint32_t size) {
  // Rounds up, so a block one byte longer than a whole number of chunks costs one more chunk
  // command.
  return static_cast<int>((size + vendor::kFlashChunkSize - 1) / vendor::kFlashChunkSize);
}

std::string Seconds(std::chrono::milliseconds time) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f s", static_cast<double>(time.count()) / 1000.0);
  return text;
}

}  // namespace

LoadPlan PlanLoad(const std::filesystem::path& file, const CFlashMap& map, bool mainProgram, bool backup) {
  CAddressDataList records;
  records.Load(file);
  const BlockList blocks = CutIntoFlashBlocks(records, map);
  LoadPlan plan;
  plan.enterBootMode = mainProgram;
  for (const auto& block : blocks) {
    const auto size = static_cast<std::uint32_t>(block->GetLength());
    plan.blocks.push_back({block->GetAddress(), size});
    plan.bytes += size;
    plan.erases += 1;
    plan.writes += Chunks(size);
    plan.compareReads += Chunks(size);
    plan.backupReads += backup ? Chunks(size) : 0;
    // Matches the loader's extra erase of the lead block, which happens only for a scanner in its
    // main program; one lead block in the file is enough to set it.
    plan.leadEraseFirst = plan.leadEraseFirst || (mainProgram && map.IsInLeadBlock(block->GetAddress()));
  }
  // That extra erase is counted once, on top of one erase per block.
  plan.erases += plan.leadEraseFirst ? 1 : 0;
  // Two blocks of three chunks each, with no backup and no lead block, give 4000 + 2000 + 2 × 1000
  // + 6 × 6 + 6 × 3 = 8054 ms, shown as "8.1 s".
  plan.expectedTime = CFirmLoader::kRestartDelay + CFirmLoader::kWriterEndWait + plan.erases * kEstimatedEraseTime +
                      plan.writes * kEstimatedChunkWriteTime +
                      (plan.compareReads + plan.backupReads) * kEstimatedChunkReadTime;
  return plan;
}

std::vector<std::string> DescribePlan(const LoadPlan& plan) {
  std::vector<std::string> lines;
  char line[96];
  for (const auto& block : plan.blocks) {
    // snprintf cuts a line that is too long at the buffer size instead of writing past it.
    std::snprintf(line, sizeof line, "erase and write %08Xh, %u bytes", static_cast<unsigned>(block.address),
                  static_cast<unsigned>(block.size));
    lines.emplace_back(line);
  }
  lines.push_back(std::to_string(plan.blocks.size()) + " blocks, " + std::to_string(plan.bytes) +
                  " bytes written and compared");
  lines.push_back(std::to_string(plan.Commands()) + " commands: " + (plan.enterBootMode ? "1 enter boot mode, " : "") +
                  (plan.backupReads != 0 ? std::to_string(plan.backupReads) + " backup reads, " : "") +
                  std::to_string(plan.erases) + " erases" + (plan.leadEraseFirst ? " (the lead block first)" : "") +
                  ", " + std::to_string(plan.writes) + " writes, " + std::to_string(plan.compareReads) +
                  " compare reads");
  lines.push_back("expected time: about " + Seconds(plan.expectedTime));
  return lines;
}

}  // namespace firmware
