#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/IniDocument.h"

namespace platform {

// The size of the buffer the old profile-string call was given; a value is
// cut to one byte less.
inline constexpr std::size_t kProfileStringBufferSize = 1024;

// Read-only access to a settings file in INI form, with the old platform's
// private-profile rules: section and key names compare without regard to
// letter case, blanks around names and values are trimmed, a value enclosed
// in matching quotes loses them, and an absent file, section or key gives
// the caller's default. A UTF-8 byte-order mark at the start is skipped.
class IniFile {
 public:
  // A missing or unreadable file reads as an empty one.
  static IniFile Read(const std::filesystem::path& path);
  static IniFile FromText(std::string_view text);

  // An empty value gives the default; any other value is read as an integer
  // (see ReadProfileInteger).
  int GetInt(std::string_view section, std::string_view key, int defaultValue) const;

  // At most bufferSize - 1 bytes, cut at a character boundary.
  std::string GetString(std::string_view section, std::string_view key, std::string_view defaultValue,
                        std::size_t bufferSize = kProfileStringBufferSize) const;

  const IniDocument& Document() const { return document_; }

 private:
  IniDocument document_;
};

// An integer the way the old profile-integer call read it: an optional sign,
// then decimal digits up to the first other character; no digits give 0.
// Values beyond 32 bits wrap.
int ReadProfileInteger(std::string_view text);

// One value from the file at `path` (read on every call).
int GetPrivateProfileInt(std::string_view section, std::string_view key, int defaultValue,
                         const std::filesystem::path& path);
std::string GetPrivateProfileString(std::string_view section, std::string_view key, std::string_view defaultValue,
                                    const std::filesystem::path& path,
                                    std::size_t bufferSize = kProfileStringBufferSize);

}  // namespace platform
