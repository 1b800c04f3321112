#include "app/AccessCodeKdf.h"

#include <algorithm>
#include <array>
#include <stdexcept>

namespace accesscode {

namespace {

// The HMAC of one key with its two padded key blocks hashed once, so that
// each further message costs only the message's own blocks.
class KeyedHmac {
 public:
  explicit KeyedHmac(std::span<const std::uint8_t> key) {
    std::array<std::uint8_t, Sha256::kBlockSize> block{};
    if (key.size() > Sha256::kBlockSize) {
      const Sha256::Digest shortened = Sha256::Hash(key);
      std::copy(shortened.begin(), shortened.end(), block.begin());
    } else {
      std::copy(key.begin(), key.end(), block.begin());
    }
    std::array<std::uint8_t, Sha256::kBlockSize> pad{};
    for (std::size_t i = 0; i < pad.size(); ++i) {
      pad[i] = block[i] ^ 0x36;
    }
    Sha256 inner;
    inner.Update(pad);
    inner_ = inner.ChainingState();
    for (std::size_t i = 0; i < pad.size(); ++i) {
      pad[i] = block[i] ^ 0x5c;
    }
    Sha256 outer;
    outer.Update(pad);
    outer_ = outer.ChainingState();
    block.fill(0);
    pad.fill(0);
  }

  Sha256::Digest Mac(std::span<const std::uint8_t> first, std::span<const std::uint8_t> second = {}) const {
    Sha256 sha;
    sha.Restore(inner_, Sha256::kBlockSize);
    sha.Update(first);
    sha.Update(second);
    const Sha256::Digest innerDigest = sha.Finish();
    sha.Restore(outer_, Sha256::kBlockSize);
    sha.Update(innerDigest);
    return sha.Finish();
  }

 private:
  Sha256::State inner_{};
  Sha256::State outer_{};
};

}  // namespace

Sha256::Digest HmacSha256(std::span<const std::uint8_t> key, std::span<const std::uint8_t> message) {
  return KeyedHmac(key).Mac(message);
}

std::vector<std::uint8_t> Pbkdf2HmacSha256(std::span<const std::uint8_t> password, std::span<const std::uint8_t> salt,
                                           std::uint32_t iterations, std::size_t length) {
  if (iterations == 0 || length == 0) {
    throw std::invalid_argument("PBKDF2 needs at least one iteration and one byte of output");
  }
  const KeyedHmac prf(password);
  std::vector<std::uint8_t> derived;
  derived.reserve(length);
  for (std::uint32_t blockIndex = 1; derived.size() < length; ++blockIndex) {
    const std::array<std::uint8_t, 4> counter = {
        static_cast<std::uint8_t>(blockIndex >> 24), static_cast<std::uint8_t>(blockIndex >> 16),
        static_cast<std::uint8_t>(blockIndex >> 8), static_cast<std::uint8_t>(blockIndex)};
    Sha256::Digest u = prf.Mac(salt, counter);
    Sha256::Digest block = u;
    for (std::uint32_t round = 1; round < iterations; ++round) {
      u = prf.Mac(u);
      for (std::size_t i = 0; i < block.size(); ++i) {
        block[i] ^= u[i];
      }
    }
    const std::size_t take = std::min(block.size(), length - derived.size());
    derived.insert(derived.end(), block.begin(), block.begin() + static_cast<std::ptrdiff_t>(take));
  }
  return derived;
}

}  // namespace accesscode
