// Commands that write and read the scanner's flash: firmware load and
// verification, flash reads, and the adjust data write.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/CMessageString.h"
#include "base/Localisation.h"
#include "base/WorkerJob.h"
#include "cli/CliContext.h"
#include "cli/CliErrors.h"
#include "cli/CliFormat.h"
#include "cli/CommandSet.h"
#include "firmware/FirmLoadPlan.h"
#include "firmware/FirmLoadRun.h"
#include "firmware/FirmwareBlocks.h"
#include "firmware/FlashBackup.h"
#include "firmware/ScannerObjectAccess.h"
#include "link/CCmdError.h"
#include "link/VendorCommands.h"
#include "platform/AtomicFile.h"
#include "scanner/AdjustData.h"
#include "srecord/SRecordError.h"

namespace {

// The most one `flash read` reads: the whole flash is smaller.
constexpr std::uint64_t kMaxFlashRead = 0x1000000;
// A progress line every this many bytes of a flash read.
constexpr std::size_t kReadReportEvery = 0x10000;

// Adapts cli::Progress to the string callback that the firmware and flash routines take.
void ToStderr(const std::string& line) {
  cli::Progress(line);
}

// For example, 0x1234 gives "0x00001234". The 16-byte buffer holds the 10 characters plus the
// terminating null.
std::string Hex8(std::uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(value));
  return text;
}

struct LoadArguments {
  std::string file;
  bool autoReset = false;
  bool noBackup = false;
  bool dryRun = false;
};

// Reads and checks the file and tells what a load would do; the scanner is
// only identified (it gives its flash map and which program it runs).
int PlanFirmwareLoad(CliContext& context, const LoadArguments& arguments) {
  CScannerLumo& device = context.Scanner();
  const CFlashMap* map = device.GetFlashMap();
  if (map == nullptr) {
    throw CliFailure(LocText("no flash data"));
  }
  firmware::LoadPlan plan;
  try {
    // The third argument tells the planner whether the scanner runs its main program rather than
    // the boot program. The fourth tells whether a backup would be taken.
    plan = firmware::PlanLoad(arguments.file, *map, !device.IsBootMode(), !arguments.noBackup);
  } catch (const SRecordError& error) {
    std::string text = LocText("Failure Loading");
    // When the file cannot be opened, the text is just "Failure Loading". Otherwise the file name
    // and the parser's text are added on a second line, for example "Failure Loading\nfw.mot, "
    // followed by the error text.
    if (error.Problem() != SRecordProblem::kCannotOpen) {
      text += "\n" + std::filesystem::path(arguments.file).filename().string() + ", " + error.what();
    }
    throw CliFailure(text);
  } catch (const firmware::FlashFitError& error) {
    throw CliFailure(error.what());
  }
  std::cout << "firmware load --dry-run: nothing is sent to the scanner\n";
  for (const auto& line : firmware::DescribePlan(plan)) {
    std::cout << line << '\n';
  }
  return kExitOk;
}

// Returns the scanner to its main program and opens it again with a full
// identification, as the Firm Load window's automatic reset does.
void ResetAfterLoad(CliContext& context) {
  cli::Progress("reset: restarting the scanner");
  context.Scanner().Reselect();
  // Reconnect returns a new scanner object. The revision and boot-mode state are read from that
  // object, not from the one used for the load.
  CScannerLumo& back = context.Reconnect();
  cli::Progress("reset: scanner back, revision " + back.GetFirmwareRevision() +
                (back.IsBootMode() ? " (boot program)" : ""));
}

int LoadFirmware(CliContext& context, const LoadArguments& arguments) {
  // A dry run returns before any scanner access object is built, so no command that writes is
  // sent.
  if (arguments.dryRun) {
    return PlanFirmwareLoad(context, arguments);
  }
  firmware::ScannerObjectAccess scanner(context.Scanner());
  firmware::LoadOptions options;
  if (!arguments.noBackup) {
    options.backupDirectory = firmware::DefaultBackupDirectory();
  }
  const firmware::LoadSummary summary = firmware::RunFirmwareLoad(scanner, arguments.file, ToStderr, options);
  // The backup path is reported before the failure check, so it is still shown when the load fails
  // and the failure is thrown.
  if (!summary.backupFile.empty()) {
    ToStderr("backup: " + summary.backupFile.string());
  }
  if (!summary.succeeded) {
    throw CliFailure(summary.failureText);
  }
  std::cout << "firmware load: " << summary.blocks << " blocks, " << summary.written << " bytes written and compared\n";
  if (!summary.backupFile.empty()) {
    std::cout << "backup: " << summary.backupFile.string() << '\n';
  }
  if (arguments.autoReset) {
    ResetAfterLoad(context);
  } else if (context.Scanner().IsBootMode()) {
    std::cout << LocText("The scanner is in its boot program: restart it to use the new firmware.") << '\n';
  }
  return kExitOk;
}

int VerifyFirmware(CliContext& context, const std::string& file) {
  firmware::ScannerObjectAccess scanner(context.Scanner());
  const firmware::VerifySummary summary = firmware::VerifyFirmwareFile(scanner, file, ToStderr);
  if (!summary.matches) {
    std::string text = summary.failureText;
    // When the verifier knows where the first mismatch is, its address is added in 8-digit hex,
    // for example " (0x00012340)".
    if (summary.firstDifference) {
      text += " (" + Hex8(*summary.firstDifference) + ")";
    }
    throw CliFailure(text);
  }
  std::cout << "firmware verify: " << summary.blocks << " blocks, " << summary.compared << " bytes match\n";
  return kExitOk;
}

struct RestoreArguments {
  std::string file;
  bool autoReset = false;
};

int RestoreFlash(CliContext& context, const RestoreArguments& arguments) {
  firmware::ScannerObjectAccess scanner(context.Scanner());
  const firmware::LoadSummary summary = firmware::RestoreBackup(scanner, arguments.file, ToStderr);
  if (!summary.succeeded) {
    throw CliFailure(summary.failureText);
  }
  std::cout << "flash restore: " << summary.blocks << " blocks, " << summary.written << " bytes written and compared\n";
  if (arguments.autoReset) {
    ResetAfterLoad(context);
  } else if (context.Scanner().IsBootMode()) {
    std::cout << LocText("The scanner is in its boot program: restart it to use the restored firmware.") << '\n';
  }
  return kExitOk;
}

struct BackupArguments {
  std::string outFile;
  bool all = false;
};

// A block counts as erased when every byte is 0xFF. A block with no bytes also counts as erased,
// because all_of is true on an empty range.
bool IsErased(const CAddressData& block) {
  return std::ranges::all_of(block.GetData(), [](std::uint8_t byte) { return byte == 0xFF; });
}

// Reads every flash block and keeps those that hold data (all of them with
// --all) in a backup that `flash restore` takes.
int BackupFlash(CliContext& context, const BackupArguments& arguments) {
  CScannerLumo& device = context.Scanner();
  const CFlashMap* map = device.GetFlashMap();
  if (map == nullptr) {
    throw CliFailure(LocText("no flash data"));
  }
  std::vector<std::pair<std::uint32_t, std::uint32_t>> ranges;
  // The map is walked until the first block whose size is 0. That entry and any after it are not
  // read.
  for (int index = 0; map->GetBlockSize(index) != 0; ++index) {
    ranges.emplace_back(map->GetBlockAddress(index), map->GetBlockSize(index));
  }
  firmware::ScannerObjectAccess scanner(device);
  const firmware::ScannerIdentity identity = scanner.Identity();
  firmware::BlockList blocks =
      firmware::ReadFlashBlocks(device, ranges, [&ranges](std::size_t done, std::size_t count) {
        ToStderr("read block " + std::to_string(done + 1) + " of " + std::to_string(count) + " (" +
                 Hex8(ranges[done].first) + ")");
      });
  if (!arguments.all) {
    // Erased blocks are dropped unless --all is given. The byte total below is counted after this
    // filter, so it matches what is written.
    std::erase_if(blocks, [](const auto& block) { return IsErased(*block); });
  }
  if (blocks.empty()) {
    throw CliFailure(LocText("Every flash block is erased: there is nothing to back up (--all keeps them all)."));
  }
  std::uint64_t bytes = 0;
  for (const auto& block : blocks) {
    bytes += block->GetLength();
  }
  try {
    firmware::WriteBackup(arguments.outFile, blocks, identity);
  } catch (const firmware::BackupError& error) {
    throw CliFailure(error.what());
  }
  std::cout << "flash backup: " << blocks.size() << " blocks, " << bytes << " bytes to " << arguments.outFile << " ("
            << firmware::SidecarPath(arguments.outFile).filename().string() << ")\n";
  return kExitOk;
}

struct FlashReadArguments {
  std::string address;
  std::string length;
  std::string outFile;
};

int ReadFlash(CliContext& context, const FlashReadArguments& arguments) {
  // ParseNumber rejects values above the given maximum: the address can be anything up to
  // 0xFFFFFFFF, and the length can be at most kMaxFlashRead.
  const auto address = static_cast<std::uint32_t>(cli::ParseNumber(arguments.address, "ADDR", 0xFFFFFFFF));
  const auto length = static_cast<std::size_t>(cli::ParseNumber(arguments.length, "LEN", kMaxFlashRead));
  if (length == 0) {
    throw CliUsageError("LEN: at least one byte");
  }
  // For example, address 0xFFFFFF00 with length 0x200 ends at 0x100000100, which is beyond 2^32,
  // so it is refused. The sum is done in 64 bits, so it cannot wrap.
  if (std::uint64_t{address} + length > 0x100000000ull) {
    throw CliUsageError("ADDR + LEN: beyond the 32-bit address space");
  }
  std::vector<std::uint8_t> bytes(length);
  std::size_t chunks = 0;
  vendor::ReadFlashWithProgress(context.Scanner(), address, bytes, [&chunks](const std::string& text) {
    // If the chunk size is 1024, 0x10000 / 1024 = 64, so the 1st, 65th, 129th and so on texts
    // reach stderr. The rest only go to the log.
    if (chunks++ % (kReadReportEvery / vendor::kFlashChunkSize) == 0) {
      ToStderr(text);
    } else {
      cli::LogProgress(text);
    }
  });
  // Without --out, the bytes are dumped with addresses starting at ADDR.
  if (arguments.outFile.empty()) {
    cli::HexDump(std::cout, bytes, address);
    return kExitOk;
  }
  if (!platform::WriteFileAtomically(arguments.outFile,
                                     std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()))) {
    throw CliFailure(LocText("Cannot write the file.") + " " + arguments.outFile);
  }
  std::cout << "flash read: " << length << " bytes at " << Hex8(address) << " to " << arguments.outFile << '\n';
  return kExitOk;
}

// Runs the write on a worker and shows the scanner object's progress texts
// as they come (the per-chunk texts thinned out).
int WriteAdjustData(CliContext& context, const std::string& file) {
  CScannerLumo& scanner = context.Scanner();
  // Cleared before the worker starts, so texts left from an earlier job are not shown as part of
  // this write.
  scanner.ProgressQueue().Clear();
  WorkerJob job(scanner.ProgressQueue());
  job.Start([&scanner, &file] { WriteAdjustDataToScanner(scanner, file); });
  std::size_t chunkTexts = 0;
  DrainJob(job, [&chunkTexts](const CMessage& message) {
    // Only string messages are printed. Any other kind posted to the queue is ignored here.
    if (message.GetKind() != kMessageString) {
      return;
    }
    const std::string& text = static_cast<const CMessageString&>(message).GetText();
    // ShowStatus has logged every text already.
    const bool chunk = text.find("addres 0x") != std::string::npos;
    // Non-chunk texts are always printed. Of the chunk texts, the 1st, 33rd, 65th and so on are
    // printed.
    if (!chunk || chunkTexts++ % 32 == 0) {
      std::cerr << text << '\n';
    }
  });
  std::cout << "adjust-data write: " << file << " written and compared\n";
  return kExitOk;
}

void RegisterFirmwareCommands(CommandSet& commands) {
  CliContext& context = commands.Context();

  CLI::App* firmware = commands.AddGroup("firmware", "Load firmware into the scanner's flash, or compare it");
  // Each argument struct is held by shared_ptr because CLI11 writes into its fields during
  // parsing. The command lambda reads them later, after this function has returned.
  auto load = std::make_shared<LoadArguments>();
  auto* loadCommand = commands.Add(
      "load",
      "Write every flash block the S-record file touches (erase, write, read back and compare), as the Firm Load "
      "window does; exit code 0 only when every block was written and compared",
      [&context, load] { return LoadFirmware(context, *load); }, firmware);
  loadCommand->add_option("FILE", load->file, "Motorola S-record file (.mot)")->required();
  loadCommand->add_flag("--auto-reset", load->autoReset,
                        "After a successful load, restart the scanner's program and open it again");
  loadCommand->add_flag("--no-backup", load->noBackup,
                        "Do not copy the blocks to be erased into a backup in the data folder first");
  // --dry-run takes precedence: with it, --auto-reset and --no-backup only affect the plan that is
  // described, not anything sent.
  loadCommand->add_flag("--dry-run", load->dryRun,
                        "Only read and check the file and tell the blocks, bytes, commands and time a load would take");

  // A separate string, shared by the verify lambda and the FILE option that fills it.
  auto verifyFile = std::make_shared<std::string>();
  auto* verifyCommand = commands.Add(
      "verify", "Compare the flash blocks the S-record file touches with the file (0xFF where it has no data)",
      [&context, verifyFile] { return VerifyFirmware(context, *verifyFile); }, firmware);
  verifyCommand->add_option("FILE", *verifyFile, "Motorola S-record file (.mot)")->required();

  CLI::App* flash = commands.AddGroup("flash", "Read the scanner's flash, back it up and restore a backup");
  auto read = std::make_shared<FlashReadArguments>();
  auto* readCommand = commands.Add(
      "read", "Read flash in 1024-byte commands (hex dump, or a binary file)",
      [&context, read] { return ReadFlash(context, *read); }, flash);
  readCommand->add_option("ADDR", read->address, "Address (decimal, or hexadecimal with 0x)")->required();
  readCommand->add_option("LEN", read->length, "Number of bytes")->required();
  readCommand->add_option("--out", read->outFile, "Write the bytes to this file instead of dumping them")
      ->type_name("FILE");

  auto restore = std::make_shared<RestoreArguments>();
  auto* restoreCommand = commands.Add(
      "restore",
      "Write a backup (taken by firmware load or flash backup) back into the flash, with compare; works with a "
      "scanner left in its boot program",
      [&context, restore] { return RestoreFlash(context, *restore); }, flash);
  restoreCommand->add_option("BACKUP", restore->file, "The backup's .bin file (its .json must lie beside it)")
      ->required();
  restoreCommand->add_flag("--auto-reset", restore->autoReset,
                           "After a successful restore, restart the scanner's program and open it again");

  auto backup = std::make_shared<BackupArguments>();
  auto* backupCommand = commands.Add(
      "backup", "Read the flash into a backup file and its .json description, for flash restore",
      [&context, backup] { return BackupFlash(context, *backup); }, flash);
  backupCommand->add_option("--out", backup->outFile, "The backup's .bin file")->type_name("FILE")->required();
  backupCommand->add_flag("--all", backup->all, "Keep every block, the erased ones too (default: blocks with data)");

  CLI::App* adjust = commands.AddGroup("adjust-data", "The adjust data area of the flash (0x10080000, 512 KB)");
  auto adjustFile = std::make_shared<std::string>();
  auto* writeCommand = commands.Add(
      "write", "Write an adjust data file (Dokotai.dat) into the flash and compare it block by block",
      [&context, adjustFile] { return WriteAdjustData(context, *adjustFile); }, adjust);
  // The help text states the cap of 512 KB. The code here passes the file name on unchanged.
  writeCommand->add_option("FILE", *adjustFile, "The adjust data file (at most its first 512 KB are written)")
      ->required();
}

const CommandGroup kFirmwareCommands(40, RegisterFirmwareCommands);

}  // namespace
