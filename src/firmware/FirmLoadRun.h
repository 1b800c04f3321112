#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "firmware/FirmwareScanner.h"

// A whole firmware load or verification without a window, for the command
// line: the same steps, threads and commands as the Firm Load window, with
// the progress handed to a callback as lines of text.
namespace firmware {

// Receives one line of progress.
using ProgressLine = std::function<void(const std::string& line)>;

struct LoadSummary {
  bool succeeded = false;    // every block written and compared
  std::string failureText;   // what the window would show; empty on success
  std::int64_t written = 0;  // bytes written
  std::int64_t compared = 0;
  std::int32_t range = 0;    // the last announced range (the bytes of all blocks written)
  std::uint32_t blocks = 0;  // flash blocks handed to the writer
  bool sentIntoBootProgram = false;
  std::filesystem::path backupFile;  // the backup taken before the first erase, if any
};

struct LoadOptions {
  // Where the blocks to be erased are backed up first; empty: no backup.
  std::filesystem::path backupDirectory;
  std::size_t keepBackups = 5;
  std::uint32_t reportEvery = 0x10000;  // a progress line every this many bytes
};

// Loads `file` with CFirmLoader (which puts a scanner that runs its main
// program into its boot program once the file has been read and checked)
// and reports each status text and every `reportEvery` bytes of writing and
// comparing. The scanner is left in its boot program.
LoadSummary RunFirmwareLoad(Scanner& scanner, const std::filesystem::path& file, const ProgressLine& progress,
                            std::uint32_t reportEvery = 0x10000);
LoadSummary RunFirmwareLoad(Scanner& scanner, const std::filesystem::path& file, const ProgressLine& progress,
                            const LoadOptions& options);

// Writes the backup `binFile` back into the flash through the same loader,
// with compare. The backup is read and checked (LoadBackup) before the
// scanner is sent anything; a scanner already in its boot program is used
// as it is. No new backup is taken.
LoadSummary RestoreBackup(Scanner& scanner, const std::filesystem::path& binFile, const ProgressLine& progress,
                          std::uint32_t reportEvery = 0x10000);

// What the operator is told after a load whose every block was written and
// compared: the blocks and bytes, then the revision the scanner restarted
// with, or (`inBootProgram`) that it waits in its boot program for a restart.
std::string LoadResultText(std::uint32_t blocks, std::int64_t bytes,
                           const std::optional<std::string>& restartedRevision, bool inBootProgram);

struct VerifySummary {
  bool matches = false;
  std::string failureText;  // file error or "Data Compare Error"
  std::optional<std::uint32_t> firstDifference;
  std::uint32_t blocks = 0;
  std::int64_t compared = 0;
};

// Compares the flash with `file` the way a load's compare phase does:
// every block the file touches, whole, 0xFF where the file has no data.
// A file that does not fit the flash is refused before anything is read.
// Writes nothing to the scanner; a failed command throws its CCmdError.
VerifySummary VerifyFirmwareFile(Scanner& scanner, const std::filesystem::path& file, const ProgressLine& progress);

}  // namespace firmware
