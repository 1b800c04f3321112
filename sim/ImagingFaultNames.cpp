/*
 * Turns a fault name and its text arguments into a change to a Faults record, and turns a Faults
 * record back into lines of the same form. ImagingFaultKinds is the table of names, argument
 * patterns and help texts that IsImagingFaultKind checks against. ChangeImagingFaults parses one
 * kind's arguments and arms or repairs that fault, throwing std::invalid_argument with a readable
 * reason on bad input. DescribeImagingFaults lists only armed faults, writing each as a kind name
 * followed by arguments these parsers accept.
 */
#include "sim/ImagingFaultNames.h"

#include <cmath>
#include <cstdio>
#include <stdexcept>

namespace sim {
namespace {

constexpr const char* kSideNames[2] = {"front", "back"};
constexpr const char* kColourNames[3] = {"red", "green", "blue"};

std::string Hex(std::uint32_t value) {
  char text[16];
  // Eight uppercase digits without a prefix, a form MaskArgument accepts back.
  std::snprintf(text, sizeof text, "%08X", static_cast<unsigned>(value));
  return text;
}

[[noreturn]] void Refuse(const std::string& why) {
  throw std::invalid_argument(why);
}

SideSet SidesArgument(const std::vector<std::string>& arguments) {
  // The side is always the first argument.
  if (arguments.empty()) {
    Refuse("missing side (front, back or both)");
  }
  const auto sides = ParseSides(arguments[0]);
  if (!sides) {
    Refuse("side: front, back or both, not " + arguments[0]);
  }
  return *sides;
}

void ExpectArguments(const std::vector<std::string>& arguments, std::size_t least, std::size_t most,
                     const std::string& kind) {
  if (arguments.size() < least) {
    Refuse(kind + ": missing argument");
  }
  if (arguments.size() > most) {
    // The message names the first argument beyond the allowed count.
    Refuse(kind + ": unexpected argument " + arguments[most]);
  }
}

std::uint32_t MaskArgument(const std::string& text) {
  std::string digits = text;
  // A bare "0x" keeps its prefix and is then refused for the letter x.
  if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
    digits = digits.substr(2);
  }
  // At most eight digits, so the value always fits 32 bits and stoul cannot go out of range.
  if (digits.empty() || digits.size() > 8 || digits.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) {
    Refuse("mask: up to eight hexadecimal digits, not " + text);
  }
  return static_cast<std::uint32_t>(std::stoul(digits, nullptr, 16));
}

float LevelArgument(const std::string& text) {
  std::size_t used = 0;
  double level = -1.0;
  try {
    // stod throws for text that is not a number or is out of range; both cases end with used == 0.
    level = std::stod(text, &used);
  } catch (const std::exception&) {
    used = 0;
  }
  // The whole text must be the number: "12x" parses 12 with used == 2, so it is refused. NaN and
  // infinities are refused too.
  if (used == 0 || used != text.size() || !std::isfinite(level) || level < 0.0 || level > 4095.0) {
    Refuse("level: a number 0..4095, not " + text);
  }
  return static_cast<float>(level);
}

}  // namespace

const std::vector<ImagingFaultKind>& ImagingFaultKinds() {
  static const std::vector<ImagingFaultKind> kinds = {
      {"led-dead", "SIDE [COLOUR]", "An LED of the side gives no light (red, green, blue; all when none is named)"},
      {"sensor-disconnected", "SIDE", "The image sensor's cable is off: no signal at all"},
      {"glass-covered", "SIDE", "Something dark lies on the side's glass"},
      {"dark-excess", "SIDE LEVEL", "Raise the side's dark level by LEVEL input units (0..4095; 0 repairs)"},
      {"stuck-on", "MASK", "Sensor status bits (hexadecimal) that always read 1"},
      {"stuck-off", "MASK", "Sensor status bits (hexadecimal) that always read 0"},
      {"noisy-uss", "", "The ultrasonic sensor's level jitters with heavy noise"},
  };
  return kinds;
}

bool IsImagingFaultKind(const std::string& kind) {
  for (const auto& known : ImagingFaultKinds()) {
    if (kind == known.name) {
      return true;
    }
  }
  return false;
}

void ChangeImagingFaults(Faults& faults, const std::string& kind, const std::vector<std::string>& arguments,
                         bool repair) {
  const bool armed = !repair;
  if (kind == "led-dead") {
    ExpectArguments(arguments, 1, 2, kind);
    const SideSet sides = SidesArgument(arguments);
    // With no colour named, every colour of the chosen sides is set.
    const auto colours = ParseColours(arguments.size() > 1 ? arguments[1] : "all");
    if (!colours) {
      Refuse("colour: red, green, blue or all, not " + arguments[1]);
    }
    for (std::size_t side = 0; side < 2; ++side) {
      for (const std::size_t colour : *colours) {
        if (sides.Has(side)) {
          faults.deadLed[side][colour] = armed;
        }
      }
    }
  } else if (kind == "sensor-disconnected" || kind == "glass-covered") {
    ExpectArguments(arguments, 1, 1, kind);
    const SideSet sides = SidesArgument(arguments);
    auto& flags = kind == "sensor-disconnected" ? faults.sensorDisconnected : faults.glassCovered;
    for (std::size_t side = 0; side < 2; ++side) {
      if (sides.Has(side)) {
        flags[side] = armed;
      }
    }
  } else if (kind == "dark-excess") {
    // Repairing needs only the side and sets the level to 0; arming needs the level as well.
    ExpectArguments(arguments, repair ? 1 : 2, 2, kind);
    const SideSet sides = SidesArgument(arguments);
    const float level = repair ? 0.0F : LevelArgument(arguments[1]);
    for (std::size_t side = 0; side < 2; ++side) {
      if (sides.Has(side)) {
        faults.darkExcess[side] = level;
      }
    }
  } else if (kind == "stuck-on" || kind == "stuck-off") {
    ExpectArguments(arguments, 1, 1, kind);
    const std::uint32_t mask = MaskArgument(arguments[0]);
    std::uint32_t& bits = kind == "stuck-on" ? faults.stuckOnBits : faults.stuckOffBits;
    std::uint32_t& other = kind == "stuck-on" ? faults.stuckOffBits : faults.stuckOnBits;
    // Arming one kind of stuck bit clears the same bits from the other kind, so no bit is both.
    // Repairing clears only the named kind.
    if (armed) {
      bits |= mask;
      other &= ~mask;  // a bit sticks one way only
    } else {
      bits &= ~mask;
    }
  } else if (kind == "noisy-uss") {
    ExpectArguments(arguments, 0, 0, kind);
    faults.noisyUltrasonic = armed;
  } else {
    // Any kind not handled above is refused with its name.
    Refuse("unknown imaging fault " + kind);
  }
}

std::optional<SideSet> ParseSides(const std::string& text) {
  if (text == "front") {
    return SideSet{true, false};
  }
  if (text == "back") {
    return SideSet{false, true};
  }
  if (text == "both") {
    return SideSet{true, true};
  }
  return std::nullopt;
}

std::optional<std::vector<std::size_t>> ParseColours(const std::string& text) {
  if (text == "all") {
    // Colour indices follow kColourNames: 0 red, 1 green, 2 blue.
    return std::vector<std::size_t>{0, 1, 2};
  }
  for (std::size_t colour = 0; colour < 3; ++colour) {
    if (text == kColourNames[colour]) {
      return std::vector<std::size_t>{colour};
    }
  }
  return std::nullopt;
}

std::vector<std::string> DescribeImagingFaults(const Faults& faults) {
  std::vector<std::string> lines;
  // Lines come for the front side first, then the back, then the side-independent faults. A dead
  // LED gets one line per colour.
  for (std::size_t side = 0; side < 2; ++side) {
    const std::string name = kSideNames[side];
    for (std::size_t colour = 0; colour < 3; ++colour) {
      if (faults.deadLed[side][colour]) {
        lines.push_back("led-dead " + name + " " + kColourNames[colour]);
      }
    }
    if (faults.sensorDisconnected[side]) {
      lines.push_back("sensor-disconnected " + name);
    }
    if (faults.glassCovered[side]) {
      lines.push_back("glass-covered " + name);
    }
    // A zero dark excess counts as repaired and is not listed. %g prints 12.5 as 12.5 and 100 as
    // 100.
    if (faults.darkExcess[side] != 0.0F) {
      char level[32];
      std::snprintf(level, sizeof level, "%g", static_cast<double>(faults.darkExcess[side]));
      lines.push_back("dark-excess " + name + " " + level);
    }
  }
  if (faults.stuckOnBits != 0) {
    lines.push_back("stuck-on " + Hex(faults.stuckOnBits));
  }
  if (faults.stuckOffBits != 0) {
    lines.push_back("stuck-off " + Hex(faults.stuckOffBits));
  }
  if (faults.noisyUltrasonic) {
    lines.push_back("noisy-uss");
  }
  return lines;
}

}  // namespace sim
