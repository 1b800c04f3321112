// The smoothing of the white-sheet correction data on one 5104-value line
// (one side at 600 dpi), next to the literal form that sums all 2n + 1
// weighted terms for every value. Both must give the same values; the ratio
// of their CPU times is printed at the end.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <iostream>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "adjust/GaussianSmooth.h"

namespace {

constexpr std::size_t kLine = 5104;
constexpr int kResolution = 600;
// Both forms get the same width, so their values can be compared.
constexpr int kWidth = kDokotaiFilterWidthDefault;
const char* const kFast = "GaussianSmooth (kept kernels, zero weights skipped)";
const char* const kLiteral = "GaussianSmooth literal n^2 form";

// A fixed seed gives the same line on every call, so main's check and both benchmarks use
// identical input.
std::vector<std::uint32_t> Line() {
  std::mt19937 random(5104);
  std::uniform_int_distribution<std::uint32_t> value(3500, 5500);
  std::vector<std::uint32_t> line(kLine);
  for (std::uint32_t& v : line) {
    v = value(random);
  }
  return line;
}

// The smoother is built outside the loop, so the repeated Smooth calls reuse one object.
void Fast(benchmark::State& state) {
  const std::vector<std::uint32_t> line = Line();
  GaussianSmoother smoother;
  for (auto _ : state) {
    benchmark::DoNotOptimize(smoother.Smooth(line, kResolution, true, kWidth));
  }
}

void Literal(benchmark::State& state) {
  const std::vector<std::uint32_t> line = Line();
  for (auto _ : state) {
    benchmark::DoNotOptimize(GaussianSmoothDirect(line, kResolution, true, kWidth));
  }
}

// Keeps each benchmark's fastest per-iteration CPU time over the repetitions. The benchmarks are
// registered under kFast and kLiteral, so those names find them.
class SmoothingReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.run_type == Run::RT_Iteration && !run.error_occurred && run.iterations > 0) {
        const double seconds = run.cpu_accumulated_time / static_cast<double>(run.iterations);
        const std::string name = run.run_name.function_name;
        const auto found = seconds_.find(name);
        seconds_[name] = found == seconds_.end() ? seconds : std::min(found->second, seconds);
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    if (seconds_.count(kFast) != 0 && seconds_.count(kLiteral) != 0) {
      // Literal over fast. For example, 12.00 ms and 0.300 ms print 40.0 times faster.
      std::printf("\nliteral form %.2f ms, smoother %.3f ms per %zu-value line: %.1f times faster\n",
                  seconds_[kLiteral] * 1e3, seconds_[kFast] * 1e3, kLine, seconds_[kLiteral] / seconds_[kFast]);
    }
  }

 private:
  std::map<std::string, double> seconds_;
};

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::uint32_t> line = Line();
  GaussianSmoother smoother;
  // Returns 1 before registering anything if the outputs differ, so no timings are printed for a
  // smoother that gives other values.
  if (smoother.Smooth(line, kResolution, true, kWidth) != GaussianSmoothDirect(line, kResolution, true, kWidth)) {
    std::cerr << "the smoother's values differ from the literal form's\n";
    return 1;
  }
  std::cout << "identical output: all " << kLine << " values equal\n";
  benchmark::RegisterBenchmark(kFast, Fast)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark(kLiteral, Literal)->Unit(benchmark::kMillisecond);
  benchmark::Initialize(&argc, argv);
  SmoothingReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
