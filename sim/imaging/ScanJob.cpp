/*
 * Streams a scan's raw bytes line by line, without storing the page. Each row uses the template of
 * its run, adds a slice of a shared noise table at an offset hashed from the seed and row, and is
 * clamped and packed plane by plane. Read writes whole lines straight into the caller's buffer,
 * keeps the unsent tail of a split line in partial_ and serves that tail first on the next call.
 * The same seed and row always yield the same bytes.
 */
#include "sim/imaging/ScanJob.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "sim/imaging/Random.h"

namespace sim {

namespace {
constexpr std::size_t kNoiseStarts = 65536;
}

std::vector<std::int16_t> MakeNoiseTable(double deviation, std::size_t span, std::uint64_t seed) {
  // The extra span entries keep a read of span values in bounds from any start offset below 65536.
  std::vector<std::int16_t> table(kNoiseStarts + span);
  Xorshift64 rng(seed);
  for (auto& v : table) {
    v = static_cast<std::int16_t>(std::lround(deviation * rng.Gaussian()));
  }
  return table;
}

ScanJob::ScanJob(ScanFormat format, std::uint64_t lines, std::vector<std::vector<std::int16_t>> templates,
                 std::vector<Run> runs, std::vector<std::int16_t> noise, std::uint64_t seed)
    : format_(format),
      lines_(lines),
      templates_(std::move(templates)),
      runs_(std::move(runs)),
      noise_(std::move(noise)),
      seed_(seed),
      maxValue_(format.bits == 8 ? 255 : 4095),
      samples_(format.SamplesPerLine()),
      partial_(format.LineBytes()) {
  // Zero padding keeps every line's noise read in bounds; padded entries add no noise.
  if (noise_.size() < kNoiseStarts + samples_.size()) {
    noise_.resize(kNoiseStarts + samples_.size(), 0);
  }
  // Setting partialUsed_ to the full size marks the leftover buffer as empty.
  partialUsed_ = partial_.size();
}

// Runs must be in firstRow order; the last run starting at or before row wins. For example, with
// runs {0 → 0} and {100 → 1}, row 150 uses template 1.
std::size_t ScanJob::TemplateFor(std::uint64_t row) const {
  std::size_t index = runs_.empty() ? 0 : runs_.front().templateIndex;
  for (const Run& run : runs_) {
    if (row < run.firstRow) {
      break;
    }
    index = run.templateIndex;
  }
  return index;
}

void ScanJob::GenerateLine(std::uint64_t row, std::uint8_t* out) {
  const std::int16_t* expected = templates_[TemplateFor(row)].data();
  // The start offset is the hash modulo 65536, so each row reads a different slice that can be
  // reproduced.
  const std::int16_t* noise = noise_.data() + (SplitMix64(seed_ ^ (row * 0x9E3779B97F4A7C15ull)) % kNoiseStarts);
  const std::size_t perPlane = format_.SamplesPerPlaneLine();
  const std::size_t planeBytes = format_.PlaneLineBytes();
  std::uint16_t* samples = samples_.data();
  // One clamp covers all planes, so each template needs SamplesPerLine entries.
  ClampSamples(expected, noise, samples_.size(), maxValue_, samples);
  for (int plane = 0; plane < format_.planes; ++plane) {
    PackPlaneLine(samples + plane * perPlane, perPlane, format_.bits, out + plane * planeBytes, planeBytes);
  }
}

std::size_t ScanJob::Read(std::span<std::uint8_t> destination) {
  const std::size_t lineBytes = partial_.size();
  std::size_t written = 0;
  // Bytes left from a line split by the previous call go out first.
  if (partialUsed_ < lineBytes) {
    const std::size_t n = std::min(lineBytes - partialUsed_, destination.size());
    std::memcpy(destination.data(), partial_.data() + partialUsed_, n);
    partialUsed_ += n;
    written += n;
  }
  while (nextLine_ < lines_ && destination.size() - written >= lineBytes) {
    GenerateLine(nextLine_++, destination.data() + written);
    written += lineBytes;
  }
  // A line that does not fit is generated whole into partial_; only the part that fits is copied
  // now.
  if (nextLine_ < lines_ && written < destination.size()) {
    GenerateLine(nextLine_++, partial_.data());
    const std::size_t n = destination.size() - written;
    std::memcpy(destination.data() + written, partial_.data(), n);
    partialUsed_ = n;
    written += n;
  }
  return written;
}

std::uint64_t ScanJob::RemainingBytes() const {
  // For example, 10 lines, nextLine_ 4, 100-byte lines and partialUsed_ 30 give 6 * 100 + 70 =
  // 670.
  return (lines_ - nextLine_) * partial_.size() + (partial_.size() - partialUsed_);
}

}  // namespace sim
