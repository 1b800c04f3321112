#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace accesscode {

// PBKDF2 with HMAC-SHA256 as its pseudo-random function (RFC 8018), done by
// OpenSSL: `length` bytes derived from `password` and `salt` with
// `iterations` rounds. Throws std::invalid_argument for 0 iterations or a
// length of 0, std::runtime_error when OpenSSL fails.
std::vector<std::uint8_t> Pbkdf2HmacSha256(std::span<const std::uint8_t> password, std::span<const std::uint8_t> salt,
                                           std::uint32_t iterations, std::size_t length);

}  // namespace accesscode
