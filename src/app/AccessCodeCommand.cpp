/*
 * Carries out the set-access-code command. The level name is checked first, so an unknown one
 * exits with 2 before any input is read. Then one line is read and the settings profile is
 * selected before the store is used; an AccessCodeError from the store exits with 1 and its
 * message. After storing, the code's characters are overwritten with NUL bytes.
 */
#include "app/AccessCodeCommand.h"

#include <istream>
#include <ostream>
#include <string>

#include "app/AccessCodeLevel.h"
#include "app/AccessCodeStore.h"
#include "app/SettingsProfile.h"
#include "platform/SettingsStore.h"

int SetAccessCodeCommand(std::string_view levelName, std::istream& in, std::ostream& out, std::ostream& err,
                         std::uint32_t iterations) {
  const std::optional<int> level = UserLevelFromName(levelName);
  if (!level) {
    err << "--set-access-code: unknown level \"" << levelName << "\" (SERVICE, CHECKER, FACTORY or ADMIN)\n";
    return 2;
  }
  std::string code;
  std::getline(in, code);
  SelectSettingsProfile();
  try {
    AccessCodeStore().SetCode(*level, code, iterations);
  } catch (const AccessCodeError& error) {
    err << "--set-access-code: " << error.what() << '\n';
    return 1;
  }
  code.assign(code.size(), '\0');
  out << "The access code of level " << UserLevelName(*level) << " is stored (as a salted hash) in "
      << platform::SettingsStore::Instance().FilePath().string() << "\n";
  return 0;
}
