#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Numbers as the maintenance windows and lumoctl show and take them. Parsing
// is strict: a text that is not exactly a number of the given base, or whose
// value does not fit, gives nothing, so that nothing but the typed value is
// ever written to the scanner.
namespace numbertext {

// Upper-case hexadecimal without leading zeros ("0" for zero).
std::string Hex(std::uint64_t value);

// Hexadecimal digits (either case, no prefix, blanks around allowed) whose
// value is at most `maximum`.
std::optional<std::uint64_t> ParseHex(std::string_view text, std::uint64_t maximum);
// Decimal digits without sign whose value is at most `maximum`.
std::optional<std::uint64_t> ParseUnsigned(std::string_view text, std::uint64_t maximum);
// Decimal digits with an optional sign, within minimum..maximum.
std::optional<std::int64_t> ParseSigned(std::string_view text, std::int64_t minimum, std::int64_t maximum);
// A decimal number with an optional fraction ("-12.7", "25", ".5").
std::optional<double> ParseDecimal(std::string_view text);

// The largest value of `byteCount` bytes (1..8).
std::uint64_t MaxOfBytes(std::size_t byteCount);

}  // namespace numbertext
