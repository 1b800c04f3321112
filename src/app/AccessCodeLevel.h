#pragma once

#include <array>
#include <optional>
#include <string_view>

// The user levels that an access code selects. 2 is not used.
enum UserLevel : int {
  kUserLevelNone = 0,
  kUserLevelService = 1,
  kUserLevelChecker = 3,
  kUserLevelFactory = 4,
  kUserLevelAdmin = 5,
};

// The levels that can have an access code, in the order start-up tries them.
inline constexpr std::array<int, 4> kAccessCodeLevels = {kUserLevelService, kUserLevelChecker, kUserLevelFactory,
                                                         kUserLevelAdmin};

// "SERVICE", "CHECKER", "FACTORY", "ADMIN"; "" for any other value.
std::string_view UserLevelName(int level);
// The level of a name, in any letter case; nothing for an unknown name.
std::optional<int> UserLevelFromName(std::string_view name);

// The application's user level: 0 until start-up has determined it. Windows
// read it to show or hide functions. Any thread may read it.
int GetUserLevel();
// Start-up sets it once; tests set the level their window needs.
void SetUserLevel(int level);
