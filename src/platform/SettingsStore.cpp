/*
 * Keeps one process-wide settings store in which every access goes through the whole profile file.
 * A read loads and parses the file, then decodes the one value it asks for. A write loads and
 * parses the file, sets the encoded value, serializes the document and replaces the file
 * atomically. One mutex guards the key, the profile name and the directory, and it is held across
 * each whole read-modify-write, so two writers in this process cannot lose each other's change.
 * The path is worked out again on every call, so a new directory, profile or environment value
 * takes effect on the next access.
 */
#include "platform/SettingsStore.h"

#include <charconv>
#include <cstdlib>

#include "platform/AtomicFile.h"
#include "platform/Directories.h"
#include "platform/IniDocument.h"

namespace platform {

SettingsStore& SettingsStore::Instance() {
  // A function-local static is built on first use, and the language makes that first construction
  // happen only once even when several threads race to it.
  static SettingsStore store;
  return store;
}

SettingsStore::SettingsStore() : registryKey_("Vexor Electronics Inc.\\Lumo-VoruvudIzad"), profile_("5270CTool") {}

void SettingsStore::SetRegistryKey(std::string_view key) {
  std::lock_guard lock(mutex_);
  registryKey_ = std::string(key);
}

void SettingsStore::SetProfileName(std::string_view profile) {
  std::lock_guard lock(mutex_);
  profile_ = std::string(profile);
}

void SettingsStore::SetDirectory(const std::filesystem::path& directory) {
  std::lock_guard lock(mutex_);
  directory_ = directory;
}

std::string SettingsStore::RegistryKey() const {
  std::lock_guard lock(mutex_);
  return registryKey_;
}

std::string SettingsStore::ProfileName() const {
  std::lock_guard lock(mutex_);
  return profile_;
}

std::filesystem::path SettingsStore::FilePath() const {
  std::lock_guard lock(mutex_);
  return FilePathLocked();
}

// The caller must hold mutex_. The environment variable is consulted only when no directory was
// set, and an empty value is ignored. Example: key "A\\B", profile "P", and neither a directory
// nor the variable set gives <config>/A/B/P.ini.
std::filesystem::path SettingsStore::FilePathLocked() const {
  std::filesystem::path directory = directory_;
  if (directory.empty()) {
    if (const char* overridden = std::getenv("LUMO_PROFILE_DIR"); overridden != nullptr && *overridden != '\0') {
      directory = overridden;
    } else {
      directory = directories::UserConfigDirectory();
      std::string key = registryKey_;
      // Backslashes become path separators so that each part of the key becomes a nested folder.
      for (char& c : key) {
        if (c == '\\') {
          c = '/';
        }
      }
      directory /= key;
    }
  }
  return directory / (profile_ + ".ini");
}

std::optional<std::string> SettingsStore::Read(std::string_view section, std::string_view entry) const {
  std::lock_guard lock(mutex_);
  // A missing or unreadable file gives nullopt, the same answer as a missing entry.
  const auto text = ReadWholeFile(FilePathLocked());
  if (!text) {
    return std::nullopt;
  }
  const auto value = IniDocument::Parse(*text).Get(section, entry);
  if (!value) {
    return std::nullopt;
  }
  return DecodeSettingValue(*value);
}

bool SettingsStore::Write(std::string_view section, std::string_view entry, std::string_view value) {
  std::lock_guard lock(mutex_);
  const auto path = FilePathLocked();
  // An absent file starts as an empty document, so the first write creates the profile.
  IniDocument document = IniDocument::Parse(ReadWholeFile(path).value_or(std::string{}));
  document.Set(section, entry, EncodeSettingValue(value));
  return WriteFileAtomically(path, document.Serialize());
}

bool SettingsStore::Remove(std::string_view section, std::string_view entry) {
  std::lock_guard lock(mutex_);
  const auto path = FilePathLocked();
  const auto text = ReadWholeFile(path);
  if (!text) {
    // Without a file there is nothing to remove, and that counts as success.
    return true;
  }
  IniDocument document = IniDocument::Parse(*text);
  // When document.Remove returns false the file is not rewritten and true is returned; otherwise
  // the result is that of the atomic rewrite.
  return !document.Remove(section, entry) || WriteFileAtomically(path, document.Serialize());
}

int SettingsStore::GetInt(std::string_view section, std::string_view entry, int defaultValue) const {
  // Read takes the non-recursive mutex itself, so GetInt must not be called while mutex_ is held.
  const auto text = Read(section, entry);
  if (!text || text->empty()) {
    return defaultValue;
  }
  int value = 0;
  const char* begin = text->data();
  const char* end = begin + text->size();
  // from_chars reads base 10, accepts a leading '-' but not '+' or blanks, and must consume the
  // whole text. "-7" gives -7, while "42x" or a value out of int range gives the default.
  const auto [next, error] = std::from_chars(begin, end, value);
  return error == std::errc{} && next == end ? value : defaultValue;
}

std::string SettingsStore::GetString(std::string_view section, std::string_view entry,
                                     std::string_view defaultValue) const {
  return Read(section, entry).value_or(std::string(defaultValue));
}

bool SettingsStore::Contains(std::string_view section, std::string_view entry) const {
  return Read(section, entry).has_value();
}

bool SettingsStore::WriteInt(std::string_view section, std::string_view entry, int value) {
  return Write(section, entry, std::to_string(value));
}

bool SettingsStore::WriteString(std::string_view section, std::string_view entry, std::string_view value) {
  return Write(section, entry, value);
}

std::string EncodeSettingValue(std::string_view value) {
  // "a b" is stored as it is, but " a" or "a\"b" is quoted.
  const bool plain = value.find_first_of("\r\n\"\\") == std::string_view::npos && TrimBlanks(value) == value;
  if (plain) {
    return std::string(value);
  }
  // Example: the value say "hi" is stored as "say \"hi\"", with surrounding quotes.
  std::string encoded = "\"";
  for (char c : value) {
    switch (c) {
      case '\n':
        encoded += "\\n";
        break;
      case '\r':
        encoded += "\\r";
        break;
      case '"':
        encoded += "\\\"";
        break;
      case '\\':
        encoded += "\\\\";
        break;
      default:
        encoded += c;
    }
  }
  return encoded + '"';
}

std::string DecodeSettingValue(std::string_view stored) {
  // A value without a quote at both ends, including a lone quote of size 1, comes back unchanged.
  if (stored.size() < 2 || stored.front() != '"' || stored.back() != '"') {
    return std::string(stored);
  }
  std::string decoded;
  // The loop walks only the characters between the two quotes.
  for (std::size_t i = 1; i + 1 < stored.size(); ++i) {
    char c = stored[i];
    // A backslash right before the closing quote is kept literally. Any escape other than n or r
    // yields the next character itself, so \x gives x and "a\nb" gives a, a newline, then b.
    if (c == '\\' && i + 2 < stored.size()) {
      const char next = stored[++i];
      c = next == 'n' ? '\n' : next == 'r' ? '\r' : next;
    }
    decoded += c;
  }
  return decoded;
}

}  // namespace platform
