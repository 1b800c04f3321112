#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

// Every text shown to the operator is looked up with its English text as the
// key; a localisation file may supply a translation for the user's language.

void SetLocLanguage(unsigned languageId);
unsigned GetLocLanguage();

// Length in bytes of the lookup's result. The first lookup of the process
// searches for the file; when none is found, no later lookup searches again
// (LoadLocFile does, on request).
std::size_t GetLocTextLength(const char* key);
// Copies the lookup's result with its terminating NUL into buffer.
char* GetLocText(char* buffer, const char* key);

// The translation of `english` for the current language, or `english`.
std::string LocText(std::string_view english);

// Reads the first localisation file found on the search paths.
bool LoadLocFile();

// Where LoadLocFile looks, in order: the file named by $LUMO_LOC_FILE, then
// "./5270CTool.LOC" and "./VoruvudIzad.LOC" in the current directory, then
// <program dir>/../share/lumotool/VoruvudIzad.LOC.
std::vector<std::filesystem::path> LocFileSearchPaths();

// Empties the process-wide table, so that the next lookup reads the search
// paths again. For tests only.
void ResetLocTextForTests();

// The Windows language identifier for the user's locale (LC_ALL,
// LC_MESSAGES, LANG); 1033 when unknown.
unsigned UserDefaultLanguageId();

// The Windows language identifier of one locale name such as "de_DE.UTF-8",
// "es_MX" or "fr"; 1033 for "C", "POSIX", empty and unknown names.
unsigned LanguageIdFromLocale(std::string_view locale);

// The dialog font from the translation of "MS Sans Serif/8".
struct LocFont {
  std::string face;
  int pointSize = 8;
};
LocFont GetLocDialogFont();
