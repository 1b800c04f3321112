// Throughput of the capture's per-pixel work next to memcpy over the same
// bytes, measured in the same run. Each function is paired with a memcpy
// that writes as many bytes as the function does (or, for the summing,
// reads as many as it adds up); the table at the end gives the ratio of
// their CPU times (the fastest of the repetitions), which other work on a
// shared machine disturbs less than the wall-clock times.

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

#include "bench/RatioReporter.h"
#include "scanner/CSumBuf.h"
#include "scanner/PixelFormat.h"

namespace {

// One capture at 600 dpi, duplex gray: 64 lines of 2 x 5616 samples.
constexpr std::size_t kWidth = 5616;
constexpr std::size_t kLineSamples = 2 * kWidth;
constexpr std::size_t kLines = 64;
constexpr std::size_t kSamples = kLines * kLineSamples;
constexpr std::size_t kRawLineBytes = kLineSamples * 3 / 2;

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

void Expand(benchmark::State& state) {
  const std::vector<std::uint8_t> raw = RandomBytes(kSamples * 3 / 2);
  std::vector<std::uint16_t> samples(kSamples);
  for (auto _ : state) {
    Expand12To16Bit(samples.data(), raw.data(), kSamples);
    benchmark::DoNotOptimize(samples.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kSamples * 2));
}

void ExpandDuplex(benchmark::State& state) {
  const std::vector<std::uint8_t> raw = RandomBytes(kSamples * 3 / 2);
  std::vector<std::uint16_t> samples(kSamples);
  for (auto _ : state) {
    for (std::size_t line = 0; line < kLines; ++line) {
      ExpandDuplexLine(samples.data() + line * kLineSamples, raw.data() + line * kRawLineBytes, kLineSamples);
    }
    benchmark::DoNotOptimize(samples.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kSamples * 2));
}

void AddLines(benchmark::State& state) {
  const std::vector<std::uint16_t> samples = RandomSamples(kSamples);
  CSumBuf sums(kLineSamples);
  for (auto _ : state) {
    sums.Zero();
    sums.AddLines16(samples.data(), kLineSamples, kLineSamples, kLines);
    benchmark::DoNotOptimize(sums.GetData());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kSamples * 2));
}

// Colour duplex: six side-planes of 5616 values.
constexpr std::size_t kSidePlanes = 6;
constexpr std::size_t kSumValues = kSidePlanes * kWidth;

void RemoveDummies(benchmark::State& state) {
  std::vector<std::uint32_t> sums(kSumValues);
  for (std::size_t i = 0; i < sums.size(); ++i) {
    sums[i] = static_cast<std::uint32_t>(i);
  }
  std::vector<std::uint32_t> kept(kSumValues);
  for (auto _ : state) {
    benchmark::DoNotOptimize(RemoveDummyPixels(kept.data(), sums.data(), sums.size(), kSidePlanes, 600));
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kSumValues * 4));
}

void WholeCapture(benchmark::State& state) {
  const std::vector<std::uint8_t> raw = RandomBytes(kLines * kRawLineBytes);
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
  std::function<void(benchmark::State&)> function;
  std::size_t baselineBytes;
};

using bench::BaselineName;

}  // namespace

int main(int argc, char** argv) {
  const std::vector<Pair> pairs{
      {"Expand12To16Bit", Expand, kSamples * 2},
      {"ExpandDuplexLine", ExpandDuplex, kSamples * 2},
      {"AddLines16", AddLines, kSamples * 2},
      {"RemoveDummyPixels", RemoveDummies, kSumValues * 4},
      {"SumCapturedLines", WholeCapture, kLines * kRawLineBytes},
  };
  std::vector<std::string> names;
  for (const Pair& pair : pairs) {
    names.push_back(pair.name);
    benchmark::RegisterBenchmark(pair.name.c_str(), pair.function);
    const std::size_t bytes = pair.baselineBytes;
    benchmark::RegisterBenchmark(BaselineName(pair.name).c_str(),
                                 [bytes](benchmark::State& state) { Memcpy(state, bytes); });
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
    return 1;
  }
  bench::RatioReporter reporter(names, bench::RatioReporter::kMicroseconds, 20);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
