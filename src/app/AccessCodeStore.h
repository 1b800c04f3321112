#pragma once

#include <cstdint>
#include <stdexcept>
#include <string_view>

#include "app/AccessCode.h"

namespace platform {
class SettingsStore;
}

// Refused change of an access code (empty code, unknown level, a code that
// another level already has, a settings file that cannot be written).
class AccessCodeError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The access codes of the user levels as the settings store keeps them:
// section "Access", one entry per level name ("SERVICE", "CHECKER",
// "FACTORY", "ADMIN") holding the salted hash of that level's code. There
// are no built-in codes; a level without a well-formed entry cannot be
// chosen.
class AccessCodeStore {
 public:
  static constexpr std::string_view kSection = "Access";

  AccessCodeStore();
  explicit AccessCodeStore(platform::SettingsStore& store);

  bool IsConfigured(int level) const;
  bool AnyConfigured() const;
  // The level whose code `code` is (levels tried in the order of
  // kAccessCodeLevels), or kUserLevelNone.
  int LevelFor(std::string_view code) const;
  // Stores the hash of a new code for `level`, replacing the old one.
  void SetCode(int level, std::string_view code, std::uint32_t iterations = accesscode::kDefaultIterations);
  void RemoveCode(int level);

 private:
  platform::SettingsStore& store_;
};
