/*
 * Integer arithmetic for the feed adjustments, kept free of any scanner state: edge searches over
 * a column profile of byte values, the registration preset and resist pair, the double-feed target
 * revisions and the document sensor value. Both edge searches share IsEdge, a difference taken
 * across a five-row window, and the averaging helpers only combine two searches. The other
 * functions are independent of each other.
 */
#include "adjust/FeedFormulas.h"

#include "base/Log.h"

namespace {

// Compares the values two rows before and two rows after i, so i must lie in 2..size-3. A fall of
// more than threshold counts as an edge: 200 then 150 with threshold 20 gives diff 50. The
// difference is taken in int, so a rise gives a negative value instead of wrapping.
bool IsEdge(std::span<const std::uint8_t> profile, std::size_t i, int threshold) {
  const int diff = int{profile[i - 2]} - int{profile[i + 2]};
  if (diff > threshold) {
    LogPrint("SearchTopEdge found an edge %d(diff = %d).\n", static_cast<int>(i), diff);
    return true;
  }
  return false;
}

}  // namespace

int SearchTopEdge(std::span<const std::uint8_t> profile, int threshold) {
  if (profile.size() > 4) {
    // size > 4 keeps size - 3 at 2 or more, so the unsigned bound cannot wrap. For size 5 only i =
    // 2 is tested.
    for (std::size_t i = 2; i <= profile.size() - 3; ++i) {
      if (IsEdge(profile, i, threshold)) {
        return static_cast<int>(i + 2);
      }
    }
  }
  LogPrint("SearchTopEdge failed\n");
  return 0;
}

int SearchBottomEdge(std::span<const std::uint8_t> profile, int threshold) {
  if (profile.size() > 4) {
    // The unsigned index ends after i = 2 because --i gives 1 and the test fails. With size 100, a
    // hit at i = 90 returns 100 - 90 - 3 = 7.
    for (std::size_t i = profile.size() - 3; i >= 2; --i) {
      if (IsEdge(profile, i, threshold)) {
        return static_cast<int>(profile.size() - i - 3);
      }
    }
  }
  LogPrint("SearchTopEdge failed\n");
  return 0;
}

int AverageTopEdge(std::span<const std::uint8_t> left, std::span<const std::uint8_t> right, int threshold) {
  // Halving truncates: top edges 11 and 14 give 12. A failed side contributes 0, which halves the
  // other side's result.
  return (SearchTopEdge(left, threshold) + SearchTopEdge(right, threshold)) / 2;
}

int AverageBottomEdge(std::span<const std::uint8_t> left, std::span<const std::uint8_t> right, int threshold) {
  return (SearchBottomEdge(left, threshold) + SearchBottomEdge(right, threshold)) / 2;
}

std::int32_t RegistrationPreset(std::int32_t yResolution, std::int32_t resistMax) {
  // Widened to 64 bits before the product; yResolution 300 and resistMax 1000 give 500.
  return static_cast<std::int32_t>(std::int64_t{yResolution} * resistMax / 600);
}

ResistPair RegistrationResult(std::int32_t preset, std::int32_t top, std::int32_t bottom, std::int32_t yResolution) {
  const std::int64_t resolution = yResolution == 0 ? 600 : yResolution;
  ResistPair pair;
  // Edges are rescaled to the 600 basis. With preset 500, bottom 60 and top 90 at 300, first = 500
  // - 120 = 380 and second = 180 - 500 = -320.
  pair.first = static_cast<std::int32_t>(preset - std::int64_t{bottom} * 600 / resolution);
  pair.second = static_cast<std::int32_t>(std::int64_t{top} * 600 / resolution - preset);
  return pair;
}

std::int32_t DfdRevision(std::int32_t target, std::int32_t average) {
  // Target 10 and average 13 give -3 / 2 = -1.
  return static_cast<std::int32_t>((std::int64_t{target} - average) / 2);
}

std::uint32_t DfdNewTarget(std::int32_t target, std::int32_t coefficient, std::int32_t lightTarget) {
  if (lightTarget == 0) {
    return static_cast<std::uint32_t>(target);
  }
  // Both factors are reinterpreted as unsigned, so the product wraps modulo 2^32 before the
  // division.
  const auto product = static_cast<std::uint32_t>(target) * static_cast<std::uint32_t>(coefficient);
  return product / static_cast<std::uint32_t>(lightTarget);
}

std::uint8_t DfdNextTarget(std::uint8_t target, std::int32_t error, bool firstPass) {
  const std::int64_t step = firstPass ? std::int64_t{error} * 2 : error;
  // With t 250 and e 5 on the first pass, 260 & 0xFF gives 4. A negative sum wraps too: t 3 and e
  // -5 on a later pass give 254.
  return static_cast<std::uint8_t>((target + step) & 0xFF);
}

std::uint32_t DocumentSensorValue(std::uint32_t sum) {
  constexpr std::uint64_t kDivisor = kDocumentSensorReadings * 10;
  // Adding divisor - 1 rounds up: sum 1000 gives (11000 + 99) / 100 = 110.
  return static_cast<std::uint32_t>((std::uint64_t{sum} * 11 + kDivisor - 1) / kDivisor);
}
