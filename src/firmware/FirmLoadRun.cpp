/*
 * Runs a firmware load, a backup restore or a verification without a window. Drive starts a
 * CFirmLoader, passes every message of its window queue through a CFirmLoadProgress and turns
 * status changes and byte milestones into progress lines. After the end message it joins the
 * loader and copies the results into a LoadSummary. Verification reads and cuts the file the same
 * way but only compares the flash, block by block, on the calling thread.
 */
#include "firmware/FirmLoadRun.h"

#include <cstdio>
#include <functional>

#include "base/Localisation.h"
#include "base/WorkerJob.h"
#include "firmware/CFirmLoadProgress.h"
#include "firmware/CFirmLoader.h"
#include "firmware/FirmwareBlocks.h"
#include "firmware/FlashBackup.h"
#include "link/CCmdError.h"
#include "srecord/CAddressDataList.h"

namespace firmware {

namespace {

void Report(const ProgressLine& progress, const std::string& line) {
  if (progress) {
    progress(line);
  }
}

// Reports a total when it crossed a multiple of `every` or reached the range.
class Milestones {
 public:
  // An interval of zero becomes one, so the division in Update never divides by zero.
  Milestones(const char* what, std::uint32_t every) : what_(what), every_(every == 0 ? 1 : every) {}

  // True when it reported.
  bool Update(std::int64_t total, std::int32_t range, const ProgressLine& progress) {
    // With every = 0x10000, a total of 0x18000 is step 1: the first update past 0x10000 reports. A
    // total equal to the range reports once more, unless the same total was already seen.
    const std::int64_t step = total / every_;
    const bool report = step != lastStep_ || (total == range && total != lastTotal_);
    if (report) {
      Report(progress, std::string(what_) + " " + CFirmLoadProgress::CounterText(total, range));
    }
    lastStep_ = step;
    lastTotal_ = total;
    return report;
  }

 private:
  const char* what_;
  std::uint32_t every_;
  std::int64_t lastStep_ = 0;
  std::int64_t lastTotal_ = 0;
};

// Runs one load to its end, reporting as it goes; `start` starts the loader.
LoadSummary Drive(CFirmLoader& loader, const std::function<void()>& start, const ProgressLine& progress,
                  std::uint32_t reportEvery) {
  LoadSummary summary;
  CFirmLoadProgress state;
  Milestones writing("write", reportEvery);
  Milestones comparing("compare", reportEvery);
  // Begin runs before the loader starts, so the time text covers the whole load.
  state.Begin();
  start();
  // Every path of the loader ends with one end message in this queue.
  DrainUntilEnd(loader.WindowQueue(), [&](const CMessage& message) {
    switch (state.Apply(message)) {
      case CFirmLoadProgress::Change::kWritten:
        if (writing.Update(state.WriteTotal(), state.Range(), progress)) {
          // The time line follows a milestone only, not every byte count.
          Report(progress, state.TimeText());
        }
        break;
      case CFirmLoadProgress::Change::kCompared:
        if (comparing.Update(state.CompareTotal(), state.Range(), progress)) {
          Report(progress, state.TimeText());
        }
        break;
      case CFirmLoadProgress::Change::kLoadingStatus:
        Report(progress, state.LoadingStatus());
        break;
      case CFirmLoadProgress::Change::kCompareStatus:
        Report(progress, state.CompareStatus());
        break;
      case CFirmLoadProgress::Change::kRange:
      case CFirmLoadProgress::Change::kTiming:
      case CFirmLoadProgress::Change::kEnded:
      case CFirmLoadProgress::Change::kNone:
        break;
    }
  });
  loader.Join();

  // A nonzero result only comes from the writer's success path, after every block was written and
  // compared.
  summary.succeeded = loader.Result() != 0;
  summary.failureText = loader.FailureText();
  summary.written = state.WriteTotal();
  summary.compared = state.CompareTotal();
  summary.range = state.Range();
  summary.blocks = loader.BlocksWritten();
  summary.sentIntoBootProgram = loader.SentIntoBootProgram();
  summary.backupFile = loader.BackupFile();
  return summary;
}

}  // namespace

LoadSummary RunFirmwareLoad(Scanner& scanner, const std::filesystem::path& file, const ProgressLine& progress,
                            std::uint32_t reportEvery) {
  LoadOptions options;
  options.reportEvery = reportEvery;
  return RunFirmwareLoad(scanner, file, progress, options);
}

LoadSummary RunFirmwareLoad(Scanner& scanner, const std::filesystem::path& file, const ProgressLine& progress,
                            const LoadOptions& options) {
  CFirmLoader loader(scanner);
  if (!options.backupDirectory.empty()) {
    // A backup is configured only when a folder is given; otherwise the loader takes none.
    loader.SetBackup({options.backupDirectory, options.keepBackups});
  }
  return Drive(
      loader, [&] { loader.Start(file); }, progress, options.reportEvery);
}

LoadSummary RestoreBackup(Scanner& scanner, const std::filesystem::path& binFile, const ProgressLine& progress,
                          std::uint32_t reportEvery) {
  // A scanner without a flash map fails before the backup file is read; the summary keeps
  // succeeded false.
  const CFlashMap* map = scanner.FlashMap();
  if (map == nullptr) {
    LoadSummary summary;
    summary.failureText = LocText("no flash data");
    return summary;
  }
  BlockList blocks;
  try {
    blocks = LoadBackup(binFile, *map);
  } catch (const BackupError& error) {
    LoadSummary summary;
    summary.failureText = error.what();
    return summary;
  }
  // No SetBackup here, so restoring never takes a backup of its own.
  CFirmLoader loader(scanner);
  // The blocks are moved into the loader thread only when Drive calls start.
  return Drive(
      loader, [&] { loader.StartBlocks(std::move(blocks), binFile.string()); }, progress, reportEvery);
}

std::string LoadResultText(std::uint32_t blocks, std::int64_t bytes,
                           const std::optional<std::string>& restartedRevision, bool inBootProgram) {
  std::string text = std::to_string(blocks) + " " + LocText("blocks") + ", " + std::to_string(bytes) + " " +
                     LocText("bytes written and compared.");
  // Appended piece by piece: "\n" + text trips a false -Wrestrict of g++ 12 at -O3.
  if (restartedRevision) {
    text.append("\n").append(LocText("The scanner restarted with firmware revision"));
    text.append(" ").append(*restartedRevision).append(".");
  } else if (inBootProgram) {
    text.append("\n").append(LocText("The scanner is in its boot program: restart it to use the new firmware."));
  }
  return text;
}

VerifySummary VerifyFirmwareFile(Scanner& scanner, const std::filesystem::path& file, const ProgressLine& progress) {
  VerifySummary summary;
  const CFlashMap* map = scanner.FlashMap();
  if (map == nullptr) {
    summary.failureText = LocText("no flash data");
    return summary;
  }
  CAddressDataList records;
  BlockList blocks;
  try {
    records.Load(file);
    blocks = CutIntoFlashBlocks(records, *map);
  } catch (const SRecordError& error) {
    summary.failureText = LocText("Failure Loading") + "\n" + file.filename().string() + ", " + error.what();
    return summary;
  } catch (const FlashFitError& error) {
    summary.failureText = error.what();
    return summary;
  }
  summary.blocks = static_cast<std::uint32_t>(blocks.size());
  // Blocks are compared in order and the first difference stops the check, so blocks after it are
  // not read; compared counts the bytes read up to then.
  for (const auto& block : blocks) {
    char line[64];
    std::snprintf(line, sizeof line, "compare 0x%08X, %u bytes", static_cast<unsigned>(block->GetAddress()),
                  static_cast<unsigned>(block->GetLength()));
    Report(progress, line);
    summary.firstDifference =
        CompareFlashBlock(scanner.Device(), *block, [&summary](std::uint32_t length) { summary.compared += length; });
    if (summary.firstDifference) {
      summary.failureText = LocText("Data Compare Error");
      return summary;
    }
  }
  // Only reached when no block differed.
  summary.matches = true;
  return summary;
}

}  // namespace firmware
