#include "scanner/PixelFormat.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "scanner/CSumBuf.h"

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

void ExpandDuplexLine(std::uint16_t* destination, const std::uint8_t* source, std::size_t count) {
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
  std::size_t group = 0;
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
  if (format.planes < 1 || format.sides < 1 || format.width < 0) {
    throw std::invalid_argument("capture format without planes, sides or width");
  }
  const std::size_t lineBytes = RawLineLength(format.planes, format.sides, format.bitsPerSample, format.width);
  const std::size_t lines = lineBytes == 0 ? 0 : raw.size() / lineBytes;
  const std::size_t samples = static_cast<std::size_t>(format.planes) * static_cast<std::size_t>(format.sides) *
                              static_cast<std::size_t>(format.width);
  sums.SetSize(samples);
  sums.Zero();
  if (format.bitsPerSample == 12) {
    std::vector<std::uint16_t> line(samples);
    for (std::size_t index = 0; index < lines; ++index) {
      UnpackRawLines(line.data(), raw.data() + index * lineBytes, 1, lineBytes, format.planes, format.sides,
                     format.width, format.lineOrder);
      sums.AddLine16(line.data(), samples);
    }
  } else if (format.bitsPerSample == 16) {
    std::vector<std::uint16_t> line(samples);
    for (std::size_t index = 0; index < lines; ++index) {
      std::memcpy(line.data(), raw.data() + index * lineBytes, std::min(lineBytes, samples * 2));
      sums.AddLine16(line.data(), samples);
    }
  } else {
    sums.AddLines8(raw.data(), std::min(lineBytes, samples), lineBytes, lines);
  }
  sums.Average();
  const auto sidePlanes = static_cast<std::size_t>(format.planes) * static_cast<std::size_t>(format.sides);
  if (!RemoveDummyPixels(sums, sidePlanes, format.xResolution)) {
    return false;
  }
  sums.Average();
  return true;
}
