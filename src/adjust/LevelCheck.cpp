/*
 * Checks that a slice of a summed buffer lies between two limits. It tests the largest value
 * against the maximum first, then the smallest against the minimum, and returns 0 at the first
 * failure, otherwise 1.
 */
#include "adjust/LevelCheck.h"

#include <algorithm>

#include "base/CSumBuf.h"
#include "base/Log.h"

int CheckRange(std::int32_t max, std::ptrdiff_t length, std::ptrdiff_t start, const CSumBuf& buffer, std::int32_t min) {
  LogPrint("Check Range Min = %d, Max = %d, Start = %d, Length = %d\n", min, max, static_cast<int>(start),
           static_cast<int>(length));
  // A negative skip count starts at the beginning; one past the end leaves
  // nothing to check.
  const auto first = static_cast<std::size_t>(std::max<std::ptrdiff_t>(start, 0));
  const std::uint32_t largest = buffer.GetMaxInRange(first, length);
  if (largest > static_cast<std::uint32_t>(max)) {
    LogPrint("Check Range - Max Error = %d\n", static_cast<int>(largest));
    return 0;
  }
  // The minimum is only read once the maximum has passed, so a slice that breaks both limits logs
  // only the max error.
  const std::uint32_t smallest = buffer.GetMinInRange(first, length);
  if (smallest < static_cast<std::uint32_t>(min)) {
    LogPrint("Check Range - Min Error = %d\n", static_cast<int>(smallest));
    return 0;
  }
  return 1;
}
