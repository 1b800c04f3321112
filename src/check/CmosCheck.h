#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "check/Check.h"

class CSumBuf;

namespace check {

// The CMOS (LED response) check: after a full lamp and analog front-end
// adjustment it lights one LED colour of one side at a time, captures both
// sides in colour and checks, pixel by pixel, that the lit channel reads
// white and every other channel black.
class CmosCheck : public Check {
 public:
  static constexpr const char* kName = "CMOS Check";
  static constexpr int kChannels = 6;
  static constexpr int kCapturesPerTest = 6;
  // The six segments of a capture in line order, which is also the order of
  // the names in logs, results and files.
  static constexpr std::array<const char*, kChannels> kChannelNames = {"Front Red",  "Back Red",   "Front Green",
                                                                       "Back Green", "Front Blue", "Back Blue"};

  struct Bounds {
    std::uint32_t low = 0;
    std::uint32_t high = 0;
  };
  using ChannelBounds = std::array<Bounds, kChannels>;
  using ChannelCounts = std::array<std::uint32_t, kChannels>;

  // The channel lit by the LED of `side` (0 front, 1 back) and `colour`
  // (0 red, 1 green, 2 blue).
  static constexpr int LitChannel(int side, int colour) { return side + 2 * colour; }
  // Counts, per channel, the values of `values` (six segments of n values)
  // below the channel's lower or above its upper bound; n = size / 6.
  static ChannelCounts CountOutOfBounds(std::span<const std::uint32_t> values, const ChannelBounds& bounds);
  // A channel fails when more than `ratePercent` percent of its n pixels
  // are out of bounds (integer arithmetic).
  static bool ChannelFails(std::uint32_t count, std::size_t n, int ratePercent);
  // "<lit> LED Response test - <channel> data".
  static std::string ItemName(int litChannel, int channel);

  CmosCheck(CScanner& scanner, CResultSet& results, const CheckSettings& settings);
  ~CmosCheck() override;

  std::string GetCheckName() const override { return kName; }
  bool IsAutoAdvance() const override { return true; }
  bool IsAutoRecord() const override { return true; }

 protected:
  int DoCheck() override;

 private:
  void PrepareSettings();
  void LogLedValues();
  void WriteDataFile(int litChannel, const CSumBuf& buffer, std::size_t n) const;
};

}  // namespace check
