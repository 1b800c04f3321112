// The diagnostics windows' operations on the command line: the memory dump
// listing, saving a memory range to a file, the motors and switches by hand,
// and the imprinter.
#include <iostream>
#include <memory>
#include <string>

#include "base/CMessageLong.h"
#include "base/CMsgBuffer.h"
#include "base/Localisation.h"
#include "base/WorkerJob.h"
#include "cli/CliContext.h"
#include "cli/CliErrors.h"
#include "cli/CliFormat.h"
#include "cli/CommandSet.h"
#include "link/VendorCommands.h"
#include "platform/Clock.h"
#include "scanner/HexText.h"
#include "scanner/MemoryListing.h"
#include "scanner/MemoryRangeSave.h"

namespace {

// The largest --size that ParseNumber accepts for dump.
constexpr std::uint64_t kMaxTransfer = 0xFFFFFF;
// The Mecha window's feed motor start and jog bar.
constexpr std::uint16_t kMainMotorSpeed = 200;
// Jog speeds outside kJogMinimum..kJogMaximum are rejected; the upper end is enforced by
// ParseNumber's limit.
constexpr int kJogMinimum = 400;
constexpr int kJogMaximum = 2000;
constexpr int kJogRestartMs = 300;
constexpr std::uint8_t kDischargeCommand = 15;

std::uint32_t ParseAddress(const std::string& text, const char* what) {
  // Accepts the full 32-bit range; `what` names the argument in any parse error.
  return static_cast<std::uint32_t>(cli::ParseNumber(text, what, 0xFFFFFFFF));
}

struct DumpArguments {
  std::string address;
  std::string size = "256";
};

// A zero size is rejected before anything is read. The whole range is read in one ReadMemory call
// into a buffer of that size.
int Dump(CliContext& context, const DumpArguments& arguments) {
  const std::uint32_t address = ParseAddress(arguments.address, "ADDR");
  const auto size = static_cast<std::size_t>(cli::ParseNumber(arguments.size, "--size", kMaxTransfer));
  if (size == 0) {
    throw CliUsageError("--size: at least one byte");
  }
  CMsgBuffer bytes(size);
  context.Scanner().ReadMemory(address, bytes);
  std::string listing = BuildMemoryListing(bytes.Bytes());
  std::string::size_type at = 0;
  // Each "\r\n" becomes "\n" by erasing the '\r'; the search resumes past the '\n'. Example:
  // "a\r\nb" gives "a\nb", and the next search starts at 2.
  while ((at = listing.find("\r\n", at)) != std::string::npos) {
    listing.erase(at, 1);
    ++at;
  }
  std::cout << listing;
  // Adds a final newline when the listing lacks one, including an empty listing.
  if (listing.empty() || listing.back() != '\n') {
    std::cout << '\n';
  }
  return kExitOk;
}

struct SaveArguments {
  std::string start;
  std::string end;
  std::string outFile;
};

int SaveMemory(CliContext& context, const SaveArguments& arguments) {
  // An empty range writes no file and still exits OK.
  const MemoryRange range =
      MemoryRange::Ordered(ParseAddress(arguments.start, "START"), ParseAddress(arguments.end, "END"));
  if (range.ByteCount() == 0) {
    std::cout << "save-memory: the range is empty, no file written\n";
    return kExitOk;
  }
  CScannerLumo& scanner = context.Scanner();
  // StartMemorySave queues the work and DrainJob runs until it ends, passing each message to the
  // callback.
  WorkerJob job;
  StartMemorySave(job, scanner, range, arguments.outFile);
  try {
    DrainJob(job, [](const CMessage& message) {
      if (message.GetKind() == kMessageLong) {
        const auto& progress = static_cast<const CMessageLong&>(message);
        // Only progress values that are multiples of 10 are printed, so 0%, 10% … 100% appear, not
        // every step.
        if (progress.GetId() == kMemorySaveProgress && progress.GetValue() % 10 == 0) {
          std::cerr << "save-memory: " << progress.GetValue() << "%\n";
        }
      }
    });
  } catch (const MemorySaveFileError& error) {
    // File errors become a CliFailure; any other exception passes through unchanged.
    throw CliFailure(error.what());
  }
  std::cout << "save-memory: " << range.ByteCount() << " bytes from 0x" << hextext::FormatHex(range.start, 8) << " to "
            << arguments.outFile << '\n';
  return kExitOk;
}

struct MechaArguments {
  std::string action;
};

// Anything but "on" means off; CLI11 limits STATE to "on" or "off".
bool OnOff(const std::string& word) {
  return word == "on";
}

// Any action other than "start" (CLI11 allows only "stop") sends speed 0 with the last flag false.
int MainMotor(CliContext& context, const MechaArguments& arguments) {
  CScannerLumo& scanner = context.Scanner();
  if (arguments.action == "start") {
    scanner.DriveMainMotor(kMainMotorSpeed, false, true);
  } else {
    scanner.DriveMainMotor(0, false, false);
  }
  std::cout << "mecha: main motor " << (arguments.action == "start" ? "started" : "stopped") << '\n';
  return kExitOk;
}

// Like letting go of the window's jog bar: stop, 300 ms, start at the speed.
int Jog(CliContext& context, const MechaArguments& arguments) {
  CScannerLumo& scanner = context.Scanner();
  if (arguments.action == "stop") {
    scanner.MovePickMotor(false, 0, 0, false);
    std::cout << "mecha: jog stopped\n";
    return kExitOk;
  }
  const auto speed = cli::ParseNumber(arguments.action, "SPEED", kJogMaximum);
  if (speed < kJogMinimum) {
    throw CliUsageError("SPEED: " + std::to_string(kJogMinimum) + " to " + std::to_string(kJogMaximum));
  }
  // The motor is always stopped and left for kJogRestartMs before restarting, even when it was not
  // running.
  scanner.MovePickMotor(false, 0, 0, false);
  platform::Clock::Sleep(platform::Clock::Milliseconds{kJogRestartMs});
  scanner.MovePickMotor(true, static_cast<std::uint16_t>(speed), 0, false);
  std::cout << "mecha: jog running at speed " << speed << '\n';
  return kExitOk;
}

// After SetSwitches, vendor::RememberedSwitches reports the byte that was sent, and each bit is
// shown as on or off. Example: a byte with only the clutch bit set prints the clutch on and the
// others off.
int Switch(CliContext& context, const MechaArguments& arguments, std::uint8_t bit) {
  context.Scanner().SetSwitches(bit, OnOff(arguments.action));
  const std::uint8_t sent = vendor::RememberedSwitches();
  const auto state = [sent](std::uint8_t b) { return (sent & b) != 0 ? "on" : "off"; };
  std::cout << "mecha: switches " << hextext::FormatHex(sent, 2) << "h (clutch " << state(vendor::kSwitchClutch)
            << ", shutter " << state(vendor::kSwitchShutter) << ", flapper " << state(vendor::kSwitchFlapper) << ")\n";
  return kExitOk;
}

void RegisterMecha(CommandSet& commands) {
  CliContext& context = commands.Context();
  CLI::App* mecha = commands.AddGroup("mecha", "Drive the motors and switches by hand (the Mecha window)");

  auto main = std::make_shared<MechaArguments>();
  commands
      .Add(
          "main", "Start (speed 200, forward, colour) or stop the feed motor",
          [&context, main] { return MainMotor(context, *main); }, mecha)
      ->add_option("ACTION", main->action, "start or stop")
      ->required()
      ->check(CLI::IsMember({"start", "stop"}));

  auto jog = std::make_shared<MechaArguments>();
  commands
      .Add(
          "jog", "Jog the separation motor at SPEED (400..2000, larger is slower), or stop it",
          [&context, jog] { return Jog(context, *jog); }, mecha)
      ->add_option("SPEED", jog->action, "400..2000, or stop")
      ->required();

  // One table row per switch command, pairing the command name with its vendor bit.
  struct SwitchName {
    const char* name;
    std::uint8_t bit;
  };
  for (const SwitchName& part :
       {SwitchName{"flapper", vendor::kSwitchFlapper}, SwitchName{"shutter", vendor::kSwitchShutter},
        SwitchName{"clutch", vendor::kSwitchClutch}}) {
    auto arguments = std::make_shared<MechaArguments>();
    // The bit is copied so the callback does not refer to the loop's table element, which is gone
    // once the loop ends.
    const std::uint8_t bit = part.bit;
    commands
        .Add(
            part.name,
            std::string("Switch the ") + part.name +
                " on or off (each call starts from all switches off; the byte sent is shown)",
            [&context, arguments, bit] { return Switch(context, *arguments, bit); }, mecha)
        ->add_option("STATE", arguments->action, "on or off")
        ->required()
        ->check(CLI::IsMember({"on", "off"}));
  }
}

void RegisterImprinter(CommandSet& commands) {
  CliContext& context = commands.Context();
  CLI::App* imprinter = commands.AddGroup("imprinter", "The imprinter option (the Check Imprinter window)");
  commands.Add(
      "status", "Whether the head is detected and the 16 V supply is on",
      [&context] {
        // The head and supply texts go through LocText, so they follow the chosen language.
        const vendor::ImprinterStatus status = context.Scanner().ReadImprinterStatus();
        std::cout << "head: " << LocText(status.headDetected ? "Detected" : "Not Detected") << '\n';
        std::cout << "16V: " << LocText(status.supplyOn ? "ON" : "OFF") << '\n';
        return kExitOk;
      },
      imprinter);
  commands.Add(
      "discharge", "Discharge the head (imprinter command 15)",
      [&context] {
        context.Scanner().ImprinterCommand(kDischargeCommand);
        std::cout << "imprinter: discharge sent\n";
        return kExitOk;
      },
      imprinter);
  commands.Add(
      "cartridge", "Set the imprinter flag and move the cartridge",
      [&context] {
        context.Scanner().CartridgeCommand();
        std::cout << "imprinter: cartridge command sent\n";
        return kExitOk;
      },
      imprinter);
}

// Registers dump and save-memory, then the mecha and imprinter groups.
void RegisterDiagnosticsCommands(CommandSet& commands) {
  CliContext& context = commands.Context();

  auto dump = std::make_shared<DumpArguments>();
  auto* dumpCommand = commands.Add("dump", "Show scanner memory as the Memory Dump window lists it",
                                   [&context, dump] { return Dump(context, *dump); });
  dumpCommand->add_option("ADDR", dump->address, "Address (decimal, or hexadecimal with 0x)")->required();
  dumpCommand->add_option("--size", dump->size, "Number of bytes (default 256)")->type_name("N");

  auto save = std::make_shared<SaveArguments>();
  auto* saveCommand = commands.Add("save-memory", "Save scanner memory from START up to (not including) END to a file",
                                   [&context, save] { return SaveMemory(context, *save); });
  saveCommand->add_option("START", save->start, "First address (decimal, or hexadecimal with 0x)")->required();
  saveCommand->add_option("END", save->end, "End address, not saved")->required();
  // As the help text says, the file is written only when every byte was read.
  saveCommand->add_option("--out", save->outFile, "The file; it appears only when every byte was read")
      ->type_name("FILE")
      ->required();

  RegisterMecha(commands);
  RegisterImprinter(commands);
}

// A static object, so these commands register during static initialisation.
const CommandGroup kDiagnosticsCommands(25, RegisterDiagnosticsCommands);

}  // namespace
