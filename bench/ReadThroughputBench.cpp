// The Test window's ReadBuffer (lumoctl read-throughput) on the virtual
// scanner: 64 memory reads of 1 MiB through the scanner object, the link and
// the device bus, next to memcpy of the same 64 x 1 MiB in the same process.
// The ratio shows what the tool's read path costs on top of moving the bytes.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "adjust/TestBench.h"
#include "bench/RatioReporter.h"
#include "bench/VirtualScannerBench.h"
#include "platform/Clock.h"

namespace {

constexpr std::size_t kReadSize = 1 << 20;
constexpr std::size_t kReadCount = 64;
const std::string kName = "ReadBuffer 1 MiB x 64";

void ReadBuffer(benchmark::State& state, VirtualScannerBench& bench) {
  if (!bench.Opened()) {
    state.SkipWithError("the virtual scanner did not open");
    return;
  }
  for (auto _ : state) {
    const testbench::ReadBufferTiming timing = testbench::TimeReadBuffer(bench.Scanner(), kReadSize, kReadCount);
    benchmark::DoNotOptimize(timing.seconds);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kReadSize * kReadCount));
}

// The same bytes as the reads move: the same 1 MiB of memory, 64 times,
// into one buffer of the read size.
void MemcpySameBytes(benchmark::State& state) {
  std::vector<std::uint8_t> source(kReadSize, 0x5A);
  std::vector<std::uint8_t> target(kReadSize);
  for (auto _ : state) {
    for (std::size_t i = 0; i < kReadCount; ++i) {
      std::memcpy(target.data(), source.data(), kReadSize);
      benchmark::DoNotOptimize(target.data());
      benchmark::ClobberMemory();
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kReadSize * kReadCount));
}

}  // namespace

int main(int argc, char** argv) {
  platform::Clock::SetTimeScale(0.0);
  VirtualScannerBench bench("virtual:read-throughput-bench");
  benchmark::RegisterBenchmark(kName.c_str(), [&bench](benchmark::State& state) { ReadBuffer(state, bench); })
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();
  benchmark::RegisterBenchmark(bench::BaselineName(kName).c_str(), MemcpySameBytes)
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
    return 1;
  }
  // The virtual scanner answers on a thread of its own: wall time counts
  // the whole read path.
  bench::RatioReporter reporter({kName}, bench::RatioReporter::kMilliseconds, 24, bench::RatioReporter::kFastest,
                                bench::RatioReporter::kRealTime);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
