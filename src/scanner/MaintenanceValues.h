#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "link/DataPages.h"

class CScanner;

// The values of the two service data pages that the maintenance windows and
// lumoctl read and set: usage counters, sleep mode, maximum document length.
// Every change reads the page first and writes it back whole, so the bytes
// not named here stay as they were; every write is followed by a read back.
// Command errors leave as CCmdError.
namespace maintenance {

// ---- usage counters (first page, 32-bit big-endian) ----

struct CounterField {
  const char* name;  // as lumoctl names it
  std::size_t offset;
};

inline constexpr std::size_t kTotalCount = 4;
inline constexpr std::size_t kFeedCount = 28;  // the feed counter behind the roller count
inline constexpr std::size_t kJamP01 = 32;
inline constexpr std::size_t kJamP02 = 36;
inline constexpr std::size_t kJamP03 = 40;
inline constexpr std::size_t kReplacement1 = 68;
inline constexpr std::size_t kReplacement2 = 76;
inline constexpr std::size_t kReplacement3 = 84;

// The counters an engineer may set, in the order the Counter window shows them.
inline constexpr std::array<CounterField, 7> kEditableCounters = {{
    {"total", kTotalCount},
    {"jam1", kJamP01},
    {"jam2", kJamP02},
    {"jam3", kJamP03},
    {"replacement1", kReplacement1},
    {"replacement2", kReplacement2},
    {"replacement3", kReplacement3},
}};

// The offset of the settable counter called `name` ("jam" stands for "jam1").
std::optional<std::size_t> CounterOffset(std::string_view name);

// Feed counter minus replacement 1 count, in 32-bit arithmetic: a feed
// counter below the replacement count gives a large number.
std::uint32_t RollerCount(const CServiceData& page);

// A counter as typed: unsigned decimal digits that fit 32 bits.
std::optional<std::uint32_t> ParseCounter(std::string_view text);

using CounterValue = std::pair<std::size_t, std::uint32_t>;  // offset, value

// Reads a fresh page, stores each value at its offset, writes the page and
// returns it as read back.
CServiceData WriteCounters(CScanner& scanner, std::span<const CounterValue> values);

// After a roller replacement: replacement 1, 2 and 3 take the feed counter,
// so the roller count starts again at 0. Returns the page read back.
CServiceData ResetRollerCount(CScanner& scanner);

// ---- serial number (first page) ----

// Writes at most the first 15 characters and returns the number read back.
std::string WriteSerialNumber(CScanner& scanner, std::string_view text);

// ---- second page: sleep mode and maximum document length ----

inline constexpr std::size_t kSleepSetting = 12;
inline constexpr std::size_t kMaxDocumentLength = 16;  // micrometres
inline constexpr std::uint32_t kSleepOnValue = 10000;
inline constexpr std::uint32_t kLongDocument = 1000000;  // 1000.0 mm
inline constexpr std::uint32_t kShortDocument = 355600;  // 355.6 mm

// Any non-zero setting means the scanner goes to sleep.
bool IsSleepOn(std::uint32_t setting);
std::uint32_t ReadSleepSetting(CScanner& scanner);
// Stores 10000 (on) or 0 (off); returns the setting read back.
std::uint32_t WriteSleepMode(CScanner& scanner, bool on);

std::uint32_t ReadMaxDocumentLength(CScanner& scanner);
// Stores `micrometres`; returns the length read back.
std::uint32_t WriteMaxDocumentLength(CScanner& scanner, std::uint32_t micrometres);
// "%0.1f(mm)" of the length in millimetres: 355600 gives "355.6(mm)".
std::string LengthText(std::uint32_t micrometres);

}  // namespace maintenance
