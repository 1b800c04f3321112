#pragma once

#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// The per-user settings store that stands in for the registry profile of
// the old platform: integers and strings by section and entry, one INI-style
// file per profile:
//
//   <directory>/<profile>.ini
//
// The directory is, in order of preference, the one given to SetDirectory(),
// $LUMO_PROFILE_DIR, or the user's configuration folder followed by the
// registry key (its backslashes become folders). Every write replaces the
// file atomically, so a crash never leaves a half-written profile.
class SettingsStore {
 public:
  static SettingsStore& Instance();

  void SetRegistryKey(std::string_view key);
  void SetProfileName(std::string_view profile);
  void SetDirectory(const std::filesystem::path& directory);
  std::string RegistryKey() const;
  std::string ProfileName() const;
  std::filesystem::path FilePath() const;

  // Absent entries, and integers that do not parse, give the default.
  int GetInt(std::string_view section, std::string_view entry, int defaultValue) const;
  std::string GetString(std::string_view section, std::string_view entry, std::string_view defaultValue) const;
  bool Contains(std::string_view section, std::string_view entry) const;

  // Returns false when the file could not be written.
  bool WriteInt(std::string_view section, std::string_view entry, int value);
  bool WriteString(std::string_view section, std::string_view entry, std::string_view value);
  bool Remove(std::string_view section, std::string_view entry);

 private:
  SettingsStore();
  std::optional<std::string> Read(std::string_view section, std::string_view entry) const;
  bool Write(std::string_view section, std::string_view entry, std::string_view value);
  std::filesystem::path FilePathLocked() const;

  mutable std::mutex mutex_;
  std::string registryKey_;
  std::string profile_;
  std::filesystem::path directory_;
};

// Values are stored as they are unless they hold line breaks, quotes,
// backslashes or surrounding blanks; then they are quoted with C escapes.
std::string EncodeSettingValue(std::string_view value);
std::string DecodeSettingValue(std::string_view stored);

}  // namespace platform
