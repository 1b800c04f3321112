/*
 * Loads an INI file into an IniDocument and answers typed lookups. A leading kUtf8ByteOrderMark is
 * dropped, matching quotes around a value are stripped, integers are read from their leading
 * digits and strings are cut to a buffer size. The free GetPrivateProfile functions read and parse
 * the whole file on every call. An unreadable file acts as an empty one, so every lookup returns
 * its default.
 */
#include "platform/IniFile.h"

#include <cstdint>
#include <optional>

#include "platform/AtomicFile.h"

namespace platform {
namespace {

constexpr std::string_view kUtf8ByteOrderMark = "\xEF\xBB\xBF";

std::string_view WithoutQuotes(std::string_view value) {
  // Only a matching pair is removed: 'a' gives a, while a value that opens with one kind of quote
  // and closes with the other stays unchanged.
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front()) {
    return value.substr(1, value.size() - 2);
  }
  return value;
}

// Cuts to at most `limit` bytes without splitting a UTF-8 sequence.
std::string CutToLimit(std::string_view text, std::size_t limit) {
  if (text.size() <= limit) {
    return std::string(text);
  }
  std::size_t end = limit;
  // Backs up over continuation bytes so the cut falls before the first byte of a sequence. With
  // limit 3, "ab" followed by a two-byte character cuts at 2 and gives "ab".
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) {
    --end;
  }
  return std::string(text.substr(0, end));
}

std::string_view TrimTrailingBlanks(std::string_view text) {
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) {
    text.remove_suffix(1);
  }
  return text;
}

}  // namespace

IniFile IniFile::Read(const std::filesystem::path& path) {
  const std::optional<std::string> text = ReadWholeFile(path);
  return FromText(text ? std::string_view(*text) : std::string_view{});
}

IniFile IniFile::FromText(std::string_view text) {
  if (text.starts_with(kUtf8ByteOrderMark)) {
    text.remove_prefix(kUtf8ByteOrderMark.size());
  }
  IniFile file;
  file.document_ = IniDocument::Parse(text);
  return file;
}

int IniFile::GetInt(std::string_view section, std::string_view key, int defaultValue) const {
  const std::optional<std::string> value = document_.Get(section, key);
  if (!value) {
    return defaultValue;
  }
  const std::string_view text = WithoutQuotes(*value);
  // An empty value falls back to the default, but non-numeric text does not: "abc" reads as 0 and
  // "12abc" as 12.
  return text.empty() ? defaultValue : ReadProfileInteger(text);
}

std::string IniFile::GetString(std::string_view section, std::string_view key, std::string_view defaultValue,
                               std::size_t bufferSize) const {
  if (bufferSize == 0) {
    return {};
  }
  const std::optional<std::string> value = document_.Get(section, key);
  // One byte of bufferSize is held back, so at most bufferSize - 1 bytes come out. A default loses
  // only its trailing blanks, because file values were already trimmed by Parse.
  const std::string_view text = value ? WithoutQuotes(*value) : TrimTrailingBlanks(defaultValue);
  return CutToLimit(text, bufferSize - 1);
}

int ReadProfileInteger(std::string_view text) {
  text = TrimBlanks(text);
  std::size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  // Digits accumulate in unsigned 32-bit arithmetic, which wraps instead of overflowing. Negation
  // works the same way, so "-5" becomes 0u - 5 and converts back to -5.
  std::uint32_t value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = value * 10u + static_cast<std::uint32_t>(text[i] - '0');
  }
  if (negative) {
    value = 0u - value;
  }
  return static_cast<int>(value);
}

int GetPrivateProfileInt(std::string_view section, std::string_view key, int defaultValue,
                         const std::filesystem::path& path) {
  return IniFile::Read(path).GetInt(section, key, defaultValue);
}

std::string GetPrivateProfileString(std::string_view section, std::string_view key, std::string_view defaultValue,
                                    const std::filesystem::path& path, std::size_t bufferSize) {
  return IniFile::Read(path).GetString(section, key, defaultValue, bufferSize);
}

}  // namespace platform
