// Throughput of the capture's per-pixel work next to memcpy over the same
// bytes, measured in the same run. Each function is paired with a memcpy
// that writes as many bytes as the function does (or, for the summing,
// reads as many as it adds up); the table at the end gives the ratio of
// their CPU times (the median of the repetitions), which other work on a
// shared machine disturbs less than the wall-clock times.
//
// Every pair runs twice: cache-hot, on a few lines that stay in the
// processor's second-level cache, and cache-cold, on 4096 lines, whose
// buffers are larger than the last-level cache.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <iomanip>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "base/CSumBuf.h"
#include "bench/RatioReporter.h"
#include "scanner/PixelFormat.h"

namespace {

// Captures at 600 dpi, duplex gray: lines of 2 x 5616 samples.
constexpr std::size_t kWidth = 5616;
constexpr std::size_t kLineSamples = 2 * kWidth;
constexpr std::size_t kRawLineBytes = kLineSamples * 3 / 2;
constexpr std::size_t kHotLines = 8;
constexpr std::size_t kColdLines = 4096;

std::vector<std::uint8_t> RandomBytes(std::size_t size) {
  std::mt19937 random(42);
  std::vector<std::uint8_t> bytes(size);
  for (auto& byte : bytes) {
    byte = static_cast<std::uint8_t>(random());
  }
  return bytes;
}

std::vector<std::uint16_t> RandomSamples(std::size_t count) {
  std::mt19937 random(7);
  std::vector<std::uint16_t> samples(count);
  for (auto& sample : samples) {
    sample = static_cast<std::uint16_t>(random() & 0xFFF);
  }
  return samples;
}

void Memcpy(benchmark::State& state, std::size_t bytes) {
  const std::vector<std::uint8_t> source = RandomBytes(bytes);
  std::vector<std::uint8_t> target(bytes);
  for (auto _ : state) {
    std::memcpy(target.data(), source.data(), bytes);
    benchmark::DoNotOptimize(target.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}

void Expand(benchmark::State& state, std::size_t lines) {
  const std::size_t samples = lines * kLineSamples;
  const std::vector<std::uint8_t> raw = RandomBytes(samples * 3 / 2);
  std::vector<std::uint16_t> unpacked(samples);
  for (auto _ : state) {
    Expand12To16Bit(unpacked.data(), raw.data(), samples);
    benchmark::DoNotOptimize(unpacked.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * samples * 2));
}

void ExpandDuplex(benchmark::State& state, std::size_t lines) {
  const std::vector<std::uint8_t> raw = RandomBytes(lines * kRawLineBytes);
  std::vector<std::uint16_t> unpacked(lines * kLineSamples);
  for (auto _ : state) {
    for (std::size_t line = 0; line < lines; ++line) {
      ExpandDuplexLine(unpacked.data() + line * kLineSamples, raw.data() + line * kRawLineBytes, kLineSamples);
    }
    benchmark::DoNotOptimize(unpacked.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * unpacked.size() * 2));
}

void AddLines(benchmark::State& state, std::size_t lines) {
  const std::vector<std::uint16_t> samples = RandomSamples(lines * kLineSamples);
  CSumBuf sums(kLineSamples);
  for (auto _ : state) {
    sums.Zero();
    sums.AddLines16(samples.data(), kLineSamples, kLineSamples, lines);
    benchmark::DoNotOptimize(sums.GetData());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * samples.size() * 2));
}

// Colour duplex: six side-planes of 5616 values a line.
constexpr std::size_t kSidePlanes = 6;

void RemoveDummies(benchmark::State& state, std::size_t lines) {
  const std::size_t sidePlanes = kSidePlanes * lines;
  std::vector<std::uint32_t> sums(sidePlanes * kWidth);
  for (std::size_t i = 0; i < sums.size(); ++i) {
    sums[i] = static_cast<std::uint32_t>(i);
  }
  std::vector<std::uint32_t> kept(sums.size());
  for (auto _ : state) {
    benchmark::DoNotOptimize(RemoveDummyPixels(kept.data(), sums.data(), sums.size(), sidePlanes, 600));
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * sums.size() * 4));
}

void WholeCapture(benchmark::State& state, std::size_t lines) {
  const std::vector<std::uint8_t> raw = RandomBytes(lines * kRawLineBytes);
  CaptureFormat format;
  format.sides = 2;
  format.width = static_cast<int>(kWidth);
  CSumBuf sums;
  for (auto _ : state) {
    benchmark::DoNotOptimize(SumCapturedLines(sums, raw, format));
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * raw.size()));
}

struct Pair {
  std::string name;
  void (*function)(benchmark::State&, std::size_t lines);
  // The memcpy's bytes for one line: what the function writes, or for the
  // sums (which write little) what they read.
  std::size_t baselineBytesPerLine;
};

using bench::BaselineName;

}  // namespace

int main(int argc, char** argv) {
  const std::vector<Pair> pairs{
      {"Expand12To16Bit", Expand, kLineSamples * 2},     {"ExpandDuplexLine", ExpandDuplex, kLineSamples * 2},
      {"AddLines16", AddLines, kLineSamples * 2},        {"RemoveDummyPixels", RemoveDummies, kSidePlanes * kWidth * 4},
      {"SumCapturedLines", WholeCapture, kRawLineBytes},
  };
  const std::pair<const char*, std::size_t> sizes[] = {{"hot", kHotLines}, {"cold", kColdLines}};
  std::vector<std::string> names;
  for (const auto& [size, lines] : sizes) {
    for (const Pair& pair : pairs) {
      const std::string name = pair.name + " " + size;
      names.push_back(name);
      auto* function = pair.function;
      benchmark::RegisterBenchmark(name.c_str(),
                                   [function, lines](benchmark::State& state) { function(state, lines); });
      const std::size_t bytes = pair.baselineBytesPerLine * lines;
      benchmark::RegisterBenchmark(BaselineName(name).c_str(),
                                   [bytes](benchmark::State& state) { Memcpy(state, bytes); });
    }
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
    return 1;
  }
  bench::RatioReporter reporter(names, bench::RatioReporter::kMicroseconds, 24, bench::RatioReporter::kMedian);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
