#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "app/AccessCodeSha256.h"

namespace accesscode {

// HMAC-SHA256 (RFC 2104) of `message` under `key`.
Sha256::Digest HmacSha256(std::span<const std::uint8_t> key, std::span<const std::uint8_t> message);

// PBKDF2 with HMAC-SHA256 as its pseudo-random function (RFC 8018): `length`
// bytes derived from `password` and `salt` with `iterations` rounds.
// Throws std::invalid_argument for 0 iterations or a length of 0.
std::vector<std::uint8_t> Pbkdf2HmacSha256(std::span<const std::uint8_t> password, std::span<const std::uint8_t> salt,
                                           std::uint32_t iterations, std::size_t length);

}  // namespace accesscode
