#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sim/imaging/ImagingFaults.h"

namespace sim {

// The imaging faults in words, for the command lines: sides "front",
// "back" or "both", colours "red", "green", "blue" or "all".
struct SideSet {
  bool front = false;
  bool back = false;
  bool Has(std::size_t side) const { return side == 0 ? front : back; }
};
std::optional<SideSet> ParseSides(const std::string& text);
// Colour indexes 0..2 (red, green, blue); nothing for an unknown name.
std::optional<std::vector<std::size_t>> ParseColours(const std::string& text);

// The kinds of imaging fault, with their arguments:
//   led-dead SIDE [COLOUR]        the LED gives no light (every colour when none is named)
//   sensor-disconnected SIDE      the sensor's cable is off: no signal at all
//   glass-covered SIDE            something dark lies on the glass
//   dark-excess SIDE LEVEL        LEVEL (0..4095 input units) added to the dark signal; 0 repairs it
//   stuck-on MASK                 status word bits (hexadecimal) that always read 1
//   stuck-off MASK                status word bits that always read 0
//   noisy-uss                     the ultrasonic sensor's level jitters
struct ImagingFaultKind {
  const char* name;
  const char* arguments;
  const char* description;
};
const std::vector<ImagingFaultKind>& ImagingFaultKinds();
bool IsImagingFaultKind(const std::string& kind);

// Arms (or, with `repair`, removes) the fault `kind` with its `arguments`.
// Throws std::invalid_argument, saying what is wrong, for an unknown kind,
// a missing or extra argument or a value out of range.
void ChangeImagingFaults(Faults& faults, const std::string& kind, const std::vector<std::string>& arguments,
                         bool repair);

// One line per armed fault, e.g. "led-dead front red",
// "dark-excess back 200", "stuck-on 00000100", "noisy-uss".
std::vector<std::string> DescribeImagingFaults(const Faults& faults);

}  // namespace sim
