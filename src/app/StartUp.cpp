/*
 * Decides the start-up user level and the device names to try. It reaches the windows only through
 * StartUpWindows, so this logic runs without a window system.
 */
#include "app/StartUp.h"

#include "app/AccessCodeLevel.h"
#include "app/AccessCodeStore.h"
#include "app/StartUpKeyFile.h"
#include "base/CVxeArchiveString.h"
#include "base/Product.h"

std::vector<std::string> CandidateDeviceNames(int userLevel) {
  std::vector<std::string> names(product::kDeviceNames.begin(), product::kDeviceNames.end());
  // The ADMIN list gets its first name again at the end, so that name appears twice.
  if (userLevel == kUserLevelAdmin) {
    names.push_back(names.front());
  }
  return names;
}

std::optional<int> DetermineUserLevel(const AccessCodeStore& codes, const std::filesystem::path& keyFile,
                                      StartUpWindows& windows) {
  if (const int level = codes.LevelFor(ReadKeyFileCode(keyFile)); level != kUserLevelNone) {
    return level;
  }
  CVxeArchiveString storedKey;
  if (const int level = codes.LevelFor(LoadString(storedKey, "General", "Key", "")); level != kUserLevelNone) {
    return level;
  }
  auto reason = codes.AnyConfigured() ? StartUpWindows::PasswordReason::FirstAsk
                                      : StartUpWindows::PasswordReason::NoCodesConfigured;
  for (;;) {
    const std::optional<std::string> typed = windows.AskAccessCode(reason);
    if (!typed) {
      return std::nullopt;
    }
    if (const int level = codes.LevelFor(*typed); level != kUserLevelNone) {
      return level;
    }
    // Without any configured code the reason stays NoCodesConfigured through every retry, so the
    // window keeps explaining how to set a code instead of reporting a wrong one.
    if (reason != StartUpWindows::PasswordReason::NoCodesConfigured) {
      reason = StartUpWindows::PasswordReason::WrongCode;
    }
  }
}
