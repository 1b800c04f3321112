/*
 * Computes SHA-256 incrementally. Update feeds whole 64-byte blocks straight to Compress, keeps a
 * partial block in buffer_ and counts all bytes in length_. Finish pads the message, appends the
 * bit length, turns the state into the digest and resets the object for a new message. Restore
 * resumes from a saved state that ends on a block boundary, and Hash does a whole message in one
 * call.
 */
#include "app/AccessCodeSha256.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace accesscode {

namespace {

// The fixed starting state of SHA-256, which Finish also restores.
constexpr Sha256::State kInitialState = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                         0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};

// One fixed SHA-256 constant for each of the 64 rounds.
constexpr std::array<std::uint32_t, 64> kRoundConstants = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

constexpr std::uint32_t RotateRight(std::uint32_t value, int bits) {
  // Callers pass 2 to 25; a count of 0 would shift by 32, which C++ leaves undefined.
  return (value >> bits) | (value << (32 - bits));
}

// Reads words big-endian, as SHA-256 requires, whatever the host's byte order.
std::uint32_t LoadBigEndian(const std::uint8_t* bytes) {
  return (std::uint32_t{bytes[0]} << 24) | (std::uint32_t{bytes[1]} << 16) | (std::uint32_t{bytes[2]} << 8) |
         std::uint32_t{bytes[3]};
}

void StoreBigEndian(std::uint32_t value, std::uint8_t* bytes) {
  bytes[0] = static_cast<std::uint8_t>(value >> 24);
  bytes[1] = static_cast<std::uint8_t>(value >> 16);
  bytes[2] = static_cast<std::uint8_t>(value >> 8);
  bytes[3] = static_cast<std::uint8_t>(value);
}

}  // namespace

Sha256::Sha256() : state_(kInitialState) {}

void Sha256::Restore(const State& state, std::uint64_t bytesHashed) {
  if (bytesHashed % kBlockSize != 0) {
    throw std::invalid_argument("Sha256::Restore: the state must end on a block boundary");
  }
  // A saved state covers only whole blocks, so nothing is left buffered; length_ keeps the
  // padding's bit count right.
  state_ = state;
  length_ = bytesHashed;
  buffered_ = 0;
}

void Sha256::Update(std::span<const std::uint8_t> bytes) {
  // An empty update changes nothing, not even the length.
  if (bytes.empty()) {
    return;
  }
  length_ += bytes.size();
  std::size_t offset = 0;
  if (buffered_ > 0) {
    // Tops up a pending partial block first. Example: with 60 bytes pending and 70 new, 4 complete
    // the buffered block, one block is compressed straight from the input at offset 4, and 2 bytes
    // stay buffered.
    const std::size_t take = std::min(kBlockSize - buffered_, bytes.size());
    std::memcpy(buffer_.data() + buffered_, bytes.data(), take);
    buffered_ += take;
    offset = take;
    if (buffered_ < kBlockSize) {
      return;
    }
    Compress(buffer_.data());
    buffered_ = 0;
  }
  for (; bytes.size() - offset >= kBlockSize; offset += kBlockSize) {
    Compress(bytes.data() + offset);
  }
  buffered_ = bytes.size() - offset;
  // After Update, buffered_ is always below 64.
  if (buffered_ > 0) {
    std::memcpy(buffer_.data(), bytes.data() + offset, buffered_);
  }
}

Sha256::Digest Sha256::Finish() {
  const std::uint64_t bitLength = length_ * 8;
  // The 0x80 byte always fits because buffered_ was below 64. Past 56 bytes the 8-byte length no
  // longer fits and an extra block is compressed: 56 bytes pending need two blocks, 55 need only
  // one.
  buffer_[buffered_++] = 0x80;
  if (buffered_ > kBlockSize - 8) {
    std::fill(buffer_.begin() + static_cast<std::ptrdiff_t>(buffered_), buffer_.end(), std::uint8_t{0});
    Compress(buffer_.data());
    buffered_ = 0;
  }
  std::fill(buffer_.begin() + static_cast<std::ptrdiff_t>(buffered_), buffer_.end() - 8, std::uint8_t{0});
  for (int i = 0; i < 8; ++i) {
    // The bit length goes into the last 8 bytes, most significant byte first.
    buffer_[kBlockSize - 1 - static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(bitLength >> (8 * i));
  }
  Compress(buffer_.data());

  Digest digest{};
  for (std::size_t i = 0; i < state_.size(); ++i) {
    StoreBigEndian(state_[i], digest.data() + 4 * i);
  }
  // Resetting lets the object hash a new message and clears the buffered message bytes.
  state_ = kInitialState;
  buffer_.fill(0);
  buffered_ = 0;
  length_ = 0;
  return digest;
}

Sha256::Digest Sha256::Hash(std::span<const std::uint8_t> bytes) {
  Sha256 sha;
  sha.Update(bytes);
  return sha.Finish();
}

void Sha256::Compress(const std::uint8_t* block) {
  std::array<std::uint32_t, 64> w{};
  for (std::size_t i = 0; i < 16; ++i) {
    w[i] = LoadBigEndian(block + 4 * i);
  }
  for (std::size_t i = 16; i < 64; ++i) {
    const std::uint32_t s0 = RotateRight(w[i - 15], 7) ^ RotateRight(w[i - 15], 18) ^ (w[i - 15] >> 3);
    const std::uint32_t s1 = RotateRight(w[i - 2], 17) ^ RotateRight(w[i - 2], 19) ^ (w[i - 2] >> 10);
    // uint32_t arithmetic wraps, giving the additions modulo 2^32 that SHA-256 defines.
    w[i] = w[i - 16] + s0 + w[i - 7] + s1;
  }
  std::uint32_t a = state_[0], b = state_[1], c = state_[2], d = state_[3];
  std::uint32_t e = state_[4], f = state_[5], g = state_[6], h = state_[7];
  for (std::size_t i = 0; i < 64; ++i) {
    const std::uint32_t s1 = RotateRight(e, 6) ^ RotateRight(e, 11) ^ RotateRight(e, 25);
    const std::uint32_t choose = (e & f) ^ (~e & g);
    const std::uint32_t t1 = h + s1 + choose + kRoundConstants[i] + w[i];
    const std::uint32_t s0 = RotateRight(a, 2) ^ RotateRight(a, 13) ^ RotateRight(a, 22);
    const std::uint32_t majority = (a & b) ^ (a & c) ^ (b & c);
    const std::uint32_t t2 = s0 + majority;
    h = g;
    g = f;
    f = e;
    e = d + t1;
    d = c;
    c = b;
    b = a;
    a = t1 + t2;
  }
  // The block's result is added to the state, word by word.
  state_[0] += a;
  state_[1] += b;
  state_[2] += c;
  state_[3] += d;
  state_[4] += e;
  state_[5] += f;
  state_[6] += g;
  state_[7] += h;
}

}  // namespace accesscode
