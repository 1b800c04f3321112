/*
 * Formats a byte span as a hexadecimal listing of sixteen bytes per line, trimming each byte's
 * trailing blank wherever a separator follows.
 */
#include "scanner/MemoryListing.h"

#include "scanner/HexText.h"

namespace {

void TrimBlanks(std::string& text) {
  while (!text.empty() && text.back() == ' ') {
    text.pop_back();
  }
}

}  // namespace

std::string BuildMemoryListing(std::span<const std::uint8_t> bytes) {
  std::string listing;
  listing.reserve(bytes.size() * 3 + bytes.size() / 8);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    listing += hextext::FormatHex(bytes[i], 2);
    listing += ' ';
    const std::size_t count = i + 1;
    // The sixteen test comes first, since every sixteenth byte is also an eighth and must end the
    // line, not take "-".
    if (count % 16 == 0) {
      TrimBlanks(listing);
      listing += "\r\n";
    } else if (count % 8 == 0) {
      TrimBlanks(listing);
      listing += '-';
    }
  }
  return listing;
}
