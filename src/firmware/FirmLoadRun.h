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
};

// Loads `file` with CFirmLoader (which puts a scanner that runs its main
// program into its boot program once the file has been read and checked)
// and reports each status text and every `reportEvery` bytes of writing and
// comparing. The scanner is left in its boot program.
LoadSummary RunFirmwareLoad(Scanner& scanner, const std::filesystem::path& file, const ProgressLine& progress,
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
// Writes nothing to the scanner; a failed command throws its CCmdError.
VerifySummary VerifyFirmwareFile(Scanner& scanner, const std::filesystem::path& file, const ProgressLine& progress);

}  // namespace firmware
