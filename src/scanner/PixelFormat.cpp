#include "scanner/PixelFormat.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <vector>

#include "base/CSumBuf.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define LUMO_PIXEL_X86 1
#endif

static_assert(std::endian::native == std::endian::little, "the unpacking loads little-endian words directly");

namespace {

constexpr std::uint64_t kSampleMask = 0xFFF;

inline std::uint64_t Load64(const std::uint8_t* bytes) {
  std::uint64_t value;
  std::memcpy(&value, bytes, sizeof value);
  return value;
}

// Unpacks the samples from `index` on, two by two, and a last odd one.
void ExpandTail(std::uint16_t* destination, const std::uint8_t* source, std::size_t index, std::size_t count) {
  const std::uint8_t* bytes = source + index / 2 * 3;
  for (; index + 2 <= count; index += 2, bytes += 3) {
    destination[index] = static_cast<std::uint16_t>(bytes[0] | (bytes[1] & 0x0F) << 8);
    destination[index + 1] = static_cast<std::uint16_t>(bytes[1] >> 4 | bytes[2] << 4);
  }
  if (index < count) {
    destination[index] = static_cast<std::uint16_t>(bytes[0] | (bytes[1] & 0x0F) << 8);
  }
}

void ExpandPortable(std::uint16_t* destination, const std::uint8_t* source, std::size_t count) {
  std::size_t index = 0;
  // Eight samples (twelve bytes) per step through two 64-bit loads; the
  // second load reads two bytes past the step, so keep 15 bytes in reach.
  for (; index + 10 <= count; index += 8) {
    const std::uint8_t* bytes = source + index / 2 * 3;
    const std::uint64_t low = Load64(bytes);
    const std::uint64_t high = Load64(bytes + 6);
    std::uint16_t* out = destination + index;
    out[0] = static_cast<std::uint16_t>(low & kSampleMask);
    out[1] = static_cast<std::uint16_t>(low >> 12 & kSampleMask);
    out[2] = static_cast<std::uint16_t>(low >> 24 & kSampleMask);
    out[3] = static_cast<std::uint16_t>(low >> 36 & kSampleMask);
    out[4] = static_cast<std::uint16_t>(high & kSampleMask);
    out[5] = static_cast<std::uint16_t>(high >> 12 & kSampleMask);
    out[6] = static_cast<std::uint16_t>(high >> 24 & kSampleMask);
    out[7] = static_cast<std::uint16_t>(high >> 36 & kSampleMask);
  }
  ExpandTail(destination, source, index, count);
}

#ifdef LUMO_PIXEL_X86
// Eight samples per 16-byte load: a byte shuffle puts the two bytes of each
// sample into its 16-bit lane, then even lanes keep their low 12 bits and
// odd lanes drop their low 4.
__attribute__((target("ssse3"))) void ExpandSsse3(std::uint16_t* destination, const std::uint8_t* source,
                                                  std::size_t count) {
  const __m128i shuffle = _mm_setr_epi8(0, 1, 1, 2, 3, 4, 4, 5, 6, 7, 7, 8, 9, 10, 10, 11);
  const __m128i evenMask = _mm_setr_epi16(0x0FFF, 0, 0x0FFF, 0, 0x0FFF, 0, 0x0FFF, 0);
  const __m128i oddMask = _mm_setr_epi16(0, -1, 0, -1, 0, -1, 0, -1);
  std::size_t index = 0;
  // Each load reads 16 bytes of which 12 are used: keep 16 bytes in reach.
  for (; index + 11 <= count; index += 8) {
    const __m128i packed = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + index / 2 * 3));
    const __m128i lanes = _mm_shuffle_epi8(packed, shuffle);
    const __m128i even = _mm_and_si128(lanes, evenMask);
    const __m128i odd = _mm_and_si128(_mm_srli_epi16(lanes, 4), oddMask);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(destination + index), _mm_or_si128(even, odd));
  }
  ExpandTail(destination, source, index, count);
}

// Sixteen samples per step: two 12-byte groups in the two 128-bit halves.
__attribute__((target("avx2"))) void ExpandAvx2(std::uint16_t* destination, const std::uint8_t* source,
                                                std::size_t count) {
  const __m256i shuffle = _mm256_setr_epi8(0, 1, 1, 2, 3, 4, 4, 5, 6, 7, 7, 8, 9, 10, 10, 11,  //
                                           0, 1, 1, 2, 3, 4, 4, 5, 6, 7, 7, 8, 9, 10, 10, 11);
  const __m256i evenMask = _mm256_set1_epi32(0x00000FFF);
  const __m256i oddMask = _mm256_set1_epi32(static_cast<int>(0xFFFF0000u));
  std::size_t index = 0;
  // The second half loads 16 bytes from byte 12 of the step: keep 28 bytes
  // in reach.
  for (; index + 19 <= count; index += 16) {
    const std::uint8_t* bytes = source + index / 2 * 3;
    const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
    const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + 12));
    const __m256i packed = _mm256_inserti128_si256(_mm256_castsi128_si256(low), high, 1);
    const __m256i lanes = _mm256_shuffle_epi8(packed, shuffle);
    const __m256i even = _mm256_and_si256(lanes, evenMask);
    const __m256i odd = _mm256_and_si256(_mm256_srli_epi16(lanes, 4), oddMask);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(destination + index), _mm256_or_si256(even, odd));
  }
  ExpandSsse3(destination + index, source + index / 2 * 3, count - index);
}
#endif

// The capture sum adds packed 12-bit lines without unpacking them: it sums
// the low and the high nibble of every byte position over the lines, and
// puts the sample sums together from those once at the end (a sample is
// three nibbles, so its sum is the three nibble sums weighted 1, 16, 256).
// Nibble sums of up to 17 lines fit a byte (17 x 15 = 255); those of up to
// kNibbleLines lines fit 16 bits.
constexpr std::size_t kByteLines = 17;
constexpr std::size_t kNibbleLines = 255 * kByteLines;

// lo[i] += sum of (row[i] & 15), hi[i] += sum of (row[i] >> 4) over `lines`
// rows `stride` bytes apart; lines <= kNibbleLines.
void AddNibblesPortable(std::uint16_t* lo, std::uint16_t* hi, const std::uint8_t* rows, std::size_t stride,
                        std::size_t lines, std::size_t bytes) {
  for (std::size_t line = 0; line < lines; ++line) {
    const std::uint8_t* row = rows + line * stride;
    for (std::size_t index = 0; index < bytes; ++index) {
      lo[index] = static_cast<std::uint16_t>(lo[index] + (row[index] & 0x0F));
      hi[index] = static_cast<std::uint16_t>(hi[index] + (row[index] >> 4));
    }
  }
}

#ifdef LUMO_PIXEL_X86
__attribute__((target("avx2"))) void AddByteSums(std::uint16_t* target, __m256i sums) {
  auto* out = reinterpret_cast<__m256i*>(target);
  const __m256i first = _mm256_cvtepu8_epi16(_mm256_castsi256_si128(sums));
  const __m256i second = _mm256_cvtepu8_epi16(_mm256_extracti128_si256(sums, 1));
  _mm256_storeu_si256(out, _mm256_add_epi16(_mm256_loadu_si256(out), first));
  _mm256_storeu_si256(out + 1, _mm256_add_epi16(_mm256_loadu_si256(out + 1), second));
}

// 32 byte positions at a time, the nibble sums of up to 17 lines kept in
// registers as bytes. The lines go in bands of 17 so that a band (17 rows
// of a line) stays in the cache while its columns are walked.
__attribute__((target("avx2"))) void AddNibblesAvx2(std::uint16_t* lo, std::uint16_t* hi, const std::uint8_t* rows,
                                                    std::size_t stride, std::size_t lines, std::size_t bytes) {
  const __m256i nibble = _mm256_set1_epi8(0x0F);
  const std::size_t wide = bytes / 32 * 32;
  for (std::size_t first = 0; first < lines; first += kByteLines) {
    const std::size_t band = std::min(kByteLines, lines - first);
    const std::uint8_t* bandRows = rows + first * stride;
    for (std::size_t index = 0; index < wide; index += 32) {
      __m256i sumLo = _mm256_setzero_si256();
      __m256i sumHi = _mm256_setzero_si256();
      for (std::size_t line = 0; line < band; ++line) {
        const __m256i bytes32 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bandRows + line * stride + index));
        sumLo = _mm256_add_epi8(sumLo, _mm256_and_si256(bytes32, nibble));
        sumHi = _mm256_add_epi8(sumHi, _mm256_and_si256(_mm256_srli_epi16(bytes32, 4), nibble));
      }
      AddByteSums(lo + index, sumLo);
      AddByteSums(hi + index, sumHi);
    }
    AddNibblesPortable(lo + wide, hi + wide, bandRows + wide, stride, band, bytes - wide);
  }
}
#endif

using NibbleFunction = void (*)(std::uint16_t*, std::uint16_t*, const std::uint8_t*, std::size_t, std::size_t,
                                std::size_t);

NibbleFunction ChooseNibbles() {
#ifdef LUMO_PIXEL_X86
  __builtin_cpu_init();
  if (__builtin_cpu_supports("avx2")) {
    return AddNibblesAvx2;
  }
#endif
  return AddNibblesPortable;
}

// The low and high nibble sums of every byte position of a raw line.
struct NibbleSums {
  std::span<const std::uint32_t> lo;
  std::span<const std::uint32_t> hi;

  // The sum of sample `index` of the packed run starting at byte `offset`.
  std::uint32_t Sample(std::size_t offset, std::size_t index) const {
    const std::size_t byte = offset + index / 2 * 3;
    if (index % 2 == 0) {
      return lo[byte] + 16 * hi[byte] + 256 * lo[byte + 1];
    }
    return hi[byte + 1] + 16 * lo[byte + 2] + 256 * hi[byte + 2];
  }
};

// Adds the nibble sums of `lines` raw lines to `sumLo` and `sumHi` (one
// value per byte position of a line).
void AddNibbleSums(std::uint32_t* sumLo, std::uint32_t* sumHi, const std::uint8_t* raw, std::size_t lines,
                   std::size_t lineBytes) {
  static const NibbleFunction addNibbles = ChooseNibbles();
  std::vector<std::uint16_t> lo(lineBytes);
  std::vector<std::uint16_t> hi(lineBytes);
  for (std::size_t done = 0; done < lines; done += kNibbleLines) {
    std::fill(lo.begin(), lo.end(), std::uint16_t{0});
    std::fill(hi.begin(), hi.end(), std::uint16_t{0});
    addNibbles(lo.data(), hi.data(), raw + done * lineBytes, lineBytes, std::min(kNibbleLines, lines - done),
               lineBytes);
    for (std::size_t index = 0; index < lineBytes; ++index) {
      sumLo[index] += lo[index];
      sumHi[index] += hi[index];
    }
  }
}

// The segment ends of a duplex line-order plane-line of `count` samples, in
// the order a group's samples arrive (see ExpandDuplexLine).
std::array<std::size_t, 6> DuplexSegmentEnds(std::size_t count) {
  const std::size_t third = count / 6;
  return {6 * third, 4 * third, 2 * third, 5 * third, 3 * third, third};
}

using ExpandFunction = void (*)(std::uint16_t*, const std::uint8_t*, std::size_t);

ExpandFunction ChooseExpand() {
#ifdef LUMO_PIXEL_X86
  __builtin_cpu_init();
  if (__builtin_cpu_supports("avx2")) {
    return ExpandAvx2;
  }
  if (__builtin_cpu_supports("ssse3")) {
    return ExpandSsse3;
  }
#endif
  return ExpandPortable;
}

constexpr PixelRun kRuns600[] = {{false, 22}, {true, 1850}, {false, 468}, {true, 3254}, {false, 22}};
constexpr PixelRun kRuns300[] = {{false, 11}, {true, 925}, {false, 234}, {true, 1627}, {false, 11}};

}  // namespace

std::size_t RawLineLength(int planes, int sides, int bitsPerSample, int width) {
  const std::size_t bits =
      static_cast<std::size_t>(sides) * static_cast<std::size_t>(bitsPerSample) * static_cast<std::size_t>(width);
  return static_cast<std::size_t>(planes) * ((bits + 15) / 16 * 16 / 8);
}

void Expand12To16Bit(std::uint16_t* destination, const std::uint8_t* source, std::size_t count) {
  static const ExpandFunction expand = ChooseExpand();
  expand(destination, source, count);
}

namespace {

// The plain form: any processor, and the groups the wide form leaves over.
// Groups before `firstGroup` are already done.
void ExpandDuplexGroups(std::uint16_t* destination, const std::uint8_t* source, std::size_t count,
                        std::size_t firstGroup) {
  const std::size_t third = count / 6;
  // The last pixel of each segment, in the order the samples of a group
  // arrive: segments 6, 4, 2, 5, 3, 1. Every group moves them one pixel back.
  std::uint16_t* const last[6] = {destination + 6 * third - 1, destination + 4 * third - 1, destination + 2 * third - 1,
                                  destination + 5 * third - 1, destination + 3 * third - 1, destination + third - 1};
  // Nine bytes, six samples: one load covers samples 1 to 5, a second load
  // one byte further on covers sample 6; neither reads past byte 9.
  auto unpackGroup = [](const std::uint8_t* bytes, std::uint64_t* samples) {
    const std::uint64_t first = Load64(bytes);
    const std::uint64_t sixth = Load64(bytes + 1);
    samples[0] = first & kSampleMask;
    samples[1] = first >> 12 & kSampleMask;
    samples[2] = first >> 24 & kSampleMask;
    samples[3] = first >> 36 & kSampleMask;
    samples[4] = first >> 48 & kSampleMask;
    samples[5] = sixth >> 52 & kSampleMask;
  };
  std::size_t group = firstGroup;
  // Four groups at a time: they fill four neighbouring pixels of every
  // segment (the latest group at the lowest address), one 64-bit store each.
  for (; group + 4 <= third; group += 4) {
    std::uint64_t samples[4][6];
    for (std::size_t step = 0; step < 4; ++step) {
      unpackGroup(source + (group + step) * 9, samples[step]);
    }
    for (std::size_t segment = 0; segment < 6; ++segment) {
      const std::uint64_t pixels =
          samples[3][segment] | samples[2][segment] << 16 | samples[1][segment] << 32 | samples[0][segment] << 48;
      std::memcpy(last[segment] - group - 3, &pixels, sizeof pixels);
    }
  }
  for (; group < third; ++group) {
    std::uint64_t samples[6];
    unpackGroup(source + group * 9, samples);
    for (std::size_t segment = 0; segment < 6; ++segment) {
      last[segment][-static_cast<std::ptrdiff_t>(group)] = static_cast<std::uint16_t>(samples[segment]);
    }
  }
}

#ifdef LUMO_PIXEL_X86
// The duplex reordering of sixteen groups. Register r holds the six samples
// of group 15 - r of the step in its low half and those of group 7 - r in
// its high half (lanes 6 and 7 unused); an 8 x 8 transpose of 16-bit lanes
// gives, per segment, the pixels of groups 15 down to 0 in address order,
// which is where they go (every group moves a segment one pixel back), so
// each segment takes one 32-byte write as it is.
__attribute__((target("avx2"))) inline void StoreDuplexGroups(std::uint16_t* destination,
                                                              const std::array<std::size_t, 6>& ends, std::size_t group,
                                                              const __m256i (&rows)[8]) {
  const __m256i t0 = _mm256_unpacklo_epi16(rows[0], rows[1]);
  const __m256i t1 = _mm256_unpackhi_epi16(rows[0], rows[1]);
  const __m256i t2 = _mm256_unpacklo_epi16(rows[2], rows[3]);
  const __m256i t3 = _mm256_unpackhi_epi16(rows[2], rows[3]);
  const __m256i t4 = _mm256_unpacklo_epi16(rows[4], rows[5]);
  const __m256i t5 = _mm256_unpackhi_epi16(rows[4], rows[5]);
  const __m256i t6 = _mm256_unpacklo_epi16(rows[6], rows[7]);
  const __m256i t7 = _mm256_unpackhi_epi16(rows[6], rows[7]);
  const __m256i u0 = _mm256_unpacklo_epi32(t0, t2);
  const __m256i u1 = _mm256_unpackhi_epi32(t0, t2);
  const __m256i u2 = _mm256_unpacklo_epi32(t1, t3);
  const __m256i u3 = _mm256_unpacklo_epi32(t4, t6);
  const __m256i u4 = _mm256_unpackhi_epi32(t4, t6);
  const __m256i u5 = _mm256_unpacklo_epi32(t5, t7);
  const __m256i segments[6] = {_mm256_unpacklo_epi64(u0, u3), _mm256_unpackhi_epi64(u0, u3),
                               _mm256_unpacklo_epi64(u1, u4), _mm256_unpackhi_epi64(u1, u4),
                               _mm256_unpacklo_epi64(u2, u5), _mm256_unpackhi_epi64(u2, u5)};
  for (std::size_t segment = 0; segment < 6; ++segment) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(destination + ends[segment] - group - 16), segments[segment]);
  }
}

// Sixteen groups per step, each group's nine bytes unpacked into one
// 128-bit half. `bytes` are the step's 144 bytes, followed by at least 7
// more that may be read.
__attribute__((target("avx2"))) inline void ExpandDuplexStep(std::uint16_t* destination,
                                                             const std::array<std::size_t, 6>& ends, std::size_t group,
                                                             const std::uint8_t* bytes) {
  const __m256i shuffle = _mm256_setr_epi8(0, 1, 1, 2, 3, 4, 4, 5, 6, 7, 7, 8, -1, -1, -1, -1,  //
                                           0, 1, 1, 2, 3, 4, 4, 5, 6, 7, 7, 8, -1, -1, -1, -1);
  const __m256i evenMask = _mm256_set1_epi32(0x00000FFF);
  const __m256i oddMask = _mm256_set1_epi32(static_cast<int>(0xFFFF0000u));
  __m256i rows[8];
  for (std::size_t row = 0; row < 8; ++row) {
    const std::uint8_t* groupBytes = bytes + (7 - row) * 9;
    const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(groupBytes + 72));
    const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(groupBytes));
    const __m256i lanes = _mm256_shuffle_epi8(_mm256_inserti128_si256(_mm256_castsi128_si256(low), high, 1), shuffle);
    rows[row] =
        _mm256_or_si256(_mm256_and_si256(lanes, evenMask), _mm256_and_si256(_mm256_srli_epi16(lanes, 4), oddMask));
  }
  StoreDuplexGroups(destination, ends, group, rows);
}

__attribute__((target("avx2"))) std::size_t ExpandDuplexAvx2(std::uint16_t* destination, const std::uint8_t* source,
                                                             std::size_t count) {
  constexpr std::size_t kStepBytes = 16 * 9;
  const std::array<std::size_t, 6> ends = DuplexSegmentEnds(count);
  const std::size_t third = count / 6;
  std::size_t group = 0;
  // A load reads 16 bytes of a group's 9: a step's last group must be
  // followed by at least one more group in the source...
  for (; group + 17 <= third; group += 16) {
    ExpandDuplexStep(destination, ends, group, source + group * 9);
  }
  // ... or the step is copied out with room behind it.
  if (group + 16 <= third) {
    std::uint8_t last[kStepBytes + 16] = {};
    std::memcpy(last, source + group * 9, kStepBytes);
    ExpandDuplexStep(destination, ends, group, last);
    group += 16;
  }
  return group;
}

// The same reordering of samples already unpacked, in the order they
// arrived; `samples` holds two values more than the `count` it reorders.
__attribute__((target("avx2"))) std::size_t ReorderDuplexAvx2(std::uint16_t* destination, const std::uint16_t* samples,
                                                              std::size_t count) {
  const std::array<std::size_t, 6> ends = DuplexSegmentEnds(count);
  const std::size_t third = count / 6;
  std::size_t group = 0;
  for (; group + 16 <= third; group += 16) {
    __m256i rows[8];
    for (std::size_t row = 0; row < 8; ++row) {
      const std::uint16_t* values = samples + (group + 7 - row) * 6;
      const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(values + 48));
      const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(values));
      rows[row] = _mm256_inserti128_si256(_mm256_castsi128_si256(low), high, 1);
    }
    StoreDuplexGroups(destination, ends, group, rows);
  }
  return group;
}
#endif

using DuplexFunction = std::size_t (*)(std::uint16_t*, const std::uint8_t*, std::size_t);

std::size_t ExpandDuplexNone(std::uint16_t* /*destination*/, const std::uint8_t* /*source*/, std::size_t /*count*/) {
  return 0;
}

DuplexFunction ChooseDuplex() {
#ifdef LUMO_PIXEL_X86
  __builtin_cpu_init();
  if (__builtin_cpu_supports("avx2")) {
    return ExpandDuplexAvx2;
  }
#endif
  return ExpandDuplexNone;
}

// Rounded means without a division per value: (sum + d / 2) / d for sums
// below 2^25 (12-bit samples of up to kNibbleLines lines) as a multiply and
// a shift. The multiplier is 2^(25 + l) / d rounded up, where 2^l >= d,
// which is exact for every numerator below 2^25.
class RoundedDivider {
 public:
  static constexpr unsigned kNumeratorBits = 25;

  explicit RoundedDivider(std::uint32_t divisor) : half_(divisor / 2) {
    unsigned log = 0;
    while ((std::uint64_t{1} << log) < divisor) {
      ++log;
    }
    shift_ = kNumeratorBits + log;
    multiplier_ = static_cast<std::uint32_t>(((std::uint64_t{1} << shift_) + divisor - 1) / divisor);
  }

  std::uint16_t Mean12(std::uint32_t sum) const {
    return static_cast<std::uint16_t>((std::uint64_t{sum + half_} * multiplier_) >> shift_);
  }

 private:
  std::uint32_t half_;
  std::uint32_t multiplier_ = 0;
  unsigned shift_ = 0;
};

// The means of `count` samples of a packed run from the nibble sums of its
// bytes, in the order the samples arrived.
[[gnu::always_inline]] inline void MeanSamplesImpl(std::uint16_t* __restrict out, const std::uint16_t* __restrict lo,
                                                   const std::uint16_t* __restrict hi, std::size_t count,
                                                   RoundedDivider divide) {
  const std::size_t pairs = count / 2;
  for (std::size_t pair = 0; pair < pairs; ++pair) {
    const std::size_t byte = pair * 3;
    out[2 * pair] = divide.Mean12(lo[byte] + 16u * hi[byte] + 256u * lo[byte + 1]);
    out[2 * pair + 1] = divide.Mean12(hi[byte + 1] + 16u * lo[byte + 2] + 256u * hi[byte + 2]);
  }
  if (count % 2 != 0) {
    const std::size_t byte = pairs * 3;
    out[count - 1] = divide.Mean12(lo[byte] + 16u * hi[byte] + 256u * lo[byte + 1]);
  }
}

void MeanSamplesPortable(std::uint16_t* out, const std::uint16_t* lo, const std::uint16_t* hi, std::size_t count,
                         RoundedDivider divide) {
  MeanSamplesImpl(out, lo, hi, count, divide);
}

using MeanFunction = void (*)(std::uint16_t*, const std::uint16_t*, const std::uint16_t*, std::size_t, RoundedDivider);
using ReorderFunction = std::size_t (*)(std::uint16_t*, const std::uint16_t*, std::size_t);

#ifdef LUMO_PIXEL_X86
__attribute__((target("avx2"))) void MeanSamplesAvx2(std::uint16_t* out, const std::uint16_t* lo,
                                                     const std::uint16_t* hi, std::size_t count,
                                                     RoundedDivider divide) {
  MeanSamplesImpl(out, lo, hi, count, divide);
}
#endif

std::size_t ReorderNone(std::uint16_t* /*destination*/, const std::uint16_t* /*samples*/, std::size_t /*count*/) {
  return 0;
}

struct MeanKernels {
  MeanFunction mean = MeanSamplesPortable;
  ReorderFunction reorder = ReorderNone;
};

MeanKernels ChooseMeanKernels() {
  MeanKernels kernels;
#ifdef LUMO_PIXEL_X86
  __builtin_cpu_init();
  if (__builtin_cpu_supports("avx2")) {
    kernels.mean = MeanSamplesAvx2;
    kernels.reorder = ReorderDuplexAvx2;
  }
#endif
  return kernels;
}

// Puts a duplex line-order plane-line of samples into pixel order (see
// ExpandDuplexLine); `samples` holds two values more than `count`.
void ReorderDuplex(std::uint16_t* destination, const std::uint16_t* samples, std::size_t count,
                   ReorderFunction reorderWide) {
  const std::size_t third = count / 6;
  const std::array<std::size_t, 6> ends = DuplexSegmentEnds(count);
  for (std::size_t group = reorderWide(destination, samples, count); group < third; ++group) {
    for (std::size_t segment = 0; segment < 6; ++segment) {
      destination[ends[segment] - 1 - group] = samples[group * 6 + segment];
    }
  }
}

// Widens `count` pixel-order means into the sum buffer without the dummy
// pixels of `sidePlanes` side-planes (values past them are kept), as
// RemoveDummyPixels would leave them; false, with every value copied, when
// the resolution has no table.
bool StoreWithoutDummies(CSumBuf& sums, const std::uint16_t* pixels, std::size_t count, std::size_t sidePlanes,
                         int xResolution) {
  const std::span<const PixelRun> runs = DummyPixelRuns(xResolution);
  sums.SetSize(count);
  std::uint32_t* const target = sums.GetData();
  if (runs.empty()) {
    std::copy_n(pixels, count, target);
    return false;
  }
  std::size_t read = 0;
  std::size_t written = 0;
  for (std::size_t sidePlane = 0; sidePlane < sidePlanes && read < count; ++sidePlane) {
    for (const PixelRun& run : runs) {
      const std::size_t length = std::min<std::size_t>(run.count, count - read);
      if (run.keep) {
        std::copy_n(pixels + read, length, target + written);
        written += length;
      }
      read += length;
    }
  }
  std::copy_n(pixels + read, count - read, target + written);
  sums.SetSize(written + (count - read));
  return true;
}

// The capture sum of 1 to kNibbleLines 12-bit lines, averaged and without
// its dummy pixels, from the nibble sums of every byte position (16 bits
// suffice for so few lines): the rounded mean of each sample in arrival
// order, then pixel order. Returns what SumCapturedLines returns.
bool MeanOfNibbleSums(CSumBuf& sums, std::span<const std::uint32_t> lo32, std::span<const std::uint32_t> hi32,
                      std::size_t lines, const CaptureFormat& format, std::size_t samples) {
  static const MeanKernels kernels = ChooseMeanKernels();
  const std::size_t lineBytes = lo32.size();
  std::vector<std::uint16_t> lo(lo32.begin(), lo32.end());
  std::vector<std::uint16_t> hi(hi32.begin(), hi32.end());
  const RoundedDivider divide(static_cast<std::uint32_t>(lines));
  const auto planes = static_cast<std::size_t>(format.planes);
  const std::size_t planeSamples = samples / planes;
  const std::size_t planeBytes = lineBytes / planes;
  auto pixels = std::make_unique_for_overwrite<std::uint16_t[]>(samples);
  if (format.lineOrder && format.sides == 2) {
    auto arrived = std::make_unique<std::uint16_t[]>(planeSamples + 8);
    for (std::size_t plane = 0; plane < planes; ++plane) {
      kernels.mean(arrived.get(), lo.data() + plane * planeBytes, hi.data() + plane * planeBytes, planeSamples, divide);
      ReorderDuplex(pixels.get() + plane * planeSamples, arrived.get(), planeSamples, kernels.reorder);
    }
  } else {
    kernels.mean(pixels.get(), lo.data(), hi.data(), samples, divide);
  }
  sums.SetCount(1);
  return StoreWithoutDummies(sums, pixels.get(), samples, planes * static_cast<std::size_t>(format.sides),
                             format.xResolution);
}

}  // namespace

void ExpandDuplexLine(std::uint16_t* destination, const std::uint8_t* source, std::size_t count) {
  static const DuplexFunction expandWide = ChooseDuplex();
  ExpandDuplexGroups(destination, source, count, expandWide(destination, source, count));
}

void ExpandDuplexLinePlain(std::uint16_t* destination, const std::uint8_t* source, std::size_t count) {
  ExpandDuplexGroups(destination, source, count, 0);
}

void LineToPixel(std::uint16_t* destination, const std::uint16_t* line, std::size_t width, std::size_t planeLength) {
  const std::uint16_t* plane1 = line;
  const std::uint16_t* plane2 = line + planeLength;
  const std::uint16_t* plane3 = line + 2 * planeLength;
  for (std::size_t pixel = 0; pixel < width; ++pixel) {
    destination[3 * pixel] = plane3[pixel];
    destination[3 * pixel + 1] = plane2[pixel];
    destination[3 * pixel + 2] = plane1[pixel];
  }
}

void UnpackRawLines(std::uint16_t* destination, const std::uint8_t* raw, std::size_t lines, std::size_t rawLineBytes,
                    int planes, int sides, int width, bool lineOrder) {
  const std::size_t planeSamples = static_cast<std::size_t>(sides) * static_cast<std::size_t>(width);
  const std::size_t lineSamples = static_cast<std::size_t>(planes) * planeSamples;
  const std::size_t planeBytes = planes > 0 ? rawLineBytes / static_cast<std::size_t>(planes) : 0;
  for (std::size_t line = 0; line < lines; ++line) {
    const std::uint8_t* source = raw + line * rawLineBytes;
    std::uint16_t* target = destination + line * lineSamples;
    if (lineOrder && sides == 2) {
      for (int plane = 0; plane < planes; ++plane) {
        ExpandDuplexLine(target + static_cast<std::size_t>(plane) * planeSamples,
                         source + static_cast<std::size_t>(plane) * planeBytes, planeSamples);
      }
    } else {
      Expand12To16Bit(target, source, lineSamples);
    }
  }
}

std::span<const PixelRun> DummyPixelRuns(int xResolution) {
  switch (xResolution) {
    case 600:
      return kRuns600;
    case 300:
      return kRuns300;
    default:
      return {};
  }
}

std::size_t SensorSideLength(int xResolution) {
  std::size_t length = 0;
  for (const PixelRun& run : DummyPixelRuns(xResolution)) {
    length += run.count;
  }
  return length;
}

std::size_t ImageSideLength(int xResolution) {
  std::size_t length = 0;
  for (const PixelRun& run : DummyPixelRuns(xResolution)) {
    length += run.keep ? run.count : 0;
  }
  return length;
}

std::optional<std::size_t> RemoveDummyPixels(std::uint32_t* destination, const std::uint32_t* source, std::size_t count,
                                             std::size_t sidePlanes, int xResolution) {
  const std::span<const PixelRun> runs = DummyPixelRuns(xResolution);
  if (runs.empty()) {
    return std::nullopt;
  }
  std::size_t read = 0;
  std::size_t written = 0;
  for (std::size_t sidePlane = 0; sidePlane < sidePlanes && read < count; ++sidePlane) {
    for (const PixelRun& run : runs) {
      const std::size_t length = std::min<std::size_t>(run.count, count - read);
      if (run.keep && length > 0 && destination + written != source + read) {
        std::memmove(destination + written, source + read, length * sizeof(std::uint32_t));
      }
      written += run.keep ? length : 0;
      read += length;
    }
  }
  if (read < count && destination + written != source + read) {
    std::memmove(destination + written, source + read, (count - read) * sizeof(std::uint32_t));
  }
  return written + (count - read);
}

bool RemoveDummyPixels(CSumBuf& buffer, std::size_t sidePlanes, int xResolution) {
  const std::optional<std::size_t> kept =
      RemoveDummyPixels(buffer.GetData(), buffer.GetData(), buffer.GetSize(), sidePlanes, xResolution);
  if (!kept) {
    return false;
  }
  buffer.SetSize(*kept);
  return true;
}

bool SumCapturedLines(CSumBuf& sums, std::span<const std::uint8_t> raw, const CaptureFormat& format) {
  CaptureLineSum sum(format);
  sum.AddLines(raw);
  return sum.Finish(sums);
}

CaptureLineSum::CaptureLineSum(const CaptureFormat& format) : format_(format) {
  if (format.planes < 1 || format.sides < 1 || format.width < 0) {
    throw std::invalid_argument("capture format without planes, sides or width");
  }
  lineBytes_ = RawLineLength(format.planes, format.sides, format.bitsPerSample, format.width);
  samples_ = static_cast<std::size_t>(format.planes) * static_cast<std::size_t>(format.sides) *
             static_cast<std::size_t>(format.width);
  if (format.bitsPerSample == 12) {
    lo_.assign(lineBytes_, 0);
    hi_.assign(lineBytes_, 0);
  } else {
    wide_.SetSize(samples_);
  }
}

void CaptureLineSum::AddLines(std::span<const std::uint8_t> raw) {
  const std::size_t lines = lineBytes_ == 0 ? 0 : raw.size() / lineBytes_;
  if (lines == 0) {
    return;
  }
  if (format_.bitsPerSample == 12) {
    // The samples are summed packed, as nibbles, and unpacked once in
    // Finish (see AddNibbleSums).
    AddNibbleSums(lo_.data(), hi_.data(), raw.data(), lines, lineBytes_);
  } else if (format_.bitsPerSample == 16) {
    std::vector<std::uint16_t> line(samples_);
    for (std::size_t index = 0; index < lines; ++index) {
      std::memcpy(line.data(), raw.data() + index * lineBytes_, std::min(lineBytes_, samples_ * 2));
      wide_.AddLine16(line.data(), samples_);
    }
  } else {
    wide_.AddLines8(raw.data(), std::min(lineBytes_, samples_), lineBytes_, lines);
  }
  lines_ += lines;
}

bool CaptureLineSum::Finish(CSumBuf& sums) {
  if (format_.bitsPerSample == 12 && lines_ >= 1 && lines_ <= kNibbleLines) {
    return MeanOfNibbleSums(sums, lo_, hi_, lines_, format_, samples_);
  }
  sums.SetSize(samples_);
  sums.Zero();
  if (format_.bitsPerSample == 12) {
    // The same sums as unpacking every line (UnpackRawLines) and adding it:
    // the samples are summed in the order they arrive and put in pixel
    // order once, which is the same because every line has the same order.
    const NibbleSums nibbles{lo_, hi_};
    std::uint32_t* const target = sums.GetData();
    if (format_.lineOrder && format_.sides == 2) {
      const std::size_t planeSamples = samples_ / static_cast<std::size_t>(format_.planes);
      const std::size_t planeBytes = lineBytes_ / static_cast<std::size_t>(format_.planes);
      const std::array<std::size_t, 6> ends = DuplexSegmentEnds(planeSamples);
      for (std::size_t plane = 0; plane < static_cast<std::size_t>(format_.planes); ++plane) {
        std::uint32_t* const planeTarget = target + plane * planeSamples;
        for (std::size_t group = 0; group < planeSamples / 6; ++group) {
          for (std::size_t segment = 0; segment < 6; ++segment) {
            planeTarget[ends[segment] - 1 - group] = nibbles.Sample(plane * planeBytes, group * 6 + segment);
          }
        }
      }
    } else {
      for (std::size_t index = 0; index < samples_; ++index) {
        target[index] = nibbles.Sample(0, index);
      }
    }
    sums.SetCount(static_cast<std::int32_t>(lines_));
  } else {
    sums = wide_;
  }
  sums.Average();
  const auto sidePlanes = static_cast<std::size_t>(format_.planes) * static_cast<std::size_t>(format_.sides);
  if (!RemoveDummyPixels(sums, sidePlanes, format_.xResolution)) {
    return false;
  }
  sums.Average();
  return true;
}
