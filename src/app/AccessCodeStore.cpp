/*
 * Keeps one salted-hash entry per user level in section kSection of a settings store, named by the
 * level. Each method first maps the level to that name, so an unknown level throws AccessCodeError
 * before the store is read or written.
 */
#include "app/AccessCodeStore.h"

#include <string>

#include "app/AccessCodeLevel.h"
#include "platform/SettingsStore.h"

namespace {

std::string_view EntryName(int level) {
  const std::string_view name = UserLevelName(level);
  if (name.empty()) {
    throw AccessCodeError("unknown user level " + std::to_string(level));
  }
  return name;
}

}  // namespace

// Binds to the process-wide settings store; only a reference is kept, so the store must outlive
// this object.
AccessCodeStore::AccessCodeStore() : store_(platform::SettingsStore::Instance()) {}

AccessCodeStore::AccessCodeStore(platform::SettingsStore& store) : store_(store) {}

bool AccessCodeStore::IsConfigured(int level) const {
  return accesscode::IsWellFormedEntry(store_.GetString(kSection, EntryName(level), ""));
}

bool AccessCodeStore::AnyConfigured() const {
  for (const int level : kAccessCodeLevels) {
    if (IsConfigured(level)) {
      return true;
    }
  }
  return false;
}

int AccessCodeStore::LevelFor(std::string_view code) const {
  // A code that normalises to empty selects no level, whatever the entries hold; otherwise the
  // first matching level wins.
  if (accesscode::Normalise(code).empty()) {
    return kUserLevelNone;
  }
  for (const int level : kAccessCodeLevels) {
    if (accesscode::EntryMatches(store_.GetString(kSection, EntryName(level), ""), code)) {
      return level;
    }
  }
  return kUserLevelNone;
}

void AccessCodeStore::SetCode(int level, std::string_view code, std::uint32_t iterations) {
  const std::string_view name = EntryName(level);
  if (accesscode::Normalise(code).empty()) {
    throw AccessCodeError("the access code is empty");
  }
  // Refusing a code that matches another level keeps LevelFor unambiguous; the level's own entry
  // may match, since it is being replaced.
  for (const int other : kAccessCodeLevels) {
    if (other != level && accesscode::EntryMatches(store_.GetString(kSection, EntryName(other), ""), code)) {
      throw AccessCodeError("this code already selects the level " + std::string(UserLevelName(other)) +
                            "; choose another one");
    }
  }
  if (!store_.WriteString(kSection, name, accesscode::MakeEntry(code, iterations))) {
    throw AccessCodeError("the settings file " + store_.FilePath().string() + " cannot be written");
  }
}

void AccessCodeStore::RemoveCode(int level) {
  store_.Remove(kSection, EntryName(level));
}
