/*
 * Builds a localisation table from a CLocRaw. Every non-comment line is kept with its escapes
 * resolved, then the language table and the index of "English=" lines are built over those lines.
 * A lookup finds the key's first English line, then searches the block below it, up to a blank
 * line, for the line of the language's table name.
 */
#include "base/CLocText.h"

#include <cctype>
#include <utility>

#include "base/CLocRaw.h"

namespace {

constexpr std::string_view kEntryStart = "English=";
constexpr std::string_view kTableStart = "1033=English";
// A Windows language identifier keeps its primary language in the low ten bits; 0x400 is
// sublanguage 1 in the bits above.
constexpr unsigned kPrimaryLanguageMask = 0x3FF;
constexpr unsigned kSublanguageDefault = 0x400;

void ReplaceAll(std::string& text, std::string_view from, std::string_view to) {
  std::string result;
  result.reserve(text.size());
  std::size_t start = 0;
  // Searching resumes after each match, so replaced text is not searched again.
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, start)) {
    result.append(text, start, at - start);
    result.append(to);
    start = at + from.size();
  }
  result.append(text, start, std::string::npos);
  text = std::move(result);
}

// Leading blanks, an optional sign, then decimal digits up to the first
// other character; no digits give 0. Wraps like the 32-bit value it is.
unsigned ReadDecimal(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) {
    ++i;
  }
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  unsigned value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = value * 10u + static_cast<unsigned>(text[i] - '0');
  }
  return negative ? 0u - value : value;
}

}  // namespace

// Clear runs only once the file was read, so a false result leaves the table as it was.
bool CLocText::Load(const std::filesystem::path& path) {
  CLocRaw raw;
  if (!raw.ReadFile(path)) {
    return false;
  }
  return Read(raw);
}

bool CLocText::LoadBytes(std::string_view bytes) {
  CLocRaw raw;
  if (!raw.Assign(bytes)) {
    return false;
  }
  return Read(raw);
}

void CLocText::Clear() {
  languageIds_.clear();
  languageNames_.clear();
  lines_.clear();
  firstEntryLine_.clear();
}

bool CLocText::Read(CLocRaw& raw) {
  Clear();
  raw.DropByteOrderMark();
  while (!raw.AtEnd()) {
    AppendLine(raw.ReadLine());
  }
  BuildLanguageTable();
  BuildEntryIndex();
  return true;
}

void CLocText::AppendLine(std::string line) {
  if (!line.empty() && (line.front() == '\'' || line.front() == ';')) {
    return;  // comment: neither a line nor the end of anything
  }
  // Escapes are resolved before indexing, so a key written with \n in the file matches a key
  // holding a real line feed.
  if (line.find('\\') != std::string::npos) {
    ReplaceAll(line, "\\n", "\n");
    ReplaceAll(line, "\\t", "\t");
    ReplaceAll(line, "\\\"", "\"");
  }
  lines_.push_back(std::move(line));
}

void CLocText::BuildLanguageTable() {
  std::size_t row = 0;
  // The table starts at the line that is exactly kTableStart, which becomes its first row, and
  // runs to the first empty line.
  while (row < lines_.size() && lines_[row] != kTableStart) {
    ++row;
  }
  for (; row < lines_.size() && !lines_[row].empty(); ++row) {
    const std::string& line = lines_[row];
    const std::size_t equals = line.find('=');
    if (equals == std::string::npos) {
      continue;
    }
    const unsigned id = ReadDecimal(std::string_view(line).substr(0, equals));
    // Rows whose text before '=' reads as 0, such as a name without digits, are left out.
    if (id == 0) {
      continue;
    }
    languageIds_.push_back(id);
    languageNames_.push_back(line.substr(equals + 1));
  }
}

void CLocText::BuildEntryIndex() {
  for (std::size_t i = 0; i < lines_.size(); ++i) {
    if (lines_[i].starts_with(kEntryStart)) {
      firstEntryLine_.emplace(lines_[i].substr(kEntryStart.size()), i);  // keeps the first
    }
  }
}

std::string CLocText::LanguageName(unsigned languageId) const {
  const auto firstRow = [this](auto matches) -> std::string {
    for (std::size_t i = 0; i < languageIds_.size(); ++i) {
      if (matches(languageIds_[i])) {
        return languageNames_[i];
      }
    }
    return {};
  };
  const unsigned primary = languageId & kPrimaryLanguageMask;
  std::string name = firstRow([languageId](unsigned id) { return id == languageId; });
  if (name.empty()) {
    // For example, 2057 (0x809) has primary 9; with no row of its own it takes the row of 0x409,
    // that is 1033.
    name = firstRow([primary](unsigned id) { return id == (primary | kSublanguageDefault); });
  }
  if (name.empty()) {
    name = firstRow([primary](unsigned id) { return (id & kPrimaryLanguageMask) == primary; });
  }
  return name;
}

std::string CLocText::Lookup(std::string_view key, unsigned languageId) const {
  const auto entry = firstEntryLine_.find(std::string(key));
  if (entry == firstEntryLine_.end()) {
    return std::string(key);
  }
  const std::string prefix = LanguageName(languageId) + "=";
  // The search stays within the key's block, ending at the first empty line; a matching line with
  // nothing after '=' counts as no translation and returns the key.
  for (std::size_t i = entry->second + 1; i < lines_.size() && !lines_[i].empty(); ++i) {
    if (lines_[i].starts_with(prefix)) {
      if (lines_[i].size() > prefix.size()) {
        return lines_[i].substr(prefix.size());
      }
      break;
    }
  }
  return std::string(key);
}
