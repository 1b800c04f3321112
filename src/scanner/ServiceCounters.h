#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

class CScanner;

// The counters of the first service data page (32-bit, big-endian) and the
// values the main windows show from it.
namespace servicecounters {

inline constexpr std::size_t kTotalCountOffset = 4;
// Every counter that clearing sets to 0.
inline constexpr std::array<std::size_t, 11> kCounterOffsets = {4, 28, 32, 36, 40, 68, 72, 76, 80, 84, 88};

// Reads the page, sets every counter to 0 and writes the page back.
// Command errors leave as CCmdError.
void ClearAll(CScanner& scanner);

struct Summary {
  std::int32_t totalCount = 0;
  std::string serialNumber;
};

// The total count and the serial number; none of them in boot mode, and
// zero / empty when the page can't be read.
Summary Read(CScanner& scanner);

}  // namespace servicecounters
