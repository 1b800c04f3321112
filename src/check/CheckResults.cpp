/*
 * Keeps check results as text lines "name.result=value" in the shared CResultSet, replacing older
 * lines of the same name on each record and reading values back by prefix.
 */
#include "check/CheckResults.h"

namespace check {
namespace {

constexpr std::string_view kResultSuffix = ".result=";

}  // namespace

std::string EntryValue(std::string_view entry) {
  // The value is everything after the first '='; "Motor.result=OK" gives "OK", and a line without
  // '=' gives an empty string.
  const auto equals = entry.find('=');
  return equals == std::string_view::npos ? std::string() : std::string(entry.substr(equals + 1));
}

void RecordResult(CResultSet& results, std::string_view checkName, std::string_view value) {
  const std::string prefix(checkName);
  results.Modify([&](std::list<std::string>& lines) {
    // Every line that starts with the check name goes, its item lines included, before the new
    // result line is appended.
    lines.remove_if([&](const std::string& line) { return line.starts_with(prefix); });
    lines.push_back(prefix + std::string(kResultSuffix) + std::string(value));
  });
}

void RecordItem(CResultSet& results, std::string_view checkName, std::string_view item, std::string_view value) {
  // Item "Speed" of check "Motor" with value "12" becomes "Motor.Speed.result=12".
  const std::string key = std::string(checkName) + "." + std::string(item);
  results.Modify([&](std::list<std::string>& lines) {
    lines.remove_if([&](const std::string& line) { return line.starts_with(key); });
    lines.push_back(key + std::string(kResultSuffix) + std::string(value));
  });
}

std::size_t ResetResult(CResultSet& results, std::string_view checkName) {
  // An empty check name removes nothing and returns 0.
  if (checkName.empty()) {
    return 0;
  }
  return results.RemoveWithPrefix(checkName);
}

std::optional<std::string> ResultOf(const CResultSet& results, std::string_view checkName) {
  const std::string own = std::string(checkName) + std::string(kResultSuffix);
  std::optional<std::string> value;
  results.Walk([&](const std::list<std::string>& lines) {
    for (const std::string& line : lines) {
      if (line.starts_with(own)) {
        // The last matching line wins.
        value = line.substr(own.size());
      }
    }
  });
  return value;
}

bool AreAllResultsOK(const CResultSet& results) {
  bool allOk = true;
  results.Walk([&](const std::list<std::string>& lines) {
    for (const std::string& line : lines) {
      if (EntryValue(line) == kNG) {
        allOk = false;
      }
    }
  });
  return allOk;
}

}  // namespace check
