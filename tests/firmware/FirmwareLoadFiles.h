#pragma once

// Builds Motorola S-record files for the firmware load tests.

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace firmtest {

// One S1, S2 or S3 line (type 1, 2, 3) with a correct count and checksum.
inline std::string Line(int type, std::uint32_t address, const std::vector<std::uint8_t>& data) {
  const int addressBytes = type + 1;
  const auto count = static_cast<unsigned>(addressBytes + data.size() + 1);
  unsigned sum = count;
  char text[16];
  std::snprintf(text, sizeof text, "S%d%02X", type, count);
  std::string line = text;
  for (int index = addressBytes - 1; index >= 0; --index) {
    const unsigned byte = (address >> (8 * index)) & 0xFF;
    sum += byte;
    std::snprintf(text, sizeof text, "%02X", byte);
    line += text;
  }
  for (std::uint8_t byte : data) {
    sum += byte;
    std::snprintf(text, sizeof text, "%02X", byte);
    line += text;
  }
  std::snprintf(text, sizeof text, "%02X", ~sum & 0xFF);
  return line + text;
}

// Bytes that differ from erased flash and from one another.
inline std::vector<std::uint8_t> Pattern(std::size_t length, unsigned seed) {
  std::vector<std::uint8_t> bytes(length);
  std::uint32_t state = seed * 2654435761u + 7;
  for (auto& byte : bytes) {
    state = state * 1103515245u + 12345u;
    byte = static_cast<std::uint8_t>(state >> 16);
  }
  return bytes;
}

// A file being put together line by line.
class SRecordFile {
 public:
  SRecordFile() { lines_.push_back("S00600004844521B"); }

  // `bytes` at `address` as S3 lines of `perLine` data bytes.
  SRecordFile& Data(std::uint32_t address, const std::vector<std::uint8_t>& bytes, std::size_t perLine = 32,
                    int type = 3) {
    for (std::size_t offset = 0; offset < bytes.size(); offset += perLine) {
      const auto end = std::min(bytes.size(), offset + perLine);
      lines_.push_back(Line(type, static_cast<std::uint32_t>(address + offset),
                            std::vector<std::uint8_t>(bytes.begin() + static_cast<long>(offset),
                                                      bytes.begin() + static_cast<long>(end))));
    }
    return *this;
  }
  SRecordFile& Raw(std::string line) {
    lines_.push_back(std::move(line));
    return *this;
  }
  // 1-based number of the line added last.
  int LastLineNumber() const { return static_cast<int>(lines_.size()); }

  std::filesystem::path Save(const std::filesystem::path& path) const {
    std::ofstream out(path, std::ios::binary);
    for (const auto& line : lines_) {
      out << line << "\r\n";
    }
    out << "S70500000000FA\r\n";
    return path;
  }

 private:
  std::vector<std::string> lines_;
};

}  // namespace firmtest
