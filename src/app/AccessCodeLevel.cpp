/*
 * Maps user levels to and from their names and keeps the application's current level in one
 * process-wide atomic.
 */
#include "app/AccessCodeLevel.h"

#include <atomic>
#include <cctype>
#include <string>

namespace {

std::atomic<int>& CurrentLevel() {
  // A function-local static is created on first use and holds kUserLevelNone until SetUserLevel is
  // called.
  static std::atomic<int> level{kUserLevelNone};
  return level;
}

}  // namespace

std::string_view UserLevelName(int level) {
  switch (level) {
    case kUserLevelService:
      return "SERVICE";
    case kUserLevelChecker:
      return "CHECKER";
    case kUserLevelFactory:
      return "FACTORY";
    case kUserLevelAdmin:
      return "ADMIN";
    default:
      return "";
  }
}

std::optional<int> UserLevelFromName(std::string_view name) {
  std::string upper(name);
  for (char& c : upper) {
    // The unsigned char cast keeps toupper defined for bytes above 127. Example: "admin" gives 5.
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  for (const int level : kAccessCodeLevels) {
    if (UserLevelName(level) == upper) {
      return level;
    }
  }
  return std::nullopt;
}

int GetUserLevel() {
  // Acquire pairs with the release store in SetUserLevel, so a reader that sees the level also
  // sees what the setter wrote before it.
  return CurrentLevel().load(std::memory_order_acquire);
}

void SetUserLevel(int level) {
  CurrentLevel().store(level, std::memory_order_release);
}
