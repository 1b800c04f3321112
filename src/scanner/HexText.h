#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Hexadecimal addresses and values as the engineer types them into the
// diagnostic windows, and as those windows show them.
namespace hextext {

enum class HexRule {
  // Hardware window: digits only, upper or lower case; anything else (a
  // blank, a sign, "0x", a trailing "h") makes the text invalid. An empty
  // text reads as 0.
  kDigitsOnly,
  // Memory dump windows: a leading "0x" and then a trailing "h" (either
  // case) are dropped first; what is left must be digits and not empty.
  kPrefixSuffix,
};

// The value, or nothing when the text is invalid under `rule`. Digits beyond
// the eighth push the leading ones out of the 32-bit result, as the scanner's
// own service tools always read addresses.
std::optional<std::uint32_t> ParseHex(std::string_view text, HexRule rule);

// Upper-case digits with leading zeros: 2 for a byte, 4 for a word, 8 for a
// double word. The value is masked to the width.
std::string FormatHex(std::uint32_t value, int digits);

// Digits for an access of `bits` (8, 16 or 32).
int DigitsForBits(int bits);

}  // namespace hextext
