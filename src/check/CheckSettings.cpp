/*
 * Reads integer and string settings through the platform profile functions, and picks which
 * settings file the tools read. An empty path stands for no file, so both getters return the
 * caller's default without touching the disk.
 */
#include "check/CheckSettings.h"

#include <cstdlib>

#include "platform/IniFile.h"

namespace check {

int CheckSettings::GetInt(std::string_view section, std::string_view key, int defaultValue) const {
  if (path_.empty()) {
    return defaultValue;
  }
  return platform::GetPrivateProfileInt(section, key, defaultValue, path_);
}

std::string CheckSettings::GetString(std::string_view section, std::string_view key,
                                     std::string_view defaultValue) const {
  if (path_.empty()) {
    return std::string(defaultValue);
  }
  return platform::GetPrivateProfileString(section, key, defaultValue, path_);
}

std::filesystem::path SettingsFileBeside(const std::filesystem::path& program) {
  std::filesystem::path file = program;
  // += joins the suffix to the whole file name instead of replacing an extension, so "tool.exe"
  // becomes "tool.exe.INI".
  file += ".INI";
  return file;
}

std::filesystem::path ChooseSettingsFile(const std::string& chosen, const std::filesystem::path& beside) {
  if (!chosen.empty()) {
    return chosen;
  }
  // A variable that is set but empty counts as unset and falls through to the file beside the
  // program.
  if (const char* variable = std::getenv(kCheckSettingsVariable); variable != nullptr && *variable != '\0') {
    return variable;
  }
  return beside;
}

}  // namespace check
