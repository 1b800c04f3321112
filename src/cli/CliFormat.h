#pragma once

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// Parsing of command-line values and the plain-text output of lumoctl.
namespace cli {

// A number in decimal or, with a "0x" prefix, hexadecimal. Throws
// CliUsageError naming `what` when the text is not a number or exceeds
// `maximum`.
std::uint64_t ParseNumber(std::string_view text, std::string_view what, std::uint64_t maximum);

// Bytes written as pairs of hexadecimal digits; the tokens are joined, so
// "01 02 ff", "0102FF" and "01:02:FF" give the same three bytes. Throws
// CliUsageError when a token is malformed or nothing is given.
std::vector<std::uint8_t> ParseHexBytes(const std::vector<std::string>& tokens);

// 16 bytes per line: "AAAAAAAA: hh hh ... |text|", addresses counted from
// `firstAddress`.
void HexDump(std::ostream& out, std::span<const std::uint8_t> bytes, std::uint32_t firstAddress);

// "%02X" of every byte, no separators.
std::string HexString(std::span<const std::uint8_t> bytes);

// One line of a command's progress: on stderr, and in the log when it is on.
void Progress(const std::string& line);
// Only in the log: the progress lines a command leaves off stderr to keep it short.
void LogProgress(const std::string& line);

}  // namespace cli
