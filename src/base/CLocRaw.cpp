/*
 * Holds a localisation file as raw UTF-16LE bytes and hands it out one UTF-8 line at a time.
 * Assign keeps two zero bytes behind the data, so unit reads at the end stay inside the buffer.
 * ReadLine moves position_ so that AtEnd turns true only after the last line.
 */
#include "base/CLocRaw.h"

#include <fstream>
#include <iterator>

bool CLocRaw::ReadFile(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    return false;
  }
  // The whole file is read in one pass; bad() reports a read failure, while reaching the end of
  // the file is expected.
  std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  if (file.bad()) {
    return false;
  }
  return Assign(bytes);
}

bool CLocRaw::Assign(std::string_view bytes) {
  dataSize_ = bytes.size();
  bytes_.assign(bytes.begin(), bytes.end());
  bytes_.push_back(0);
  bytes_.push_back(0);
  position_ = 0;
  return dataSize_ > 0;
}

void CLocRaw::DropByteOrderMark() {
  // Only the little-endian mark is removed; the read position restarts at the first unit.
  if (dataSize_ >= 2 && bytes_[0] == 0xFF && bytes_[1] == 0xFE) {
    bytes_.erase(bytes_.begin(), bytes_.begin() + 2);
    dataSize_ -= 2;
    position_ = 0;
  }
}

// A file of odd length ends in half a unit; its high byte is one of the two
// zero bytes behind the data.
std::size_t CLocRaw::UnitCount() const {
  return (dataSize_ + 1) / 2;
}

char16_t CLocRaw::UnitAt(std::size_t index) const {
  return static_cast<char16_t>(bytes_[2 * index] | (bytes_[2 * index + 1] << 8));
}

bool CLocRaw::AtEnd() const {
  return position_ > UnitCount();
}

std::string CLocRaw::ReadLine() {
  const std::size_t count = UnitCount();
  std::vector<char16_t> line;
  std::size_t i = position_;
  // For the units a, LF: the first call returns "a" and sets position 2, which is not past
  // UnitCount, so AtEnd stays false. The second call finds no unit left, returns "" and sets 3,
  // which ends reading.
  std::size_t next = count + 1;  // past the zero unit behind the data
  for (; i < count; ++i) {
    const char16_t unit = UnitAt(i);
    if (unit == u'\n' || unit == 0) {
      next = i + 1;
      break;
    }
    if (unit == u'\r' && i + 1 < count && UnitAt(i + 1) == u'\n') {
      next = i + 2;
      break;
    }
    // A CR not followed by LF is dropped and the line goes on.
    if (unit != u'\r') {
      line.push_back(unit);
    }
  }
  position_ = next;
  return ToUtf8(line);
}

std::string CLocRaw::ToUtf8(const std::vector<char16_t>& units) {
  std::string text;
  text.reserve(units.size());
  for (std::size_t i = 0; i < units.size(); ++i) {
    char32_t code = units[i];
    if (code >= 0xD800 && code <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
      // For example, D83D then DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, written as
      // four bytes.
      code = 0x10000 + ((code - 0xD800) << 10) + (units[i + 1] - 0xDC00);
      ++i;
    } else if (code >= 0xD800 && code <= 0xDFFF) {
      code = 0xFFFD;
    }
    if (code < 0x80) {
      text += static_cast<char>(code);
    } else if (code < 0x800) {
      text += static_cast<char>(0xC0 | (code >> 6));
      text += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
      text += static_cast<char>(0xE0 | (code >> 12));
      text += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      text += static_cast<char>(0x80 | (code & 0x3F));
    } else {
      text += static_cast<char>(0xF0 | (code >> 18));
      text += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
      text += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      text += static_cast<char>(0x80 | (code & 0x3F));
    }
  }
  return text;
}
