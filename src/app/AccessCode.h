#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// Access codes are never kept in clear: the settings hold one salted,
// deliberately slow hash per user level, in the form
//
//   pbkdf2-sha256:<iterations>:<salt, hex>:<derived key, hex>
//
// Codes compare without regard to letter case, so a code is normalised
// (surrounding blanks and line ends removed, ASCII letters in upper case)
// before it is hashed.
namespace accesscode {

inline constexpr std::uint32_t kDefaultIterations = 600000;
// Entries whose iteration count lies outside this range are not accepted
// (a damaged or tampered setting must not stall start-up).
inline constexpr std::uint32_t kMaximumIterations = 10000000;
inline constexpr std::size_t kSaltSize = 16;
inline constexpr std::size_t kDerivedKeySize = 32;
inline constexpr std::string_view kScheme = "pbkdf2-sha256";

std::string Normalise(std::string_view code);

// A new entry for `code` with a fresh random salt. Throws
// std::invalid_argument when the normalised code is empty, std::runtime_error
// when the system has no randomness to give.
std::string MakeEntry(std::string_view code, std::uint32_t iterations = kDefaultIterations);

// Whether `code` is the code of `entry`. A malformed entry or an empty code
// never matches. The comparison takes the same time wherever the keys differ.
bool EntryMatches(std::string_view entry, std::string_view code);

bool IsWellFormedEntry(std::string_view entry);

}  // namespace accesscode
