/*
 * Times three commands sent through the virtual scanner's device, with a 1 MiB memcpy beside them.
 * All benchmarks share one scanner, a function-local static built on first use. Read and memcpy
 * both report bytes per second, so the two rates can be compared on the console table.
 */
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "platform/Clock.h"
#include "sim/VirtualScanner.h"

namespace {

constexpr std::size_t kMiB = 1 << 20;

sim::VirtualScanner& Scanner() {
  static sim::VirtualScanner scanner;
  return scanner;
}

void BM_TestUnitReady(benchmark::State& state) {
  // The device is fetched once, outside the timed loop, so only Execute is measured.
  auto device = Scanner().Device();
  const std::uint8_t cdb[6] = {0x00, 0, 0, 0, 0, 0};
  for (auto _ : state) {
    auto answer = device->Execute(cdb, platform::DataDirection::None, {});
    benchmark::DoNotOptimize(answer);
  }
}
BENCHMARK(BM_TestUnitReady);

void BM_SensorStatus(benchmark::State& state) {
  auto device = Scanner().Device();
  const std::uint8_t cdb[10] = {0xFF, 0, 0x52, 0, 0, 0, 0, 0, 4, 0};
  std::uint8_t data[4];
  for (auto _ : state) {
    auto answer = device->Execute(cdb, platform::DataDirection::FromDevice, data);
    benchmark::DoNotOptimize(answer);
  }
}
BENCHMARK(BM_SensorStatus);

void BM_ReadMemory1MiB(benchmark::State& state) {
  auto device = Scanner().Device();
  const std::uint8_t cdb[10] = {0x3B, 0, 0x10, 0x00, 0x00, 0x00, 0x10, 0x00, 0x00, 0};
  std::vector<std::uint8_t> data(kMiB);
  for (auto _ : state) {
    // The transfer lands in a 1 MiB buffer, matching the kMiB counted as bytes processed.
    auto answer = device->Execute(cdb, platform::DataDirection::FromDevice, data);
    benchmark::DoNotOptimize(answer);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kMiB));
}
BENCHMARK(BM_ReadMemory1MiB);

void BM_Memcpy1MiB(benchmark::State& state) {
  std::vector<std::uint8_t> source(kMiB, 0x5A);
  std::vector<std::uint8_t> target(kMiB);
  for (auto _ : state) {
    std::memcpy(target.data(), source.data(), kMiB);
    benchmark::DoNotOptimize(target.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kMiB));
}
BENCHMARK(BM_Memcpy1MiB);

}  // namespace

int main(int argc, char** argv) {
  platform::Clock::SetTimeScale(0.0);
  benchmark::Initialize(&argc, argv);
  // Uses the default console reporter; no ratio is printed.
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
