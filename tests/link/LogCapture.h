#pragma once

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "base/Log.h"
#include "support/TempDir.h"

namespace linktest {

// Sends the log to a fresh file for the life of the object and gives back
// the texts of its records, without their time-stamp prefixes and with CR LF
// turned back into LF.
class LogCapture {
 public:
  LogCapture() { SetLogFile((dir_ / "capture.log").string()); }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;
  ~LogCapture() { SetLogFile(""); }

  std::vector<std::string> Records() const {
    std::ifstream file(dir_ / "capture.log", std::ios::binary);
    std::stringstream content;
    content << file.rdbuf();
    std::string text = content.str();
    std::string plain;
    for (std::size_t i = 0; i < text.size(); ++i) {
      if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
        continue;
      }
      plain += text[i];
    }
    // Every record starts with the prefix "...   ID(%8X) : ".
    std::vector<std::string> records;
    const std::string marker = ") : ";
    std::size_t pos = plain.find(marker);
    while (pos != std::string::npos) {
      const std::size_t start = pos + marker.size();
      const std::size_t next = plain.find(marker, start);
      std::string record = plain.substr(start, next == std::string::npos ? std::string::npos : next - start);
      if (next != std::string::npos) {
        // Cut off the next record's prefix, which begins with the year.
        const std::size_t prefixStart = record.rfind("\n");
        record = record.substr(0, prefixStart == std::string::npos ? 0 : prefixStart + 1);
      }
      records.push_back(record);
      pos = next;
    }
    return records;
  }

 private:
  testsupport::TempDir dir_;
};

}  // namespace linktest
