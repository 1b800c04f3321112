#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

// The check history: one JSON line per finished run of the check wizard,
// appended to check-history.jsonl in the settings folder, so that quality
// engineers can look up what a scanner showed when it left the line.
namespace check {

struct HistoryRecord {
  std::string time;  // UTC, "2026-12-13T05:12:00Z"
  std::string serialNumber;
  std::string partNumber;
  std::string firmwareRevision;
  std::optional<std::uint32_t> sdramSize;  // none: it could not be read
  std::vector<std::string> entries;        // the result list as it stood
  bool ok = false;                         // the verdict

  bool operator==(const HistoryRecord&) const = default;
};

inline constexpr const char* kHistoryFileName = "check-history.jsonl";

// check-history.jsonl beside the settings store's file.
std::filesystem::path DefaultHistoryPath();

// The current time as HistoryRecord::time writes it.
std::string HistoryTimeNow();

std::string ToJsonLine(const HistoryRecord& record);
// Nothing for a line that is not a complete record.
std::optional<HistoryRecord> ParseHistoryLine(const std::string& line);

// Appends the record as one line with a single write, then syncs. A line
// that an earlier crash cut short is ended first, so it can never swallow
// the new record. False when the file cannot be written.
bool AppendHistory(const std::filesystem::path& path, const HistoryRecord& record);

struct HistoryContents {
  std::vector<HistoryRecord> records;
  std::size_t damagedLines = 0;  // lines that are not a complete record
};
// Every record of the file (none when it does not exist).
HistoryContents ReadHistory(const std::filesystem::path& path);

}  // namespace check
