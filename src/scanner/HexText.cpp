/*
 * Parses typed hexadecimal text into 32-bit values under two input rules, and formats values as
 * fixed-width upper-case digits.
 */
#include "scanner/HexText.h"

#include <cctype>
#include <stdexcept>

namespace hextext {
namespace {

// Expects upper-case text. Each digit shifts the value left by four, so "123456789" gives
// 0x23456789. An empty view gives 0.
std::optional<std::uint32_t> ReadDigits(std::string_view digits) {
  std::uint32_t value = 0;
  for (const char c : digits) {
    int digit = 0;
    if (c >= '0' && c <= '9') {
      digit = c - '0';
    } else if (c >= 'A' && c <= 'F') {
      digit = c - 'A' + 10;
    } else {
      return std::nullopt;
    }
    value = (value << 4) + static_cast<std::uint32_t>(digit);
  }
  return value;
}

}  // namespace

std::optional<std::uint32_t> ParseHex(std::string_view text, HexRule rule) {
  // The upper-cased copy lets one check cover both "0x" and "0X", and ReadDigits only needs to
  // test 'A'..'F'.
  std::string upper(text);
  for (char& c : upper) {
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  std::string_view digits(upper);
  if (rule == HexRule::kPrefixSuffix) {
    if (digits.starts_with("0X")) {
      digits.remove_prefix(2);
    }
    if (digits.ends_with('H')) {
      digits.remove_suffix(1);
    }
    // Text of only "0x" or "h" becomes empty here and is refused, unlike an empty text under
    // kDigitsOnly.
    if (digits.empty()) {
      return std::nullopt;
    }
  }
  return ReadDigits(digits);
}

std::string FormatHex(std::uint32_t value, int digits) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  if (digits < 1 || digits > 8) {
    throw std::invalid_argument("FormatHex: 1 to 8 digits");
  }
  std::string text(static_cast<std::size_t>(digits), '0');
  for (int i = digits - 1; i >= 0; --i) {
    // Filled from the last digit, so bits beyond the width drop out: FormatHex(0x1234, 2) gives
    // "34".
    text[static_cast<std::size_t>(i)] = kDigits[value & 0x0F];
    value >>= 4;
  }
  return text;
}

int DigitsForBits(int bits) {
  switch (bits) {
    case 8:
      return 2;
    case 16:
      return 4;
    case 32:
      return 8;
    default:
      throw std::invalid_argument("an access is 8, 16 or 32 bits wide");
  }
}

}  // namespace hextext
