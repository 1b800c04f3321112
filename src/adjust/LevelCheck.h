#pragma once

#include <cstddef>
#include <cstdint>

class CSumBuf;

// The range check of the black and white level checks: 1 when every value
// of `length` values from `start` (a negative length: to the end) lies
// within min..max, compared as unsigned values, else 0. The largest value
// is checked first. A range that holds no value passes. Logs the limits and
// the value that failed.
int CheckRange(std::int32_t max, std::ptrdiff_t length, std::ptrdiff_t start, const CSumBuf& buffer, std::int32_t min);
