/*
 * Reads and writes text settings through the process-wide settings store, keeping a current and a
 * loaded value.
 */
#include "base/CVxeArchiveString.h"

#include "platform/SettingsStore.h"

std::string LoadString(CVxeArchiveString& archive, std::string_view section, std::string_view entry,
                       std::string_view defaultValue) {
  std::string value = platform::SettingsStore::Instance().GetString(section, entry, defaultValue);
  archive.loadedValue_ = value;
  archive.value_ = value;
  archive.SetOrigin(std::string(section), std::string(entry));
  return value;
}

bool SaveString(const CVxeArchiveString& archive) {
  // Without a load there is no section or entry to write to, and an unchanged text is skipped.
  if (!archive.IsLoaded() || !archive.IsModified()) {
    return false;
  }
  return platform::SettingsStore::Instance().WriteString(archive.GetSection(), archive.GetEntry(), archive.Get());
}
