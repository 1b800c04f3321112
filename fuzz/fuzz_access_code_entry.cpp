// The access codes' entries live in the settings file, which anybody with
// access to the workstation can edit: a damaged or tampered entry must be
// refused, never crash the start-up or stall it.
//
// Input: the stored setting value (as the settings file holds it); the
// bytes after the first NUL, if any, are the code typed in.

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "app/AccessCode.h"
#include "platform/SettingsStore.h"

namespace {

void Require(bool condition) {
  if (!condition) {
    __builtin_trap();
  }
}

// The iteration count of a well-formed entry (its second field).
std::uint32_t Iterations(std::string_view entry) {
  const auto first = entry.find(':');
  const auto second = entry.find(':', first + 1);
  std::uint32_t count = 0;
  std::from_chars(entry.data() + first + 1, entry.data() + second, count);
  return count;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const auto split = input.find('\0');
  const std::string_view stored = input.substr(0, split);
  const std::string_view code = split == std::string_view::npos ? std::string_view{} : input.substr(split + 1);

  const std::string entry = platform::DecodeSettingValue(stored);
  Require(platform::DecodeSettingValue(platform::EncodeSettingValue(entry)) == entry);

  const bool wellFormed = accesscode::IsWellFormedEntry(entry);
  if (!wellFormed) {
    Require(!accesscode::EntryMatches(entry, code));
    return 0;
  }
  const std::uint32_t iterations = Iterations(entry);
  Require(iterations >= 1 && iterations <= accesscode::kMaximumIterations);
  // The hash is deliberately slow: only cheap entries are worked out here.
  if (iterations <= 64) {
    const bool matches = accesscode::EntryMatches(entry, code);
    if (accesscode::Normalise(code).empty()) {
      Require(!matches);
    }
  }
  return 0;
}
