/*
 * Parses INI text into ordered sections, answers lookups on them and writes them back out. Every
 * lookup finds sections through FindSection and keys through EqualsNoCase, so neither depends on
 * letter case. Serialize writes only sections and entries, so comments, blank lines and the
 * original spacing are lost on a round trip.
 */
#include "platform/IniDocument.h"

#include <algorithm>
#include <cctype>

namespace platform {

bool EqualsNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           // The cast to unsigned char keeps bytes above 127 within the range that tolower
           // accepts.
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

std::string_view TrimBlanks(std::string_view text) {
  // Newline and carriage return count as blanks, so a line split on '\n' from a CRLF file loses
  // its trailing '\r'.
  const auto isBlank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!text.empty() && isBlank(text.front())) {
    text.remove_prefix(1);
  }
  while (!text.empty() && isBlank(text.back())) {
    text.remove_suffix(1);
  }
  return text;
}

IniDocument IniDocument::Parse(std::string_view text) {
  IniDocument document;
  Section* current = nullptr;
  while (!text.empty()) {
    const auto end = text.find('\n');
    std::string_view line = TrimBlanks(text.substr(0, end));
    // The last line needs no newline: with no '\n' left, the rest is taken and text becomes empty.
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    if (line.empty() || line.front() == ';') {
      continue;
    }
    if (line.front() == '[') {
      const auto close = line.find(']');
      // The name runs from after '[' to the first ']', or to the end of the line when there is
      // none. "[ Main ]" gives "Main", and text after ']' is ignored.
      const auto name = TrimBlanks(line.substr(1, close == std::string_view::npos ? line.size() - 1 : close - 1));
      // A repeated header reopens the earlier section of that name, so the entries merge. current
      // stays valid because sections_ only grows here, where current is set anew.
      current = document.FindSection(name);
      if (current == nullptr) {
        document.sections_.push_back(Section{std::string(name), {}});
        current = &document.sections_.back();
      }
      continue;
    }
    const auto equals = line.find('=');
    // Entries before the first header and lines without '=' are dropped. A value may itself
    // contain '=', since only the first one splits the line.
    if (current == nullptr || equals == std::string_view::npos) {
      continue;
    }
    const auto key = TrimBlanks(line.substr(0, equals));
    const auto value = TrimBlanks(line.substr(equals + 1));
    // The first occurrence of a key wins, as with the old profile reader.
    const bool known = std::any_of(current->entries.begin(), current->entries.end(),
                                   [&](const Entry& entry) { return EqualsNoCase(entry.key, key); });
    if (!known) {
      current->entries.push_back(Entry{std::string(key), std::string(value)});
    }
  }
  return document;
}

std::string IniDocument::Serialize() const {
  std::string text;
  for (const auto& section : sections_) {
    // A blank line separates sections; values are written as stored, with no quotes and no blanks
    // around '='.
    if (!text.empty()) {
      text += '\n';
    }
    text += '[' + section.name + "]\n";
    for (const auto& entry : section.entries) {
      text += entry.key + '=' + entry.value + '\n';
    }
  }
  return text;
}

IniDocument::Section* IniDocument::FindSection(std::string_view name) {
  auto found = std::find_if(sections_.begin(), sections_.end(),
                            [&](const Section& section) { return EqualsNoCase(section.name, name); });
  return found == sections_.end() ? nullptr : &*found;
}

const IniDocument::Section* IniDocument::FindSection(std::string_view name) const {
  auto found = std::find_if(sections_.begin(), sections_.end(),
                            [&](const Section& section) { return EqualsNoCase(section.name, name); });
  return found == sections_.end() ? nullptr : &*found;
}

std::optional<std::string> IniDocument::Get(std::string_view section, std::string_view key) const {
  const Section* found = FindSection(section);
  if (found == nullptr) {
    return std::nullopt;
  }
  for (const auto& entry : found->entries) {
    if (EqualsNoCase(entry.key, key)) {
      return entry.value;
    }
  }
  return std::nullopt;
}

void IniDocument::Set(std::string_view section, std::string_view key, std::string_view value) {
  Section* found = FindSection(section);
  if (found == nullptr) {
    sections_.push_back(Section{std::string(section), {}});
    found = &sections_.back();
  }
  // An existing key keeps its place and spelling and only takes the new value. A new key goes to
  // the end of its section, and a missing section is appended to the document.
  for (auto& entry : found->entries) {
    if (EqualsNoCase(entry.key, key)) {
      entry.value = std::string(value);
      return;
    }
  }
  found->entries.push_back(Entry{std::string(key), std::string(value)});
}

bool IniDocument::Remove(std::string_view section, std::string_view key) {
  Section* found = FindSection(section);
  if (found == nullptr) {
    return false;
  }
  auto& entries = found->entries;
  const auto before = entries.size();
  // Every entry matching the key is removed; the section stays even when it becomes empty.
  entries.erase(
      std::remove_if(entries.begin(), entries.end(), [&](const Entry& entry) { return EqualsNoCase(entry.key, key); }),
      entries.end());
  return entries.size() != before;
}

}  // namespace platform
