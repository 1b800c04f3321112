#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace check {

// The check wizard's settings file: limits, thresholds and expected versions
// in INI form, one section per check. Every value is read from the file at
// the point of use, so a file edited between two runs takes effect at once;
// a missing file or key gives the caller's default.
class CheckSettings {
 public:
  // No file: every key takes its default.
  CheckSettings() = default;
  explicit CheckSettings(std::filesystem::path path) : path_(std::move(path)) {}

  const std::filesystem::path& Path() const { return path_; }

  int GetInt(std::string_view section, std::string_view key, int defaultValue) const;
  // At most 1023 characters, as the profile-string buffer held.
  std::string GetString(std::string_view section, std::string_view key, std::string_view defaultValue) const;

 private:
  std::filesystem::path path_;
};

// The environment variable that points the tools at another settings file.
inline constexpr const char* kCheckSettingsVariable = "LUMO_CHECK_SETTINGS";

// The settings file of the desktop program `program`: its path with ".INI"
// appended (lumotool -> lumotool.INI beside it).
std::filesystem::path SettingsFileBeside(const std::filesystem::path& program);

// Which file the tools read: `chosen` when it is not empty (a command-line
// option), else $LUMO_CHECK_SETTINGS when set, else `beside`.
std::filesystem::path ChooseSettingsFile(const std::string& chosen, const std::filesystem::path& beside);

}  // namespace check
