#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Every text shown to the operator is looked up with its English text as the
// key; a localisation file may supply a translation for the user's language.

void SetLocLanguage(unsigned languageId);
unsigned GetLocLanguage();

// Length in bytes of the lookup's result (reads the file on first use).
std::size_t GetLocTextLength(const char* key);
// Copies the lookup's result with its terminating NUL into buffer.
char* GetLocText(char* buffer, const char* key);

// The translation of `english` for the current language, or `english`.
std::string LocText(std::string_view english);

// Reads the first localisation file found on the search paths.
bool LoadLocFile();

// The Windows language identifier for the user's locale (LC_ALL,
// LC_MESSAGES, LANG); 1033 when unknown.
unsigned UserDefaultLanguageId();

// The dialog font from the translation of "MS Sans Serif/8".
struct LocFont {
  std::string face;
  int pointSize = 8;
};
LocFont GetLocDialogFont();
