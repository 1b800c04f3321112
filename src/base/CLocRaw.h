#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

// The raw contents of a localisation file: UTF-16LE text, two zero bytes
// kept behind it, and a read position that walks it line by line.
class CLocRaw {
 public:
  // Reads the whole file. False when it can't be opened or holds no bytes.
  bool ReadFile(const std::filesystem::path& path);
  // Takes the bytes of a file already in memory. False when there are none.
  bool Assign(std::string_view bytes);

  // Removes a leading byte-order mark (FF FE).
  void DropByteOrderMark();

  // True once every line, including the final one, has been read.
  bool AtEnd() const;

  // The next line as UTF-8 with every CR and LF removed. A line ends after
  // CR LF, a lone LF or a NUL unit; the last one may end with the data.
  std::string ReadLine();

  // UTF-16 units to UTF-8; a lone surrogate becomes U+FFFD.
  static std::string ToUtf8(const std::vector<char16_t>& units);

 private:
  std::size_t UnitCount() const;
  char16_t UnitAt(std::size_t index) const;

  std::vector<std::uint8_t> bytes_;  // the data, then two zero bytes
  std::size_t dataSize_ = 0;
  std::size_t position_ = 0;  // in units
};
