// Settings files in INI form are edited by hand on production lines: reading
// one, and every value in it, must cope with any bytes.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/IniDocument.h"
#include "platform/IniFile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const platform::IniFile file = platform::IniFile::FromText(text);
  const platform::IniDocument& document = file.Document();

  // What the document holds survives writing it out and reading it back.
  const platform::IniDocument reread = platform::IniDocument::Parse(document.Serialize());

  std::size_t sections = 0;
  for (const auto& section : document.Sections()) {
    if (++sections > 16) {
      break;
    }
    std::size_t entries = 0;
    for (const auto& entry : section.entries) {
      if (++entries > 16) {
        break;
      }
      file.GetInt(section.name, entry.key, 7);
      const std::size_t bufferSize = entry.value.size() % 7;
      const std::string value = file.GetString(section.name, entry.key, "default", bufferSize);
      if (bufferSize > 0 && value.size() >= bufferSize) {
        __builtin_trap();
      }
      if (reread.Get(section.name, entry.key) != document.Get(section.name, entry.key)) {
        __builtin_trap();
      }
    }
  }

  platform::ReadProfileInteger(text);
  file.GetString("Firmware Version Check", "MAIN", "????");
  file.GetInt("USS Check", "Level.Min", 118);
  return 0;
}
