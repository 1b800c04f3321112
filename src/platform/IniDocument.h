#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// The contents of an INI-style file: sections of "key=value" entries, kept
// in file order. Section and key names compare without regard to letter
// case; blanks around names and values are trimmed; lines starting with ';'
// are comments. Parsing never fails: lines that are neither a section header
// nor an entry are skipped, as the old platform's profile reader skipped them.
class IniDocument {
 public:
  struct Entry {
    std::string key;
    std::string value;
  };
  struct Section {
    std::string name;
    std::vector<Entry> entries;
  };

  static IniDocument Parse(std::string_view text);
  std::string Serialize() const;

  std::optional<std::string> Get(std::string_view section, std::string_view key) const;
  void Set(std::string_view section, std::string_view key, std::string_view value);
  bool Remove(std::string_view section, std::string_view key);

  const std::vector<Section>& Sections() const { return sections_; }

 private:
  Section* FindSection(std::string_view name);
  const Section* FindSection(std::string_view name) const;

  std::vector<Section> sections_;
};

bool EqualsNoCase(std::string_view a, std::string_view b);
std::string_view TrimBlanks(std::string_view text);

}  // namespace platform
