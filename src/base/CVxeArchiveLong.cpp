/*
 * Reads and writes integer settings through the process-wide settings store, keeping a current and
 * a loaded value.
 */
#include "base/CVxeArchiveLong.h"

#include <string>

#include "platform/SettingsStore.h"

std::int32_t LoadLong(CVxeArchiveLong& archive, std::string_view section, std::string_view entry,
                      std::int32_t defaultValue) {
  const std::int32_t value = platform::SettingsStore::Instance().GetInt(section, entry, defaultValue);
  archive.value_ = value;
  archive.loadedValue_ = value;
  archive.SetOrigin(std::string(section), std::string(entry));
  return value;
}

bool SaveLong(const CVxeArchiveLong& archive) {
  // Without a load there is no section or entry to write to, and an unchanged value is skipped.
  if (!archive.IsLoaded() || !archive.IsModified()) {
    return false;
  }
  return platform::SettingsStore::Instance().WriteInt(archive.GetSection(), archive.GetEntry(), archive.Get());
}
