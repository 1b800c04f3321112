// Commands that write and read the scanner's flash: firmware load and
// verification, flash reads, and the adjust data write.
#include <cstdio>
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
#include "firmware/FirmLoadRun.h"
#include "firmware/ScannerObjectAccess.h"
#include "link/CCmdError.h"
#include "link/VendorCommands.h"
#include "platform/AtomicFile.h"
#include "scanner/AdjustData.h"

namespace {

// The most one `flash read` reads: the whole flash is smaller.
constexpr std::uint64_t kMaxFlashRead = 0x1000000;
// A progress line every this many bytes of a flash read.
constexpr std::size_t kReadReportEvery = 0x10000;

void ToStderr(const std::string& line) {
  cli::Progress(line);
}

std::string Hex8(std::uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(value));
  return text;
}

struct LoadArguments {
  std::string file;
  bool autoReset = false;
};

// Returns the scanner to its main program and opens it again with a full
// identification, as the Firm Load window's automatic reset does.
void ResetAfterLoad(CliContext& context) {
  cli::Progress("reset: restarting the scanner");
  context.Scanner().Reselect();
  CScannerLumo& back = context.Reconnect();
  cli::Progress("reset: scanner back, revision " + back.GetFirmwareRevision() +
                (back.IsBootMode() ? " (boot program)" : ""));
}

int LoadFirmware(CliContext& context, const LoadArguments& arguments) {
  firmware::ScannerObjectAccess scanner(context.Scanner());
  const firmware::LoadSummary summary = firmware::RunFirmwareLoad(scanner, arguments.file, ToStderr);
  if (!summary.succeeded) {
    throw CliFailure(summary.failureText);
  }
  std::cout << "firmware load: " << summary.blocks << " blocks, " << summary.written << " bytes written and compared\n";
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
    if (summary.firstDifference) {
      text += " (" + Hex8(*summary.firstDifference) + ")";
    }
    throw CliFailure(text);
  }
  std::cout << "firmware verify: " << summary.blocks << " blocks, " << summary.compared << " bytes match\n";
  return kExitOk;
}

struct FlashReadArguments {
  std::string address;
  std::string length;
  std::string outFile;
};

int ReadFlash(CliContext& context, const FlashReadArguments& arguments) {
  const auto address = static_cast<std::uint32_t>(cli::ParseNumber(arguments.address, "ADDR", 0xFFFFFFFF));
  const auto length = static_cast<std::size_t>(cli::ParseNumber(arguments.length, "LEN", kMaxFlashRead));
  if (length == 0) {
    throw CliUsageError("LEN: at least one byte");
  }
  if (std::uint64_t{address} + length > 0x100000000ull) {
    throw CliUsageError("ADDR + LEN: beyond the 32-bit address space");
  }
  std::vector<std::uint8_t> bytes(length);
  std::size_t chunks = 0;
  vendor::ReadFlashWithProgress(context.Scanner(), address, bytes, [&chunks](const std::string& text) {
    if (chunks++ % (kReadReportEvery / vendor::kFlashChunkSize) == 0) {
      ToStderr(text);
    } else {
      cli::LogProgress(text);
    }
  });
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
  scanner.ProgressQueue().Clear();
  WorkerJob job(scanner.ProgressQueue());
  job.Start([&scanner, &file] { WriteAdjustDataToScanner(scanner, file); });
  std::size_t chunkTexts = 0;
  DrainJob(job, [&chunkTexts](const CMessage& message) {
    if (message.GetKind() != kMessageString) {
      return;
    }
    const std::string& text = static_cast<const CMessageString&>(message).GetText();
    // ShowStatus has logged every text already.
    const bool chunk = text.find("addres 0x") != std::string::npos;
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
  auto load = std::make_shared<LoadArguments>();
  auto* loadCommand = commands.Add(
      "load",
      "Write every flash block the S-record file touches (erase, write, read back and compare), as the Firm Load "
      "window does; exit code 0 only when every block was written and compared",
      [&context, load] { return LoadFirmware(context, *load); }, firmware);
  loadCommand->add_option("FILE", load->file, "Motorola S-record file (.mot)")->required();
  loadCommand->add_flag("--auto-reset", load->autoReset,
                        "After a successful load, restart the scanner's program and open it again");

  auto verifyFile = std::make_shared<std::string>();
  auto* verifyCommand = commands.Add(
      "verify", "Compare the flash blocks the S-record file touches with the file (0xFF where it has no data)",
      [&context, verifyFile] { return VerifyFirmware(context, *verifyFile); }, firmware);
  verifyCommand->add_option("FILE", *verifyFile, "Motorola S-record file (.mot)")->required();

  CLI::App* flash = commands.AddGroup("flash", "Read the scanner's flash");
  auto read = std::make_shared<FlashReadArguments>();
  auto* readCommand = commands.Add(
      "read", "Read flash in 1024-byte commands (hex dump, or a binary file)",
      [&context, read] { return ReadFlash(context, *read); }, flash);
  readCommand->add_option("ADDR", read->address, "Address (decimal, or hexadecimal with 0x)")->required();
  readCommand->add_option("LEN", read->length, "Number of bytes")->required();
  readCommand->add_option("--out", read->outFile, "Write the bytes to this file instead of dumping them")
      ->type_name("FILE");

  CLI::App* adjust = commands.AddGroup("adjust-data", "The adjust data area of the flash (0x10080000, 512 KB)");
  auto adjustFile = std::make_shared<std::string>();
  auto* writeCommand = commands.Add(
      "write", "Write an adjust data file (Dokotai.dat) into the flash and compare it block by block",
      [&context, adjustFile] { return WriteAdjustData(context, *adjustFile); }, adjust);
  writeCommand->add_option("FILE", *adjustFile, "The adjust data file (at most its first 512 KB are written)")
      ->required();
}

const CommandGroup kFirmwareCommands(40, RegisterFirmwareCommands);

}  // namespace
