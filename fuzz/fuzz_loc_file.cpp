// Localisation files come from wherever the operator (or an installer) put
// them: reading one, and every lookup in it, must cope with any bytes.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/CLocText.h"
#include "base/Localisation.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  CLocText table;
  if (!table.LoadBytes(bytes)) {
    return 0;
  }

  std::vector<unsigned> languages = {1033, 1031, 2058, 3082, 1041, 0, 0xFFFF, 0xFFFFFFFF};
  for (std::size_t i = 0; i < table.LanguageIds().size() && i < 8; ++i) {
    languages.push_back(table.LanguageIds()[i]);
  }

  std::vector<std::string> keys = {"MS Sans Serif/8", "Cancel", ""};
  for (const std::string& line : table.Lines()) {
    if (keys.size() >= 40) {
      break;
    }
    if (line.starts_with("English=")) {
      keys.push_back(line.substr(8));
    }
  }

  for (const std::string& key : keys) {
    for (unsigned language : languages) {
      const std::string text = table.Lookup(key, language);
      // A lookup gives the key or a non-empty translation, never an empty text
      // for a non-empty key.
      if (!key.empty() && text.empty()) {
        __builtin_trap();
      }
    }
  }

  LanguageIdFromLocale(bytes.substr(0, 64));
  return 0;
}
