/*
 * Builds and checks the hashed access-code entries. MakeEntry normalises the code, draws a random
 * salt from getrandom, derives a key with PBKDF2 and joins scheme, iterations and both hex texts
 * with colons. EntryMatches parses an entry back with Parse, derives again from the stored salt
 * and iteration count, and compares every key byte. Both sides go through Normalise.
 */
#include "app/AccessCode.h"

#include <sys/random.h>

#include <cerrno>
#include <charconv>
#include <optional>
#include <stdexcept>
#include <vector>

#include "app/AccessCodeKdf.h"
#include "base/HexBytes.h"

namespace accesscode {

namespace {

struct ParsedEntry {
  std::uint32_t iterations = 0;
  std::vector<std::uint8_t> salt;
  std::vector<std::uint8_t> derivedKey;
};

std::optional<std::vector<std::uint8_t>> FromHex(std::string_view text, std::size_t expectedBytes) {
  // The length is checked first, so only text of exactly two hex digits per byte reaches
  // BytesOfHexText.
  if (text.size() != expectedBytes * 2) {
    return std::nullopt;
  }
  return BytesOfHexText(text);
}

std::optional<ParsedEntry> Parse(std::string_view entry) {
  std::vector<std::string_view> fields;
  while (true) {
    // Every colon splits and empty fields are kept, so an entry with an extra colon has five
    // fields and is refused.
    const auto colon = entry.find(':');
    fields.push_back(entry.substr(0, colon));
    if (colon == std::string_view::npos) {
      break;
    }
    entry.remove_prefix(colon + 1);
  }
  if (fields.size() != 4 || fields[0] != kScheme) {
    return std::nullopt;
  }
  ParsedEntry parsed;
  const std::string_view count = fields[1];
  // The whole field must be digits: "+5", " 5" and "5x" fail, as do 0, values above 10000000 and
  // values beyond 32 bits.
  const auto [end, error] = std::from_chars(count.data(), count.data() + count.size(), parsed.iterations);
  if (error != std::errc{} || end != count.data() + count.size() || parsed.iterations == 0 ||
      parsed.iterations > kMaximumIterations) {
    return std::nullopt;
  }
  auto salt = FromHex(fields[2], kSaltSize);
  auto derived = FromHex(fields[3], kDerivedKeySize);
  if (!salt || !derived) {
    return std::nullopt;
  }
  parsed.salt = std::move(*salt);
  parsed.derivedKey = std::move(*derived);
  return parsed;
}

std::vector<std::uint8_t> RandomBytes(std::size_t count) {
  std::vector<std::uint8_t> bytes(count);
  std::size_t filled = 0;
  while (filled < count) {
    // getrandom can return fewer bytes than asked, so the loop continues from `filled`; an
    // interrupted call is retried, and any other failure throws.
    const ssize_t got = ::getrandom(bytes.data() + filled, count - filled, 0);
    if (got < 0) {
      if (errno == EINTR) {
        continue;
      }
      throw std::runtime_error("no random bytes available for the access code salt");
    }
    filled += static_cast<std::size_t>(got);
  }
  return bytes;
}

std::vector<std::uint8_t> Derive(std::string_view normalised, const std::vector<std::uint8_t>& salt,
                                 std::uint32_t iterations) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(normalised.data());
  // The code's bytes are hashed as they are, without a terminator.
  return Pbkdf2HmacSha256({bytes, normalised.size()}, salt, iterations, kDerivedKeySize);
}

}  // namespace

std::string Normalise(std::string_view code) {
  constexpr std::string_view kBlanks = " \t\r\n\f\v";
  const auto first = code.find_first_not_of(kBlanks);
  if (first == std::string_view::npos) {
    return {};
  }
  const auto last = code.find_last_not_of(kBlanks);
  std::string normalised(code.substr(first, last - first + 1));
  for (char& c : normalised) {
    // Only ASCII a to z change; other bytes, such as those of UTF-8 letters, stay. Example: "
    // abc1\n" becomes "ABC1".
    if (c >= 'a' && c <= 'z') {
      c = static_cast<char>(c - 'a' + 'A');
    }
  }
  return normalised;
}

std::string MakeEntry(std::string_view code, std::uint32_t iterations) {
  const std::string normalised = Normalise(code);
  // Both checks come before the salt is drawn, so bad input uses no randomness.
  if (normalised.empty()) {
    throw std::invalid_argument("an access code must not be empty");
  }
  if (iterations == 0 || iterations > kMaximumIterations) {
    throw std::invalid_argument("iteration count out of range");
  }
  const std::vector<std::uint8_t> salt = RandomBytes(kSaltSize);
  const std::vector<std::uint8_t> derived = Derive(normalised, salt, iterations);
  // Example form: "pbkdf2-sha256:600000:", then 32 hex digits of salt, a colon and 64 hex digits
  // of key.
  return std::string(kScheme) + ":" + std::to_string(iterations) + ":" + HexOfBytes(salt) + ":" + HexOfBytes(derived);
}

bool EntryMatches(std::string_view entry, std::string_view code) {
  const std::optional<ParsedEntry> parsed = Parse(entry);
  const std::string normalised = Normalise(code);
  if (!parsed || normalised.empty()) {
    return false;
  }
  const std::vector<std::uint8_t> derived = Derive(normalised, parsed->salt, parsed->iterations);
  std::uint8_t difference = 0;
  // Parse accepted only a key text of 64 hex digits, and Derive asks for kDerivedKeySize bytes.
  // The differences are OR-ed without an early exit, so the loop always runs all 32 bytes.
  for (std::size_t i = 0; i < kDerivedKeySize; ++i) {
    difference |= static_cast<std::uint8_t>(derived[i] ^ parsed->derivedKey[i]);
  }
  return difference == 0;
}

bool IsWellFormedEntry(std::string_view entry) {
  return Parse(entry).has_value();
}

}  // namespace accesscode
