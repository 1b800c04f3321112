/*
 * Turns a command line split into words into calls on a VirtualScanner and returns the text to
 * print. RunControlCommand dispatches on the first word. The fault command goes through
 * FaultCommand, which first strips the --after option and then dispatches on the fault kind. The
 * small parsers share one failure path, Fail, so every malformed word ends as a
 * ControlCommandError naming what was wrong. DescribeStatus formats a status snapshot and is the
 * reply to status.
 */
#include "sim/ControlCommand.h"

#include <cstdio>
#include <sstream>
#include <stdexcept>

#include "sim/ImagingFaultNames.h"

namespace sim {
namespace {

// Marked noreturn so the name parsers below can end with a call to it instead of a return.
[[noreturn]] void Fail(const std::string& why) {
  throw ControlCommandError(why);
}

// Reports the absent word by what it should have been: typing only fault gives missing fault kind.
const std::string& Word(const std::vector<std::string>& words, std::size_t index, const char* what) {
  if (index >= words.size()) {
    Fail(std::string("missing ") + what);
  }
  return words[index];
}

// Accepts the text only when all of it is one number in the given base. Failures inside stoull,
// trailing characters (12x leaves used at 2), a leading minus that stoull would wrap to a huge
// value, and anything above max all become bad what. Example: sense key 1F in base 16 parses to
// 31, which is above 0xF, so it fails.
std::uint64_t Number(const std::string& text, int base, std::uint64_t max, const char* what) {
  std::size_t used = 0;
  std::uint64_t value = 0;
  try {
    value = std::stoull(text, &used, base);
  } catch (const std::exception&) {
    used = 0;
  }
  if (text.empty() || used != text.size() || text[0] == '-' || value > max) {
    Fail(std::string("bad ") + what + ": " + text);
  }
  return value;
}

bool OpenClose(const std::string& word) {
  if (word == "open") {
    return true;
  }
  if (word == "close") {
    return false;
  }
  Fail("expected open or close, not " + word);
}

PanelKey KeyNamed(const std::string& name) {
  if (name == "start") {
    return PanelKey::Start;
  }
  if (name == "stop") {
    return PanelKey::Stop;
  }
  if (name == "up") {
    return PanelKey::Up;
  }
  if (name == "down") {
    return PanelKey::Down;
  }
  Fail("unknown key " + name + " (start, stop, up, down)");
}

Media MediaNamed(const std::string& name) {
  if (name == "plain") {
    return Media::PlainPaper;
  }
  if (name == "white") {
    return Media::WhiteCalibration;
  }
  if (name == "shading") {
    return Media::ShadingSheet;
  }
  if (name == "chart") {
    return Media::RegistrationChart;
  }
  Fail("unknown paper " + name + " (plain, white, shading, chart)");
}

CommandMatch MatchNamed(const std::string& text) {
  const auto match = CommandMatch::Parse(text);
  if (!match) {
    Fail("bad command " + text + " (any, 28, FF:52)");
  }
  return *match;
}

// "--after N" anywhere after the fault kind: N matching commands pass
// before the fault strikes. Returns the words without it.
std::vector<std::string> TakeAfter(const std::vector<std::string>& words, int& passBefore) {
  // Removes each --after together with the count that follows it. If the option appears twice the
  // later count wins, and --after as the last word fails as a missing count.
  std::vector<std::string> rest;
  for (std::size_t i = 0; i < words.size(); ++i) {
    if (words[i] == "--after") {
      passBefore = static_cast<int>(Number(Word(words, i + 1, "command count after --after"), 10, 1000000, "count"));
      ++i;
    } else {
      rest.push_back(words[i]);
    }
  }
  return rest;
}

// Empty when no commands pass first, so the reply ends at the command match.
std::string AfterText(int passBefore) {
  return passBefore > 0 ? " after " + std::to_string(passBefore) + " matching command(s)" : "";
}

// Positions below are counted after --after is removed, so in fault sense 2 3A 0 --after 3 28 the
// command is still read as 28.
std::string FaultCommand(VirtualScanner& scanner, const std::vector<std::string>& allWords) {
  int passBefore = 0;
  const std::vector<std::string> words = TakeAfter(allWords, passBefore);
  const std::string& kind = Word(words, 1, "fault kind");
  if (kind == "sense") {
    sim::Fault fault;
    fault.sense.key = static_cast<std::uint8_t>(Number(Word(words, 2, "sense key"), 16, 0xF, "sense key"));
    fault.sense.asc = static_cast<std::uint8_t>(Number(Word(words, 3, "ASC"), 16, 0xFF, "ASC"));
    fault.sense.ascq = static_cast<std::uint8_t>(Number(Word(words, 4, "ASCQ"), 16, 0xFF, "ASCQ"));
    // Without COMMAND the fault keeps a default CommandMatch, which has no opcode and so matches
    // any non-empty CDB. Without COUNT it keeps the struct's remaining of 1.
    if (words.size() > 5) {
      fault.match = MatchNamed(words[5]);
    }
    if (words.size() > 6) {
      fault.remaining = static_cast<int>(Number(words[6], 10, 1000000, "count"));
      if (fault.remaining == 0) {
        fault.remaining = -1;  // every matching command
      }
    }
    fault.passBefore = passBefore;
    scanner.InjectFault(fault);
    return "fault armed: sense " + words[2] + "/" + words[3] + "/" + words[4] + " on " + fault.match.ToString() +
           AfterText(passBefore);
  }
  if (kind == "hardware") {
    const auto code = static_cast<std::uint32_t>(Number(Word(words, 2, "diagnostic code"), 16, 0xFFFFFFFF, "code"));
    sim::Fault fault;
    // Hardware faults carry a fixed hardware-error sense plus the code typed in hexadecimal, up to
    // 32 bits.
    fault.match = words.size() > 3 ? MatchNamed(words[3]) : CommandMatch{};
    fault.sense = sense::kHardwareError;
    fault.diagnosticCode = code;
    fault.passBefore = passBefore;
    scanner.InjectFault(fault);
    return "fault armed: hardware error " + words[2] + " on " + fault.match.ToString() + AfterText(passBefore);
  }
  if (kind == "short-read") {
    const auto bytes = Number(Word(words, 2, "byte count"), 10, 0xFFFFFF, "byte count");
    sim::Fault fault;
    fault.kind = Fault::Kind::ShortRead;
    fault.match = words.size() > 3 ? MatchNamed(words[3]) : CommandMatch{};
    fault.keepBytes = bytes;
    // Only the word silent in the fifth position turns off the incorrect-length report; any other
    // word there is ignored.
    fault.reportIncorrectLength = !(words.size() > 4 && words[4] == "silent");
    fault.passBefore = passBefore;
    scanner.InjectFault(fault);
    return "fault armed: short read of " + words[2] + " bytes on " + fault.match.ToString() + AfterText(passBefore);
  }
  // Reached only by kinds other than the three above, none of which takes a pass count.
  if (passBefore > 0) {
    Fail("--after belongs to sense, hardware and short-read faults");
  }
  if (IsImagingFaultKind(kind)) {
    std::vector<std::string> arguments(words.begin() + 2, words.end());
    // A trailing repair word switches from arming to repairing and is not passed on as an
    // argument.
    const bool repair = !arguments.empty() && arguments.back() == "repair";
    if (repair) {
      arguments.pop_back();
    }
    // The faults are changed on a copy and set back only if ChangeImagingFaults does not throw, so
    // a bad argument leaves the armed imaging faults as they were.
    Faults faults = scanner.ImagingFaults();
    try {
      ChangeImagingFaults(faults, kind, arguments, repair);
    } catch (const std::invalid_argument& error) {
      Fail(error.what());
    }
    scanner.SetImagingFaults(faults);
    return std::string(repair ? "fault repaired: " : "fault armed: ") + kind;
  }
  if (kind == "jam") {
    scanner.InjectJam();
    return "fault armed: the next sheet jams";
  }
  if (kind == "flash-bit") {
    // Address and mask are hexadecimal; an address the flash rejects with out_of_range is reported
    // in words.
    const auto address = static_cast<std::uint32_t>(Number(Word(words, 2, "address"), 16, 0xFFFFFFFF, "address"));
    const auto mask = static_cast<std::uint8_t>(Number(Word(words, 3, "mask"), 16, 0xFF, "mask"));
    try {
      scanner.AddFlashBitError(address, mask);
    } catch (const std::out_of_range&) {
      Fail("the address is outside the flash");
    }
    return "flash bit error at " + words[2];
  }
  // Queued faults and flash bit errors are cleared together by one command.
  if (kind == "clear") {
    scanner.ClearFaults();
    scanner.ClearFlashBitErrors();
    return "faults cleared";
  }
  Fail("unknown fault " + kind);
}

}  // namespace

std::string DescribeStatus(const VirtualScanner::Status& s) {
  std::ostringstream text;
  char hex[16];
  // The 16-byte buffer holds the eight hex digits of the sensor status plus the terminator, and is
  // reused below for the two-digit switch byte.
  std::snprintf(hex, sizeof hex, "%08X", s.sensorStatus);
  text << "scanner: VEXOR " << ProductName(s.model) << ", " << (s.program == Program::Boot ? "boot" : "main")
       << " program " << s.revision << "\n";
  // The first true flag wins: a scanner that is unplugged reads unplugged even while it is also
  // restarting.
  text << "connection: "
       << (s.unplugged    ? "unplugged"
           : s.restarting ? "restarting"
           : s.online     ? "online"
                          : "offline")
       << "\n";
  text << "feeder: " << s.sheetsInFeeder << " sheet(s)" << (s.sheetInPath ? ", a sheet in the path" : "")
       << (s.jammed ? ", jammed" : "") << "\n";
  text << "cover: " << (s.coverOpen ? "open" : "closed")
       << ", imprinter cover: " << (s.imprinterCoverOpen ? "open" : "closed")
       << ", imprinter: " << (s.imprinterInstalled ? "installed" : "none") << "\n";
  text << "sensor status: " << hex << "\n";
  // int{} prints the digit as a number rather than as a character when the field is a byte type.
  text << "panel: digit " << int{s.mechanics.panelDigit} << (s.mechanics.powerLedBlinking ? ", power LED blinking" : "")
       << "\n";
  const auto& m = s.mechanics;
  text << "motors: main " << (m.mainMotor.running ? "running at speed " + std::to_string(m.mainMotor.speed) : "stopped")
       << ", pick " << (m.pickMotor.running ? "running" : "stopped") << ", jog "
       << (m.pickJogRunning ? "running at speed " + std::to_string(m.pickJogSpeed) : "stopped") << "\n";
  std::snprintf(hex, sizeof hex, "%02X", static_cast<unsigned>(m.switches));
  // Bit 0 is the clutch, bit 1 the shutter and bit 2 the flapper; with switches 05h the line reads
  // clutch on, shutter off, flapper on.
  text << "switches: " << hex << "h, clutch " << ((m.switches & 0x01) != 0 ? "on" : "off") << ", shutter "
       << ((m.switches & 0x02) != 0 ? "on" : "off") << ", flapper " << ((m.switches & 0x04) != 0 ? "on" : "off")
       << "\n";
  text << "imprinter: 16 V supply " << (s.imprinterSupplyOn ? "on" : "off") << ", last command "
       << int{m.lastImprinterCommand} << " (" << m.imprinterCommands << " sent)\n";
  text << "serial number: " << s.service.SerialNumber() << ", total count "
       << s.service.Counter(ServicePages::kTotalCount) << "\n";
  const auto imaging = DescribeImagingFaults(s.imagingFaults);
  // Counts the queued faults, one more for an armed jam, and one per imaging fault line: two
  // queued faults, a jam and one imaging line give 4.
  text << "faults armed: " << s.faults.size() + (s.jamArmed ? 1 : 0) + imaging.size() << "\n";
  for (const auto& line : imaging) {
    text << "imaging fault: " << line << "\n";
  }
  return text.str();
}

std::string RunControlCommand(VirtualScanner& scanner, const std::vector<std::string>& words) {
  const std::string& command = Word(words, 0, "command");
  if (command == "status") {
    return DescribeStatus(scanner.GetStatus());
  }
  if (command == "paper-in") {
    // Count 0 to 500, default one sheet of plain paper. The reply reads the feeder count back from
    // a fresh status, so it shows what the feeder holds rather than the number requested.
    const int count = words.size() > 1 ? static_cast<int>(Number(words[1], 10, 500, "sheet count")) : 1;
    const Media media = words.size() > 2 ? MediaNamed(words[2]) : Media::PlainPaper;
    scanner.LoadPaper(count, media);
    return std::to_string(scanner.GetStatus().sheetsInFeeder) + " sheet(s) in the feeder";
  }
  if (command == "paper-out") {
    scanner.RemovePaper();
    return "feeder and paper path empty";
  }
  if (command == "double-feed") {
    scanner.LoadDoubleFeed();
    return "two sheets stuck together put into the feeder";
  }
  if (command == "white-plate") {
    const std::string& where = Word(words, 1, "in or out");
    if (where != "in" && where != "out") {
      Fail("expected in or out, not " + where);
    }
    scanner.SetWhitePlate(where == "in");
    return "white plate " + where;
  }
  if (command == "cover") {
    scanner.SetCoverOpen(OpenClose(Word(words, 1, "open or close")));
    // The echo uses words[1], which OpenClose has already limited to open or close.
    return "cover " + words[1];
  }
  if (command == "imprinter-cover") {
    scanner.SetImprinterCoverOpen(OpenClose(Word(words, 1, "open or close")));
    return "imprinter cover " + words[1];
  }
  if (command == "imprinter") {
    const std::string& state = Word(words, 1, "installed or removed");
    if (state != "installed" && state != "removed") {
      Fail("expected installed or removed, not " + state);
    }
    scanner.SetImprinterInstalled(state == "installed");
    return "imprinter " + state;
  }
  if (command == "imprinter-supply") {
    const std::string& state = Word(words, 1, "on or off");
    if (state != "on" && state != "off") {
      Fail("expected on or off, not " + state);
    }
    scanner.SetImprinterSupplyOn(state == "on");
    return "imprinter 16 V supply " + state;
  }
  if (command == "key") {
    const std::string& action = Word(words, 1, "press, hold or release");
    // The key name is checked before the action, so when both words are wrong the unknown key is
    // reported.
    const PanelKey key = KeyNamed(Word(words, 2, "key"));
    if (action == "press") {
      // A press holds the key for 1500 ms unless a duration of up to 600000 ms follows the key
      // name.
      const auto hold = words.size() > 3 ? Number(words[3], 10, 600000, "milliseconds") : 1500;
      scanner.PressKey(key, std::chrono::milliseconds{hold});
    } else if (action == "hold") {
      scanner.HoldKey(key);
    } else if (action == "release") {
      scanner.ReleaseKey(key);
    } else {
      Fail("expected press, hold or release, not " + action);
    }
    return "key " + words[2] + " " + action;
  }
  if (command == "fault") {
    return FaultCommand(scanner, words);
  }
  if (command == "unplug") {
    scanner.Unplug();
    return "cable pulled";
  }
  if (command == "plug") {
    scanner.Plug();
    return "cable plugged in";
  }
  if (command == "power-cycle") {
    // Unlike unplug and plug, power-cycle also calls WaitUntilOnline before replying.
    scanner.PowerCycle();
    scanner.WaitUntilOnline();
    return "scanner switched off and on";
  }
  if (command == "factory-reset") {
    scanner.RestoreFactoryState();
    return "flash, service data and calibration back to factory state";
  }
  // Any other first word, an empty one included, ends here.
  Fail("unknown command " + command);
}

}  // namespace sim
