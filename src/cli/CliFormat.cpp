/*
 * Parses numeric and hexadecimal byte arguments, throwing CliUsageError with the offending text,
 * and formats bytes as dumps or plain hexadecimal strings. Progress lines go to stderr and to the
 * log.
 */
#include "cli/CliFormat.h"

#include <cctype>
#include <charconv>
#include <cstdio>
#include <iostream>

#include "base/Log.h"
#include "cli/CliErrors.h"

namespace cli {

std::uint64_t ParseNumber(std::string_view text, std::string_view what, std::uint64_t maximum) {
  int base = 10;
  std::string_view digits = text;
  // The prefix counts only when digits follow it, so "0x" alone is parsed in base 10 and rejected
  // at the 'x'.
  if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
    base = 16;
    digits.remove_prefix(2);
  }
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value, base);
  // The whole text must be consumed and fit in 64 bits, so "12ab" or an overflowing value fails
  // here, and so does a leading sign or space.
  if (digits.empty() || error != std::errc() || end != digits.data() + digits.size()) {
    throw CliUsageError(std::string(what) + ": not a number: " + std::string(text));
  }
  if (value > maximum) {
    char limit[32];
    std::snprintf(limit, sizeof limit, "0x%llX", static_cast<unsigned long long>(maximum));
    throw CliUsageError(std::string(what) + ": " + std::string(text) + " is above " + limit);
  }
  return value;
}

std::vector<std::uint8_t> ParseHexBytes(const std::vector<std::string>& tokens) {
  std::vector<std::uint8_t> bytes;
  for (const std::string& token : tokens) {
    std::string digits;
    for (const char c : token) {
      // Separators are dropped inside a token, so "0:1-02" gives the digits "0102".
      if (c == ':' || c == '-' || c == ' ') {
        continue;
      }
      if (!std::isxdigit(static_cast<unsigned char>(c))) {
        throw CliUsageError("bytes: not hexadecimal: " + token);
      }
      digits += c;
    }
    // The digit count is checked per token, so "1 02" fails even though the joined digits would be
    // even.
    if (digits.size() % 2 != 0) {
      throw CliUsageError("bytes: odd number of hexadecimal digits: " + token);
    }
    for (std::size_t i = 0; i < digits.size(); i += 2) {
      bytes.push_back(static_cast<std::uint8_t>(std::stoul(digits.substr(i, 2), nullptr, 16)));
    }
  }
  if (bytes.empty()) {
    throw CliUsageError("bytes: nothing to write");
  }
  return bytes;
}

void HexDump(std::ostream& out, std::span<const std::uint8_t> bytes, std::uint32_t firstAddress) {
  constexpr std::size_t kPerLine = 16;
  for (std::size_t line = 0; line < bytes.size(); line += kPerLine) {
    char text[16];
    // Each line's address is firstAddress plus the offset, cut to 32 bits: the second line of a
    // dump from 0x1000 reads 00001010.
    std::snprintf(text, sizeof text, "%08X:", static_cast<unsigned>(firstAddress + line));
    out << text;
    std::string printable;
    for (std::size_t i = line; i < line + kPerLine; ++i) {
      if (i < bytes.size()) {
        std::snprintf(text, sizeof text, " %02X", bytes[i]);
        out << text;
        printable += std::isprint(bytes[i]) != 0 ? static_cast<char>(bytes[i]) : '.';
      } else {
        out << "   ";
      }
    }
    out << "  |" << printable << "|\n";
  }
}

std::string HexString(std::span<const std::uint8_t> bytes) {
  std::string text;
  char pair[4];
  for (const std::uint8_t byte : bytes) {
    std::snprintf(pair, sizeof pair, "%02X", byte);
    text += pair;
  }
  return text;
}

void Progress(const std::string& line) {
  std::cerr << line << '\n';
  LogProgress(line);
}

void LogProgress(const std::string& line) {
  LogPrint("%s\n", line.c_str());
}

}  // namespace cli
