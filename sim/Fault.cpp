/*
 * Parses, tests and prints CommandMatch, the filter a Fault uses to pick its commands. Parse and
 * ToString share one text form, so ToString's uppercase output parses back to the same match.
 */
#include "sim/Fault.h"

#include <cstdio>

namespace sim {
namespace {

// Accepts one or two hex digits in either case with no prefix, so 0x28 and 123 are both rejected.
std::optional<std::uint8_t> ParseHexByte(const std::string& text) {
  if (text.empty() || text.size() > 2) {
    return std::nullopt;
  }
  unsigned value = 0;
  for (char c : text) {
    value <<= 4;
    if (c >= '0' && c <= '9') {
      value |= static_cast<unsigned>(c - '0');
    } else if (c >= 'a' && c <= 'f') {
      value |= static_cast<unsigned>(c - 'a' + 10);
    } else if (c >= 'A' && c <= 'F') {
      value |= static_cast<unsigned>(c - 'A' + 10);
    } else {
      return std::nullopt;
    }
  }
  return static_cast<std::uint8_t>(value);
}

}  // namespace

bool CommandMatch::Matches(std::span<const std::uint8_t> cdb) const {
  if (cdb.empty()) {
    return false;
  }
  if (opcode && cdb[0] != *opcode) {
    return false;
  }
  // A sub-code filter needs at least three CDB bytes, so a shorter CDB never matches it.
  if (subcode && (cdb.size() < 3 || cdb[2] != *subcode)) {
    return false;
  }
  return true;
}

std::optional<CommandMatch> CommandMatch::Parse(const std::string& text) {
  if (text == "any") {
    return CommandMatch{};
  }
  // Without a colon, substr(0, npos) takes the whole text; with FF: the empty sub-code text fails.
  const auto colon = text.find(':');
  CommandMatch match;
  match.opcode = ParseHexByte(text.substr(0, colon));
  if (!match.opcode) {
    return std::nullopt;
  }
  if (colon != std::string::npos) {
    match.subcode = ParseHexByte(text.substr(colon + 1));
    if (!match.subcode) {
      return std::nullopt;
    }
  }
  return match;
}

std::string CommandMatch::ToString() const {
  if (!opcode) {
    return "any";
  }
  char text[8];
  if (subcode) {
    std::snprintf(text, sizeof text, "%02X:%02X", *opcode, *subcode);
  } else {
    std::snprintf(text, sizeof text, "%02X", *opcode);
  }
  return text;
}

}  // namespace sim
