// The virtual scanner's control surface: paper, cover, keys, faults, cable.
// Everything here changes the situation around the virtual scanner; with a
// state file it lasts until it is changed again, so a person can set up any
// situation by hand before running another command (or the desktop tool).
#include <iostream>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "cli/CliContext.h"
#include "cli/CliErrors.h"
#include "cli/CliFormat.h"
#include "cli/CommandSet.h"
#include "sim/ImagingFaultNames.h"
#include "sim/Model.h"

namespace {

// Built once on the first call as a function-local static. The keys are the same four names that
// the --media checks accept, so the .at lookups in the actions cannot miss.
const std::map<std::string, sim::Media>& MediaNames() {
  static const std::map<std::string, sim::Media> names = {
      {"plain", sim::Media::PlainPaper},
      {"white", sim::Media::WhiteCalibration},
      {"shading", sim::Media::ShadingSheet},
      {"chart", sim::Media::RegistrationChart},
  };
  return names;
}

// Being a std::map, it is walked in key order (down, start, stop, up). That order sets the order
// of names in KeyList.
const std::map<std::string, sim::PanelKey>& KeyNames() {
  static const std::map<std::string, sim::PanelKey> names = {
      {"start", sim::PanelKey::Start},
      {"stop", sim::PanelKey::Stop},
      {"up", sim::PanelKey::Up},
      {"down", sim::PanelKey::Down},
  };
  return names;
}

// A key by name or by its status bit (28..31).
sim::PanelKey ParseKey(const std::string& text) {
  // A name is tried first, so "start" never reaches the number parser.
  if (const auto found = KeyNames().find(text); found != KeyNames().end()) {
    return found->second;
  }
  // Numbers above 31 are refused by ParseNumber. A number in range is accepted only if it equals
  // one of the keys' enum values. For example, 5 matches no key and falls through to the usage
  // error.
  const auto bit = cli::ParseNumber(text, "KEY", 31);
  for (const auto& [name, key] : KeyNames()) {
    if (static_cast<std::uint64_t>(key) == bit) {
      return key;
    }
  }
  throw CliUsageError("KEY: start, stop, up, down or a key bit 28..31: " + text);
}

// Each key's enum value is used as its bit position in heldKeys. Matching names are joined with
// commas in map order. With the start and up bits set the result is "start,up", and with none set
// it is "none".
std::string KeyList(std::uint32_t heldKeys) {
  std::string list;
  for (const auto& [name, key] : KeyNames()) {
    if ((heldKeys & (std::uint32_t{1} << static_cast<unsigned>(key))) != 0) {
      list += (list.empty() ? "" : ",") + name;
    }
  }
  return list.empty() ? "none" : list;
}

// A hexadecimal byte or word, with or without 0x.
std::uint32_t ParseHex(const std::string& text, const char* what, std::uint32_t maximum) {
  // Only text longer than two characters can count as prefixed. Everything else is read as
  // hexadecimal by prepending 0x, so "52" becomes 0x52 (82) and "10" becomes 16, not ten.
  const bool prefixed = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
  return static_cast<std::uint32_t>(cli::ParseNumber(prefixed ? text : "0x" + text, what, maximum));
}

sim::CommandMatch ParseMatch(const std::string& text) {
  // An empty result from Parse becomes a usage error that shows the accepted forms and the text
  // given.
  const auto match = sim::CommandMatch::Parse(text);
  if (!match) {
    throw CliUsageError("--match: \"any\", an operation code (28) or code and sub-code (FF:52): " + text);
  }
  return *match;
}

const char* YesNo(bool value) {
  return value ? "yes" : "no";
}

// Every line comes from one GetStatus snapshot, printed as "name: value" lines. The word buffer is
// reused for each hexadecimal field.
int Status(sim::VirtualScanner& device) {
  const auto status = device.GetStatus();
  auto& out = std::cout;
  out << "model: " << sim::ProductName(status.model) << '\n';
  out << "program: " << (status.program == sim::Program::Boot ? "boot" : "main") << '\n';
  out << "revision: " << status.revision << '\n';
  out << "online: " << YesNo(status.online) << '\n';
  out << "restarting: " << YesNo(status.restarting) << '\n';
  out << "unplugged: " << YesNo(status.unplugged) << '\n';
  out << "sheets-in-feeder: " << status.sheetsInFeeder << '\n';
  out << "sheet-in-path: " << YesNo(status.sheetInPath) << '\n';
  out << "cover-open: " << YesNo(status.coverOpen) << '\n';
  out << "imprinter-installed: " << YesNo(status.imprinterInstalled) << '\n';
  out << "imprinter-cover-open: " << YesNo(status.imprinterCoverOpen) << '\n';
  out << "imprinter-supply-on: " << YesNo(status.imprinterSupplyOn) << '\n';
  out << "jam-armed: " << YesNo(status.jamArmed) << '\n';
  out << "jammed: " << YesNo(status.jammed) << '\n';
  out << "held-keys: " << KeyList(status.heldKeys) << '\n';
  // A running motor reads, for example, "running speed 3 reverse colour"; a stopped one reads just
  // "stopped".
  const auto motor = [](const sim::MotorState& m) {
    return m.running ? "running speed " + std::to_string(m.speed) + (m.reverse ? " reverse" : " forward") +
                           (m.colour ? " colour" : " gray")
                     : std::string("stopped");
  };
  out << "feed-motor: " << motor(status.mechanics.mainMotor) << '\n';
  out << "separation-motor: " << motor(status.mechanics.pickMotor) << '\n';
  // Widened to int so that a character-sized value prints as a number rather than as a character.
  out << "panel-digit: " << int{status.mechanics.panelDigit} << '\n';
  out << "panel-blinking: " << YesNo(status.mechanics.powerLedBlinking) << '\n';
  char word[16];
  std::snprintf(word, sizeof word, "%08X", static_cast<unsigned>(status.sensorStatus));
  out << "sensor-status: 0x" << word << '\n';
  const auto& mechanics = status.mechanics;
  // This is the same main motor as feed-motor, shown in a short running/speed form next to the
  // separation jog.
  out << "main-motor: " << (mechanics.mainMotor.running ? "running" : "stopped")
      << " speed=" << mechanics.mainMotor.speed << '\n';
  out << "jog: " << (mechanics.pickJogRunning ? "running" : "stopped") << " speed=" << mechanics.pickJogSpeed << '\n';
  std::snprintf(word, sizeof word, "%02X", static_cast<unsigned>(mechanics.switches));
  // Bits 0x01, 0x02 and 0x04 are clutch, shutter and flapper. For example, 0x05 prints clutch=yes
  // shutter=no flapper=yes.
  out << "switches: 0x" << word << " clutch=" << YesNo((mechanics.switches & 0x01) != 0)
      << " shutter=" << YesNo((mechanics.switches & 0x02) != 0)
      << " flapper=" << YesNo((mechanics.switches & 0x04) != 0) << '\n';
  out << "serial-number: " << status.service.SerialNumber() << '\n';
  out << "faults: " << status.faults.size() << '\n';
  // One line per injected fault. A short read shows the bytes it keeps. Any other fault shows
  // sense as key/ASC/ASCQ, such as 3/11/00, and adds the diagnostic code only when it is non-zero.
  // "after" appears only while passes remain before the fault strikes.
  for (const auto& fault : status.faults) {
    out << "fault: match=" << fault.match.ToString();
    if (fault.kind == sim::Fault::Kind::ShortRead) {
      out << " short-read=" << fault.keepBytes;
    } else {
      std::snprintf(word, sizeof word, "%X/%02X/%02X", fault.sense.key, fault.sense.asc, fault.sense.ascq);
      out << " sense=" << word;
      if (fault.diagnosticCode != 0) {
        std::snprintf(word, sizeof word, "%04X", static_cast<unsigned>(fault.diagnosticCode));
        out << " diagnostic=" << word;
      }
    }
    out << " remaining=" << fault.remaining;
    if (fault.passBefore > 0) {
      out << " after=" << fault.passBefore;
    }
    out << '\n';
  }
  // The sensors' faults are listed apart from the command faults, as a count followed by one
  // described line each.
  const auto imaging = sim::DescribeImagingFaults(status.imagingFaults);
  out << "imaging-faults: " << imaging.size() << '\n';
  for (const auto& line : imaging) {
    out << "imaging-fault: " << line << '\n';
  }
  return kExitOk;
}

// Adds a command that runs `action` on the virtual scanner and prints its
// name when done.
CLI::App* AddAction(CommandSet& commands, CLI::App* sim, const std::string& name, const std::string& description,
                    std::function<void(sim::VirtualScanner&)> action) {
  // The context is captured by reference and must outlive the command set; name and action are
  // copied into the callback. An exception from the action skips the "sim:" line, so that line
  // means the change was made. The returned App is for adding options.
  CliContext& context = commands.Context();
  return commands.Add(
      name, description,
      [&context, name, action] {
        action(context.VirtualDevice());
        std::cout << "sim: " << name << '\n';
        return kExitOk;
      },
      sim);
}

// The sensors' faults: states of the scanner rather than coming commands,
// so they have no --match, --count or --after; they last until repaired
// (--repair or `sim fault clear`).
void AddImagingFaultCommands(CommandSet& commands, CLI::App* fault) {
  // One subcommand per imaging fault kind, each with its own Arguments object. Options parsed for
  // one kind therefore never land in another's.
  for (const auto& kind : sim::ImagingFaultKinds()) {
    struct Arguments {
      std::vector<std::string> words;
      bool repair = false;
    };
    auto arguments = std::make_shared<Arguments>();
    const std::string name = kind.name;
    // The faults are copied, changed and written back only after ChangeImagingFaults returns. A
    // refused change throws before SetImagingFaults and leaves the device as it was. Its
    // invalid_argument is turned into a usage error prefixed with the kind's name.
    auto* command = AddAction(commands, fault, name, kind.description, [arguments, name](sim::VirtualScanner& device) {
      sim::Faults faults = device.ImagingFaults();
      try {
        sim::ChangeImagingFaults(faults, name, arguments->words, arguments->repair);
      } catch (const std::invalid_argument& error) {
        throw CliUsageError(name + ": " + error.what());
      }
      device.SetImagingFaults(faults);
    });
    // Kinds whose argument text is empty take no positional ARGS.
    if (*kind.arguments != '\0') {
      command->add_option("ARGS", arguments->words, kind.arguments)->type_name(kind.arguments);
    }
    command->add_flag("--repair", arguments->repair, "Remove the fault instead");
  }
}

// The numbers stay text until an action runs, because KEY, ASC, ASCQ and CODE are parsed as
// hexadecimal there. match "any", count 1 and after 0 make a fault that hits the next command
// once.
struct FaultArguments {
  std::string key;
  std::string asc;
  std::string ascq;
  std::string code;
  std::string bytes;
  std::string match = "any";
  int count = 1;
  int after = 0;
  bool noIli = false;
};

void AddFaultCommands(CommandSet& commands, CLI::App* sim) {
  CLI::App* fault = commands.AddGroup("fault", "Make coming commands fail", sim);
  // One object backs the options of the sense, hardware and short-read subcommands alike.
  auto arguments = std::make_shared<FaultArguments>();
  // The same --match, --count and --after options are added to each of the three subcommands.
  // --after is range-checked; --count is not.
  const auto addCommon = [arguments](CLI::App* command) {
    command->add_option("--match", arguments->match, "Commands hit: any, an operation code (28) or FF:52")
        ->type_name("CODE");
    command->add_option("--count", arguments->count, "How many matching commands fail; -1: every one");
    command->add_option("--after", arguments->after, "Let N matching commands pass before the fault strikes")
        ->type_name("N")
        ->check(CLI::Range(0, 1000000));
  };

  auto* sense = AddAction(commands, fault, "sense", "Fail with sense key, ASC and ASCQ (hexadecimal)",
                          [arguments](sim::VirtualScanner& device) {
                            sim::Fault injected;
                            injected.match = ParseMatch(arguments->match);
                            // Each part is hexadecimal with or without 0x. For example, "3 11 0"
                            // gives key 0x3, ASC 0x11 and ASCQ 0x00. The key is limited to 0x0F
                            // and the others to 0xFF.
                            injected.sense = {static_cast<std::uint8_t>(ParseHex(arguments->key, "KEY", 0x0F)),
                                              static_cast<std::uint8_t>(ParseHex(arguments->asc, "ASC", 0xFF)),
                                              static_cast<std::uint8_t>(ParseHex(arguments->ascq, "ASCQ", 0xFF))};
                            injected.remaining = arguments->count;
                            injected.passBefore = arguments->after;
                            device.InjectFault(injected);
                          });
  sense->add_option("KEY", arguments->key, "Sense key")->required();
  sense->add_option("ASC", arguments->asc, "Additional sense code")->required();
  sense->add_option("ASCQ", arguments->ascq, "Additional sense code qualifier")->required();
  addCommon(sense);

  auto* hardware = AddAction(commands, fault, "hardware",
                             "Fail with a hardware error whose diagnostic code (hexadecimal, e.g. E30 for the "
                             "pickup motor) the scanner reports afterwards",
                             [arguments](sim::VirtualScanner& device) {
                               sim::Fault injected;
                               injected.match = ParseMatch(arguments->match);
                               // The sense is fixed here; only the diagnostic code varies. For
                               // example, "E30" is read as 0xE30 (3632).
                               injected.sense = sim::sense::kHardwareError;
                               injected.diagnosticCode = ParseHex(arguments->code, "CODE", 0xFFFFFFFF);
                               injected.remaining = arguments->count;
                               injected.passBefore = arguments->after;
                               device.InjectFault(injected);
                             });
  hardware->add_option("CODE", arguments->code, "Diagnostic code")->required();
  addCommon(hardware);

  auto* shortRead = AddAction(commands, fault, "short-read", "Let a data-in command move only BYTES bytes",
                              [arguments](sim::VirtualScanner& device) {
                                sim::Fault injected;
                                injected.kind = sim::Fault::Kind::ShortRead;
                                injected.match = ParseMatch(arguments->match);
                                // BYTES goes through ParseNumber rather than ParseHex, so it is
                                // decimal unless written with 0x, and is limited to 0xFFFFFF.
                                injected.keepBytes = cli::ParseNumber(arguments->bytes, "BYTES", 0xFFFFFF);
                                // The incorrect-length report is on unless --no-ili is given.
                                injected.reportIncorrectLength = !arguments->noIli;
                                injected.remaining = arguments->count;
                                injected.passBefore = arguments->after;
                                device.InjectFault(injected);
                              });
  shortRead->add_option("BYTES", arguments->bytes, "Bytes moved")->required();
  shortRead->add_flag("--no-ili", arguments->noIli, "End without the incorrect-length report");
  addCommon(shortRead);

  AddAction(commands, fault, "jam", "Jam the next sheet at the feed sensor",
            [](sim::VirtualScanner& device) { device.InjectJam(); });
  AddAction(commands, fault, "clear", "Remove every fault, the sensors' faults included",
            [](sim::VirtualScanner& device) { device.ClearFaults(); });
  AddImagingFaultCommands(commands, fault);
}

void RegisterSimCommands(CommandSet& commands) {
  CliContext& context = commands.Context();
  CLI::App* sim = commands.AddGroup("sim", "Control the virtual scanner (needs --virtual)");

  commands.Add(
      "status", "Show the virtual scanner's situation", [&context] { return Status(context.VirtualDevice()); }, sim);

  struct PaperArguments {
    int sheets = 1;
    std::string media = "plain";
  };
  // Shared by paper-in and double-feed, so both read the same --media value. SHEETS applies only
  // to paper-in.
  auto paper = std::make_shared<PaperArguments>();
  auto* paperIn = AddAction(
      commands, sim, "paper-in", "Put sheets into the feeder",
      [paper](sim::VirtualScanner& device) { device.LoadPaper(paper->sheets, MediaNames().at(paper->media)); });
  paperIn->add_option("SHEETS", paper->sheets, "Number of sheets (default 1)")->check(CLI::Range(1, 10000));
  paperIn->add_option("--media", paper->media, "plain, white, shading or chart")
      ->check(CLI::IsMember({"plain", "white", "shading", "chart"}));
  auto* doubleFeed =
      AddAction(commands, sim, "double-feed", "Put two sheets stuck together into the feeder",
                [paper](sim::VirtualScanner& device) { device.LoadDoubleFeed(MediaNames().at(paper->media)); });
  doubleFeed->add_option("--media", paper->media, "plain, white, shading or chart")
      ->check(CLI::IsMember({"plain", "white", "shading", "chart"}));
  // False unless --double is given, in which case the laid sheet is a double feed of plain paper.
  auto doubled = std::make_shared<bool>(false);
  AddAction(commands, sim, "sheet-in-path",
            "Lay a sheet by hand across the scan line (feed, ultrasonic and exit sensors on until fed on or taken out)",
            [doubled](sim::VirtualScanner& device) { device.PlaceSheetInPath(sim::Media::PlainPaper, *doubled); })
      ->add_flag("--double", *doubled, "Two sheets stuck together (a double feed)");
  AddAction(commands, sim, "paper-out", "Empty the feeder and the paper path (clears a jam)",
            [](sim::VirtualScanner& device) { device.RemovePaper(); });

  AddAction(commands, sim, "cover-open", "Open the cover", [](sim::VirtualScanner& d) { d.SetCoverOpen(true); });
  AddAction(commands, sim, "cover-close", "Close the cover (clears a jammed sheet)",
            [](sim::VirtualScanner& d) { d.SetCoverOpen(false); });
  AddAction(commands, sim, "imprinter-cover-open", "Open the imprinter cover",
            [](sim::VirtualScanner& d) { d.SetImprinterCoverOpen(true); });
  AddAction(commands, sim, "imprinter-cover-close", "Close the imprinter cover",
            [](sim::VirtualScanner& d) { d.SetImprinterCoverOpen(false); });
  AddAction(commands, sim, "imprinter-install", "Fit the imprinter option",
            [](sim::VirtualScanner& d) { d.SetImprinterInstalled(true); });
  AddAction(commands, sim, "imprinter-remove", "Take the imprinter option off",
            [](sim::VirtualScanner& d) { d.SetImprinterInstalled(false); });
  AddAction(commands, sim, "imprinter-supply-on", "Switch the imprinter's 16 V supply on",
            [](sim::VirtualScanner& d) { d.SetImprinterSupplyOn(true); });
  AddAction(commands, sim, "imprinter-supply-off", "Switch the imprinter's 16 V supply off",
            [](sim::VirtualScanner& d) { d.SetImprinterSupplyOn(false); });
  AddAction(commands, sim, "white-plate-in", "Insert the white plate of the flatbed unit",
            [](sim::VirtualScanner& d) { d.SetWhitePlate(true); });
  AddAction(commands, sim, "white-plate-out", "Remove the white plate",
            [](sim::VirtualScanner& d) { d.SetWhitePlate(false); });

  struct KeyArguments {
    std::string key;
    bool release = false;
  };
  auto key = std::make_shared<KeyArguments>();
  auto* keyCommand =
      AddAction(commands, sim, "key", "Hold a panel key down (until --release)", [key](sim::VirtualScanner& device) {
        // The key is parsed when the command runs, so a bad name surfaces as a usage error from
        // the action.
        const sim::PanelKey panelKey = ParseKey(key->key);
        if (key->release) {
          device.ReleaseKey(panelKey);
        } else {
          device.HoldKey(panelKey);
        }
      });
  keyCommand->add_option("KEY", key->key, "start, stop, up, down, or the key's status bit 28..31")->required();
  keyCommand->add_flag("--release", key->release, "Let the key go");

  AddFaultCommands(commands, sim);

  struct FlashArguments {
    std::string address;
    std::string mask;
  };
  auto flash = std::make_shared<FlashArguments>();
  // ADDR goes through ParseNumber (decimal, or hexadecimal with 0x), while MASK goes through
  // ParseHex and is always hexadecimal. For example, "10" as a mask is 0x10.
  auto* bitError = AddAction(commands, sim, "flash-bit-error", "Make flash bits stick at 1 (MASK in hexadecimal)",
                             [flash](sim::VirtualScanner& device) {
                               device.AddFlashBitError(
                                   static_cast<std::uint32_t>(cli::ParseNumber(flash->address, "ADDR", 0xFFFFFFFF)),
                                   static_cast<std::uint8_t>(ParseHex(flash->mask, "MASK", 0xFF)));
                             });
  bitError->add_option("ADDR", flash->address, "Flash address (decimal, or hexadecimal with 0x)")->required();
  bitError->add_option("MASK", flash->mask, "Bits that stay 1")->required();
  AddAction(commands, sim, "flash-bit-clear", "Repair every stuck flash bit",
            [](sim::VirtualScanner& device) { device.ClearFlashBitErrors(); });

  AddAction(commands, sim, "unplug", "Pull the cable", [](sim::VirtualScanner& d) { d.Unplug(); });
  AddAction(commands, sim, "plug", "Plug the cable in again", [](sim::VirtualScanner& d) { d.Plug(); });
  AddAction(commands, sim, "power-cycle", "Switch the scanner off and on, and wait until it is back",
            [](sim::VirtualScanner& device) {
              device.PowerCycle();
              // If the device is not back online, the command fails with CliFailure and the "sim:
              // power-cycle" line is not printed.
              if (!device.WaitUntilOnline()) {
                throw CliFailure("the virtual scanner did not come back");
              }
            });
  AddAction(commands, sim, "factory-reset", "Restore the flash, service data and calibration as shipped",
            [](sim::VirtualScanner& device) { device.RestoreFactoryState(); });
}

// Constructed during static initialisation, before main, with RegisterSimCommands passed to it.
const CommandGroup kSimCommands(90, RegisterSimCommands);

}  // namespace
