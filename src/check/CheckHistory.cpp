/*
 * Writes and reads the check history as JSON lines: ToJsonLine and ParseHistoryLine convert one
 * record each way, AppendHistory adds a line with POSIX calls and syncs it, and ReadHistory parses
 * every non-empty line, counting those that do not parse instead of stopping.
 */
#include "check/CheckHistory.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <fstream>

#include "check/Json.h"
#include "platform/SettingsStore.h"

namespace check {
namespace {

// Writes all of `bytes`, going on after interrupted or partial writes.
bool WriteAll(int fd, const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t written = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (written < 0) {
      if (errno == EINTR) {
        continue;
      }
      return false;
    }
    done += static_cast<std::size_t>(written);
  }
  return true;
}

// True when the file is empty or its last byte ends a line.
bool EndsWithLineEnd(int fd) {
  const off_t size = ::lseek(fd, 0, SEEK_END);
  // An empty file needs no separator; a failing lseek (-1) is handled the same way.
  if (size <= 0) {
    return true;
  }
  char last = '\n';
  // pread leaves the file offset alone; a failed read counts as no line end, so a newline is
  // added.
  return ::pread(fd, &last, 1, size - 1) == 1 && last == '\n';
}

}  // namespace

std::filesystem::path DefaultHistoryPath() {
  return platform::SettingsStore::Instance().FilePath().parent_path() / kHistoryFileName;
}

std::string HistoryTimeNow() {
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
  // gmtime_r gives UTC, matching the trailing Z; the 20-character result fits the 32-byte buffer.
  gmtime_r(&now, &utc);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
  return text;
}

std::string ToJsonLine(const HistoryRecord& record) {
  // Keys go out in the order time, serial, part, firmware, sdram, entries, verdict; a record
  // without an SDRAM size and with no entries ends with "sdram":null,"entries":[],"verdict":"NG"}
  // when its verdict is NG.
  std::string line =
      "{\"time\":" + json::Quote(record.time) + ",\"serial\":" + json::Quote(record.serialNumber) +
      ",\"part\":" + json::Quote(record.partNumber) + ",\"firmware\":" + json::Quote(record.firmwareRevision) +
      ",\"sdram\":" + (record.sdramSize ? std::to_string(*record.sdramSize) : std::string("null")) + ",\"entries\":[";
  for (std::size_t i = 0; i < record.entries.size(); ++i) {
    if (i != 0) {
      line += ',';
    }
    line += json::Quote(record.entries[i]);
  }
  line += std::string("],\"verdict\":") + (record.ok ? "\"OK\"" : "\"NG\"") + "}";
  return line;
}

std::optional<HistoryRecord> ParseHistoryLine(const std::string& line) {
  const auto value = json::Parse(line);
  const json::Object* object = value ? value->AsObject() : nullptr;
  if (object == nullptr) {
    return std::nullopt;
  }
  const auto text = [object](const char* key) -> const std::string* {
    const auto found = object->find(key);
    return found == object->end() ? nullptr : found->second.AsString();
  };
  HistoryRecord record;
  const std::string* time = text("time");
  const std::string* serial = text("serial");
  const std::string* part = text("part");
  const std::string* firmware = text("firmware");
  const std::string* verdict = text("verdict");
  const auto entries = object->find("entries");
  const auto sdram = object->find("sdram");
  // All five text fields, an entries array and an sdram key must be present; sdram itself may hold
  // any value.
  if (time == nullptr || serial == nullptr || part == nullptr || firmware == nullptr || verdict == nullptr ||
      entries == object->end() || entries->second.AsArray() == nullptr || sdram == object->end()) {
    return std::nullopt;
  }
  if (*verdict != "OK" && *verdict != "NG") {
    return std::nullopt;
  }
  record.time = *time;
  record.serialNumber = *serial;
  record.partNumber = *part;
  record.firmwareRevision = *firmware;
  record.ok = *verdict == "OK";
  // A number outside 0 to 4294967295 rejects the line; any other sdram value, null included,
  // leaves the size empty. A fractional size is cut by the cast.
  if (const double* size = sdram->second.AsNumber()) {
    if (*size < 0 || *size > 4294967295.0) {
      return std::nullopt;
    }
    record.sdramSize = static_cast<std::uint32_t>(*size);
  }
  for (const json::Value& entry : *entries->second.AsArray()) {
    const std::string* entryText = entry.AsString();
    // A single non-text entry rejects the whole line.
    if (entryText == nullptr) {
      return std::nullopt;
    }
    record.entries.push_back(*entryText);
  }
  return record;
}

bool AppendHistory(const std::filesystem::path& path, const HistoryRecord& record) {
  std::error_code ignored;
  // A failure here is ignored; open then fails and the append returns false.
  std::filesystem::create_directories(path.parent_path(), ignored);
  const int fd = ::open(path.c_str(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) {
    return false;
  }
  // O_APPEND puts every write at the end, and the separator and the record go out in one WriteAll
  // call.
  std::string bytes = EndsWithLineEnd(fd) ? "" : "\n";
  bytes += ToJsonLine(record) + "\n";
  const bool written = WriteAll(fd, bytes) && ::fsync(fd) == 0;
  // The descriptor is closed even when writing or syncing failed; both must succeed for true.
  return ::close(fd) == 0 && written;
}

HistoryContents ReadHistory(const std::filesystem::path& path) {
  HistoryContents contents;
  // A missing file leaves the stream failed, so the loop never runs and the contents are empty.
  std::ifstream file(path, std::ios::binary);
  std::string line;
  while (std::getline(file, line)) {
    if (line.empty()) {
      continue;
    }
    if (auto record = ParseHistoryLine(line)) {
      contents.records.push_back(std::move(*record));
    } else {
      ++contents.damagedLines;
    }
  }
  return contents;
}

}  // namespace check
