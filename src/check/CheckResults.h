#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/CResultSet.h"

// The result list of one run of the check wizard. Each entry is either a
// check's own result, "<check>.result=<value>", or one item of a check,
// "<check>.<item>.result=<value>"; the value is "OK" or "NG".
namespace check {

inline constexpr const char* kOK = "OK";
inline constexpr const char* kNG = "NG";

// The text after the first '=' of an entry ("" without one).
std::string EntryValue(std::string_view entry);

// Replaces every entry that begins with `checkName` (its items included)
// by "<checkName>.result=<value>".
void RecordResult(CResultSet& results, std::string_view checkName, std::string_view value);
// Replaces the entries of one item by "<checkName>.<item>.result=<value>".
void RecordItem(CResultSet& results, std::string_view checkName, std::string_view item, std::string_view value);
// Removes every entry of the check. A check without a name (the final
// page) owns no entries and removes nothing. Returns how many went.
std::size_t ResetResult(CResultSet& results, std::string_view checkName);
// The value of the check's own result entry, if there is one.
std::optional<std::string> ResultOf(const CResultSet& results, std::string_view checkName);
// False as soon as any entry, item or check, has the value "NG".
bool AreAllResultsOK(const CResultSet& results);

}  // namespace check
