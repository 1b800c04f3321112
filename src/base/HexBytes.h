#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// Bytes as lowercase hexadecimal text, two digits a byte, and back.
std::string HexOfBytes(std::span<const std::uint8_t> bytes);
// Nothing for text of odd length or with a character that is not a hex
// digit (either case).
std::optional<std::vector<std::uint8_t>> BytesOfHexText(std::string_view text);
