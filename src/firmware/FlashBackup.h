#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "firmware/FirmwareBlocks.h"
#include "firmware/FirmwareScanner.h"
#include "link/CCommandObject.h"
#include "scanner/CFlashMap.h"

// Copies of flash blocks kept on disk, so that a load that goes wrong can be
// undone. A backup is two files: NAME.bin holds the blocks' bytes one after
// the other, NAME.json beside it says which blocks they are (address, size,
// offset in the .bin), which scanner they came from, and the SHA-256 of the
// .bin, so that a damaged or mismatched backup is refused before anything
// is erased.
namespace firmware {

// A backup that cannot be written, read or trusted; what() is the operator's text.
class BackupError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The folder the firmware load keeps its backups in: the user's data folder
// ($XDG_DATA_HOME) / lumotool / flash-backups.
std::filesystem::path DefaultBackupDirectory();

// "flash-backup-<serial>-<YYYYMMDD>-<HHMMSS>.bin" in local time. Characters
// of the serial other than letters, digits and '_' become '_' (the
// serial comes from the scanner and must not steer the path); an empty one
// becomes "unknown".
std::string BackupFileName(std::string_view serial, std::chrono::system_clock::time_point when);

// The JSON file that describes the backup `binFile`.
std::filesystem::path SidecarPath(const std::filesystem::path& binFile);

// Called after each block read for a backup: the block's index among those
// asked for (from 0) and their count.
using BlockRead = std::function<void(std::size_t done, std::size_t count)>;

// Reads the given blocks (their start addresses and sizes) from the flash
// in chunks of at most 1024 bytes. A failed read throws its CCmdError.
BlockList ReadFlashBlocks(CCommandObject& device, const std::vector<std::pair<std::uint32_t, std::uint32_t>>& ranges,
                          const BlockRead& progress);

// Writes `blocks` as the backup `binFile` and its sidecar, each through a
// temporary file and a rename; creates the folder when needed. Throws
// BackupError naming the file when either cannot be written (nothing is
// left behind then).
void WriteBackup(const std::filesystem::path& binFile, const BlockList& blocks, const ScannerIdentity& identity);

// Writes the backup under a new name in `directory` (a numbered name when
// one of the same second exists) and returns its path.
std::filesystem::path WriteNewBackup(const std::filesystem::path& directory, const BlockList& blocks,
                                     const ScannerIdentity& identity);

// Reads the backup `binFile` and its sidecar and checks them against each
// other and against the flash map: every entry must be one whole flash
// block, no block twice, the offsets must tile the .bin exactly and its
// SHA-256 must match. Throws BackupError with the reason otherwise.
BlockList LoadBackup(const std::filesystem::path& binFile, const CFlashMap& map);

// Keeps the `keep` newest backups of the scanner with `serial` in
// `directory` and removes the older ones with their sidecars. Backups of
// other scanners and other files are left alone. Returns the files removed.
std::vector<std::filesystem::path> PruneBackups(const std::filesystem::path& directory, std::string_view serial,
                                                std::size_t keep);

}  // namespace firmware
