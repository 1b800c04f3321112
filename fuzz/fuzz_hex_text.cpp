// Addresses and values typed into the diagnostic windows: any text is either
// refused or read as the value of its last eight digits, and the value
// written back in eight digits reads as itself.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "scanner/HexText.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  for (const auto rule : {hextext::HexRule::kDigitsOnly, hextext::HexRule::kPrefixSuffix}) {
    const auto value = hextext::ParseHex(text, rule);
    if (!value) {
      continue;
    }
    const std::string written = hextext::FormatHex(*value, 8);
    for (const auto back : {hextext::HexRule::kDigitsOnly, hextext::HexRule::kPrefixSuffix}) {
      const auto reread = hextext::ParseHex(written, back);
      if (!reread || *reread != *value) {
        std::abort();
      }
    }
  }
  return 0;
}
