// Commands that read and write the scanner's stored service values.
#include <iostream>
#include <memory>
#include <optional>
#include <string>

#include "cli/CliContext.h"
#include "cli/CliErrors.h"
#include "cli/CliFormat.h"
#include "cli/CommandSet.h"
#include "link/VendorCommands.h"

namespace {

// Positions of the second service data page.
constexpr std::size_t kSleepSetting = 12;
// Both offsets index the bytes of the page returned by ReadServiceData2; ServiceData prints the
// value at this one with a micrometre unit.
constexpr std::size_t kMaxDocumentLength = 16;
// The number of module entries asked for at most.
constexpr std::uint16_t kMaxModules = 64;

// Page 2 reads the second service data page, and any other number reads the first. The --page
// check keeps the value to 1 or 2. The whole page is hex-dumped before the few decoded fields are
// printed.
int ServiceData(CliContext& context, int page) {
  CScannerLumo& scanner = context.Scanner();
  const CServiceData data = page == 2 ? scanner.ReadServiceData2() : scanner.ReadServiceData();
  cli::HexDump(std::cout, data.Bytes(), 0);
  if (page == 2) {
    std::cout << "sleep-setting: " << data.GetU32(kSleepSetting) << '\n';
    std::cout << "max-document-length: " << data.GetU32(kMaxDocumentLength) << " um\n";
  } else {
    std::cout << "serial-number: " << data.GetText(CScanner::kSerialNumberOffset, CScanner::kSerialNumberField) << '\n';
  }
  return kExitOk;
}

// With no value the serial number is only shown. A longer value gets a warning but is still passed
// whole to SetSerialNumber. The number printed is read back from the scanner, not echoed from the
// input.
int Serial(CliContext& context, const std::optional<std::string>& newSerial) {
  CScannerLumo& scanner = context.Scanner();
  if (newSerial) {
    if (newSerial->size() > CScanner::kSerialNumberMaxLength) {
      std::cerr << "serial: only the first " << CScanner::kSerialNumberMaxLength << " characters are kept\n";
    }
    scanner.SetSerialNumber(*newSerial);
  }
  std::cout << "serial-number: " << scanner.GetSerialNumber() << '\n';
  return kExitOk;
}

int ModuleVersions(CliContext& context) {
  CScannerLumo& scanner = context.Scanner();
  // Declared outside the loop so that afterwards it holds how many entries were listed, at most
  // kMaxModules.
  std::uint16_t index = 0;
  for (; index < kMaxModules; ++index) {
    std::string name;
    std::string version;
    // The list ends at the first empty entry or refused index; a scanner
    // that refuses the very first one has not answered at all.
    const bool listed = index == 0 ? vendor::ReadModuleVersion(scanner, index, name, version)
                                   : scanner.GetModuleVersion(index, name, version);
    if (!listed) {
      break;
    }
    std::cout << "module " << index << ": " << name << '\t' << version << '\n';
  }
  // Only true when the very first entry was refused.
  if (index == 0) {
    std::cout << "no module versions\n";
  }
  return kExitOk;
}

void RegisterServiceCommands(CommandSet& commands) {
  CliContext& context = commands.Context();

  // Held in a shared pointer so the int that --page writes into outlives this function and is the
  // same one the lambda reads when the command runs. It stays 1 when --page is not given.
  auto page = std::make_shared<int>(1);
  auto* serviceData = commands.Add("service-data",
                                   "Dump a service data page (1: counters and serial number, "
                                   "2: sleep setting and maximum document length)",
                                   [&context, page] { return ServiceData(context, *page); });
  serviceData->add_option("--page", *page, "Page 1 (default) or 2")->check(CLI::Range(1, 2));

  auto newSerial = std::make_shared<std::string>();
  // The callback needs the --set option, which exists only after Add returns, so it reaches it
  // through this shared slot, filled below. Counting the option rather than testing the string
  // means an explicit empty --set still sets the serial number.
  auto setOption = std::make_shared<CLI::Option*>(nullptr);
  auto* serial = commands.Add("serial", "Show the serial number, or set it (at most 15 characters are kept)",
                              [&context, newSerial, setOption] {
                                std::optional<std::string> value;
                                if ((*setOption)->count() > 0) {
                                  value = *newSerial;
                                }
                                return Serial(context, value);
                              });
  *setOption = serial->add_option("--set", *newSerial, "The new serial number")->type_name("TEXT");

  commands.Add("module-versions", "List the scanner's module names and versions",
               [&context] { return ModuleVersions(context); });
}

// A namespace-scope object, so its constructor runs during static initialisation, before main,
// with RegisterServiceCommands passed to it.
const CommandGroup kServiceCommands(30, RegisterServiceCommands);

}  // namespace
