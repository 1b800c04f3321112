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
#include "platform/Clock.h"
#include "platform/DeviceBus.h"
#include "platform/SettingsStore.h"
#include "scanner/CScannerLumo.h"
#include "sim/VirtualScanner.h"

namespace {

constexpr std::size_t kReadSize = 1 << 20;
constexpr std::size_t kReadCount = 64;
const std::string kName = "ReadBuffer 1 MiB x 64";

// A virtual scanner on the process's device bus and a scanner object that
// has opened it, with a settings store in a folder of its own.
class Bench {
 public:
  Bench() : profile_(MakeProfile()), device_(Options()) {
    platform::SettingsStore::Instance().SetDirectory(profile_);
    device_.Attach(platform::DeviceBus::Instance());
    scanner_.ClearDeviceNames();
    scanner_.AddDeviceName("STI\\VEXOR MX-5270A USB");
    opened_ = scanner_.Connect(0) == 1;
  }
  ~Bench() {
    scanner_.Close();
    platform::SettingsStore::Instance().SetDirectory({});
    std::error_code ignored;
    std::filesystem::remove_all(profile_, ignored);
  }
  Bench(const Bench&) = delete;
  Bench& operator=(const Bench&) = delete;

  bool Opened() const { return opened_; }
  CScannerLumo& Scanner() { return scanner_; }

 private:
  static std::filesystem::path MakeProfile() {
    std::string pattern = (std::filesystem::temp_directory_path() / "lumo-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
      return {};
    }
    return pattern;
  }
  static sim::VirtualScanner::Options Options() {
    sim::VirtualScanner::Options options;
    options.internalName = "virtual:read-throughput-bench";
    return options;
  }

  std::filesystem::path profile_;
  sim::VirtualScanner device_;
  CScannerLumo scanner_;
  bool opened_ = false;
};

void ReadBuffer(benchmark::State& state, Bench& bench) {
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
  Bench bench;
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
