/*
 * Converts between numbers and text with std::from_chars and std::to_chars. Each parser trims
 * surrounding whitespace and then requires from_chars to consume the whole rest, so trailing
 * characters, overflow or a value past the bound give nullopt. Unsigned and signed decimal parsing
 * share ParseDigits, which refuses any sign; ParseSigned strips one sign itself and negates the
 * magnitude.
 */
#include "scanner/NumberText.h"

#include <cctype>
#include <charconv>
#include <limits>
#include <system_error>

namespace numbertext {
namespace {

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())) != 0) {
    text.remove_prefix(1);
  }
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())) != 0) {
    text.remove_suffix(1);
  }
  return text;
}

std::optional<std::uint64_t> ParseDigits(std::string_view text, int base, std::uint64_t maximum) {
  text = Trimmed(text);
  // Refusing a sign here means text already stripped by ParseSigned cannot carry a second one:
  // "--5" fails.
  if (text.empty() || text.front() == '+' || text.front() == '-') {
    return std::nullopt;
  }
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  // With maximum 12, "12" passes while "13", "12x" and an out-of-range value fail.
  if (error != std::errc{} || end != text.data() + text.size() || value > maximum) {
    return std::nullopt;
  }
  return value;
}

}  // namespace

std::string Hex(std::uint64_t value) {
  char digits[17] = {};
  // 16 digits hold the largest 64-bit value; to_chars writes no terminator, so the string is built
  // from begin to end.
  const auto [end, error] = std::to_chars(std::begin(digits), std::end(digits), value, 16);
  std::string text(std::begin(digits), end);
  for (char& c : text) {
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  return text;
}

std::optional<std::uint64_t> ParseHex(std::string_view text, std::uint64_t maximum) {
  return ParseDigits(text, 16, maximum);
}

std::optional<std::uint64_t> ParseUnsigned(std::string_view text, std::uint64_t maximum) {
  return ParseDigits(text, 10, maximum);
}

std::optional<std::int64_t> ParseSigned(std::string_view text, std::int64_t minimum, std::int64_t maximum) {
  text = Trimmed(text);
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  // The magnitude is bounded by the largest int64_t, so the negation below cannot overflow.
  const auto magnitude = ParseDigits(text, 10, static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()));
  if (!magnitude) {
    return std::nullopt;
  }
  const std::int64_t value = negative ? -static_cast<std::int64_t>(*magnitude) : static_cast<std::int64_t>(*magnitude);
  if (value < minimum || value > maximum) {
    return std::nullopt;
  }
  return value;
}

std::optional<double> ParseDecimal(std::string_view text) {
  text = Trimmed(text);
  // One leading '+' is dropped here; a second '+' is refused. A '-' is left for from_chars to
  // take.
  if (!text.empty() && text.front() == '+') {
    text.remove_prefix(1);
  }
  if (text.empty() || text.front() == '+') {
    return std::nullopt;
  }
  double value = 0.0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::fixed);
  if (error != std::errc{} || end != text.data() + text.size()) {
    return std::nullopt;
  }
  return value;
}

std::uint64_t MaxOfBytes(std::size_t byteCount) {
  if (byteCount >= 8) {
    return std::numeric_limits<std::uint64_t>::max();
  }
  // Example: 2 bytes give (1 << 16) - 1 = 65535. Counts of 8 or more return above because a shift
  // by 64 bits is undefined.
  return (std::uint64_t{1} << (8 * byteCount)) - 1;
}

}  // namespace numbertext
