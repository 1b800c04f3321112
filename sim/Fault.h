#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "sim/SenseCode.h"

namespace sim {

// Which commands a fault applies to: any command, one operation code, or
// one operation code with its sub-code (CDB byte 2: the vendor sub-command
// of FFh, the data type code of READ(10) and SEND(10)).
struct CommandMatch {
  std::optional<std::uint8_t> opcode;
  std::optional<std::uint8_t> subcode;

  bool Matches(std::span<const std::uint8_t> cdb) const;
  // "any", "28", "FF:52" (hexadecimal); nothing when the text is malformed.
  static std::optional<CommandMatch> Parse(const std::string& text);
  std::string ToString() const;

  friend bool operator==(const CommandMatch&, const CommandMatch&) = default;
};

// A fault waiting for a command that matches it.
struct Fault {
  enum class Kind : std::uint8_t {
    Sense,      // the command fails with `sense` without being carried out
    ShortRead,  // the command runs, but its data-in phase moves only `keepBytes`
  };
  Kind kind = Kind::Sense;
  CommandMatch match;
  SenseCode sense;
  std::uint32_t diagnosticCode = 0;  // answered by RECEIVE DIAGNOSTIC RESULTS after a hardware error
  std::size_t keepBytes = 0;
  bool reportIncorrectLength = true;  // a short read ends with ILI and the residue
  int remaining = 1;                  // how many more commands it hits; negative: every one
  int passBefore = 0;                 // matching commands still let through before it strikes

  friend bool operator==(const Fault&, const Fault&) = default;
};

}  // namespace sim
