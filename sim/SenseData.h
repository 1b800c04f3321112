#pragma once

#include <cstdint>
#include <vector>

#include "sim/SenseCode.h"

namespace sim {

// Fixed-format sense data (18 bytes) as the scanner returns it with a check
// condition and to REQUEST SENSE. A short transfer sets the incorrect-length
// indicator and carries the residue (bytes not transferred) in the
// information field.
class SenseData {
 public:
  static constexpr std::size_t kSize = 18;

  SenseData() = default;
  explicit SenseData(SenseCode code, bool incorrectLength = false, std::uint32_t information = 0);

  SenseCode Code() const { return code_; }
  bool IncorrectLength() const { return incorrectLength_; }
  std::uint32_t Information() const { return information_; }
  std::vector<std::uint8_t> Bytes() const;

 private:
  SenseCode code_{};
  bool incorrectLength_ = false;
  std::uint32_t information_ = 0;
};

}  // namespace sim
