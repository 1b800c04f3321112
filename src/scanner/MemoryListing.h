#pragma once

#include <cstdint>
#include <span>
#include <string>

// The memory dump's listing: every byte as two upper-case hexadecimal digits
// and a blank; after every eighth byte of a line the blank gives way to "-",
// after every sixteenth to a CR LF. No addresses. The bytes 00h..0Fh read
//   00 01 02 03 04 05 06 07-08 09 0A 0B 0C 0D 0E 0F
// and a last line that is not full ends with a blank.
std::string BuildMemoryListing(std::span<const std::uint8_t> bytes);

// The number of bytes the dump window reads unless its setting says otherwise.
inline constexpr std::int64_t kDefaultDumpSize = 256;
