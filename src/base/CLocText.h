#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class CLocRaw;

// The localisation table: the language table of a localisation file and its
// lines in file order. Lookups search the lines in file order; an index of
// the "English=" lines only shortcuts the search for a key's first entry.
class CLocText {
 public:
  // Reads one file. False when it can't be opened or holds no bytes.
  bool Load(const std::filesystem::path& path);
  // The same from the bytes of a file already in memory.
  bool LoadBytes(std::string_view bytes);

  // A file has been read (its list of lines is not empty).
  bool IsLoaded() const { return !lines_.empty(); }
  void Clear();

  // The translation of `key` for the language, or the key itself.
  std::string Lookup(std::string_view key, unsigned languageId) const;

  // The language's name in the table: its own row, else the row of its
  // primary language with sublanguage 1, else any row of its primary
  // language; empty when there is none.
  std::string LanguageName(unsigned languageId) const;

  const std::vector<unsigned>& LanguageIds() const { return languageIds_; }
  const std::vector<std::string>& LanguageNames() const { return languageNames_; }
  const std::vector<std::string>& Lines() const { return lines_; }

 private:
  bool Read(CLocRaw& raw);
  void AppendLine(std::string line);
  void BuildLanguageTable();
  void BuildEntryIndex();

  std::vector<unsigned> languageIds_;
  std::vector<std::string> languageNames_;
  std::vector<std::string> lines_;
  std::unordered_map<std::string, std::size_t> firstEntryLine_;  // key -> its first "English=" line
};
