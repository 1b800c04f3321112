// The command tap on the link: commands from the scanner object to the
// virtual scanner with no tap attached, and with the trace recorder writing
// every command (data hashed beyond 128 bytes, and data-in kept whole for
// replay). The ratio to the run without a tap is what tracing costs; the run
// without a tap is what the hook costs when tracing is off (one relaxed
// atomic load per command).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <iomanip>
#include <iostream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/VirtualScannerBench.h"
#include "link/CommandTrace.h"
#include "link/TraceRecorder.h"
#include "platform/Clock.h"

namespace {

constexpr int kCommands = 256;
constexpr std::size_t kReadSize = 64 * 1024;
constexpr int kReads = 16;

// The benchmark's scanner, with the trace file in its folder.
class Bench : public VirtualScannerBench {
 public:
  Bench() : VirtualScannerBench("virtual:trace-bench") {}
  ~Bench() { trace::Attach(nullptr); }
  Bench(const Bench&) = delete;
  Bench& operator=(const Bench&) = delete;

  std::filesystem::path TracePath() const { return Folder() / "bench.jsonl"; }
};

enum class Tap { None, Short, Replay };

const char* TapName(Tap tap) {
  switch (tap) {
    case Tap::Short:
      return "trace recorder (short)";
    case Tap::Replay:
      return "trace recorder (replay)";
    case Tap::None:
      break;
  }
  return "no tap";
}

void Attach(Bench& bench, Tap tap) {
  if (tap == Tap::None) {
    trace::Attach(nullptr);
    return;
  }
  trace::Attach(std::make_shared<trace::TraceRecorder>(
      bench.TracePath(), tap == Tap::Short ? trace::DataMode::Short : trace::DataMode::Replay));
}

// 256 TEST UNIT READY: the cost per command.
void TestUnitReady(benchmark::State& state, Bench& bench, Tap tap) {
  if (!bench.Opened()) {
    state.SkipWithError("the virtual scanner did not open");
    return;
  }
  Attach(bench, tap);
  for (auto _ : state) {
    for (int i = 0; i < kCommands; ++i) {
      vendor::TestUnitReady(bench.Scanner());
    }
  }
  trace::Attach(nullptr);
  state.SetItemsProcessed(state.iterations() * kCommands);
}

// 16 memory reads of 64 KiB: the cost of keeping the data.
void ReadMemory(benchmark::State& state, Bench& bench, Tap tap) {
  if (!bench.Opened()) {
    state.SkipWithError("the virtual scanner did not open");
    return;
  }
  Attach(bench, tap);
  CMsgBuffer buffer(kReadSize);
  for (auto _ : state) {
    for (int i = 0; i < kReads; ++i) {
      vendor::ReadMemory(bench.Scanner(), 0x10000000, buffer);
      benchmark::DoNotOptimize(buffer.Data());
    }
  }
  trace::Attach(nullptr);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kReadSize * kReads));
}

// Prints the usual table, then each tap's wall time (fastest repetition)
// against the same commands with no tap.
class TapRatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.run_type == Run::RT_Iteration && !run.error_occurred && run.iterations > 0) {
        auto& fastest = seconds_[run.run_name.function_name];
        const double seconds = run.real_accumulated_time / static_cast<double>(run.iterations);
        fastest = fastest == 0 ? seconds : std::min(fastest, seconds);
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    std::ostream& out = GetOutputStream();
    out << "\nWall time (fastest repetition) relative to the same commands with no tap attached:\n";
    for (const char* work : {"TEST UNIT READY x 256", "ReadMemory 64 KiB x 16"}) {
      const auto baseline = seconds_.find(std::string(work) + ", " + TapName(Tap::None));
      if (baseline == seconds_.end()) {
        continue;
      }
      for (Tap tap : {Tap::Short, Tap::Replay}) {
        const auto measured = seconds_.find(std::string(work) + ", " + TapName(tap));
        if (measured == seconds_.end()) {
          continue;
        }
        out << "  " << std::left << std::setw(50) << measured->first << std::right << std::fixed << std::setprecision(3)
            << std::setw(9) << measured->second * 1e3 << " ms   no tap " << std::setw(8) << baseline->second * 1e3
            << " ms   ratio " << std::setprecision(2) << std::setw(6) << measured->second / baseline->second << "\n";
      }
    }
  }

 private:
  std::map<std::string, double> seconds_;
};

}  // namespace

int main(int argc, char** argv) {
  platform::Clock::SetTimeScale(0.0);
  Bench bench;
  for (Tap tap : {Tap::None, Tap::Short, Tap::Replay}) {
    benchmark::RegisterBenchmark((std::string("TEST UNIT READY x 256, ") + TapName(tap)).c_str(),
                                 [&bench, tap](benchmark::State& state) { TestUnitReady(state, bench, tap); })
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark((std::string("ReadMemory 64 KiB x 16, ") + TapName(tap)).c_str(),
                                 [&bench, tap](benchmark::State& state) { ReadMemory(state, bench, tap); })
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
    return 1;
  }
  TapRatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
