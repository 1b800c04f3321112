#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace accesscode {

// SHA-256 (FIPS 180-4), incremental. Used only to derive the salted hashes
// of the access codes; nothing here is meant as a general crypto library.
class Sha256 {
 public:
  static constexpr std::size_t kDigestSize = 32;
  static constexpr std::size_t kBlockSize = 64;
  using Digest = std::array<std::uint8_t, kDigestSize>;
  using State = std::array<std::uint32_t, 8>;

  Sha256();
  void Update(std::span<const std::uint8_t> bytes);
  // Pads, finishes and returns the digest; the object starts anew afterwards.
  Digest Finish();

  // The chaining state after whole blocks only (for HMAC's precomputed pads).
  const State& ChainingState() const { return state_; }
  std::uint64_t BytesHashed() const { return length_; }
  // Continues from a state saved after `bytesHashed` bytes (a multiple of 64).
  void Restore(const State& state, std::uint64_t bytesHashed);

  static Digest Hash(std::span<const std::uint8_t> bytes);

 private:
  void Compress(const std::uint8_t* block);

  State state_;
  std::array<std::uint8_t, kBlockSize> buffer_{};
  std::size_t buffered_ = 0;
  std::uint64_t length_ = 0;
};

}  // namespace accesscode
