#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <iomanip>
#include <map>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace bench {

// The name of the memcpy baseline registered beside a benchmark.
inline std::string BaselineName(const std::string& name) {
  return "memcpy same bytes as " + name;
}

// Prints the usual console table, then the ratio of every named
// benchmark's CPU time (fastest repetition) to its memcpy baseline.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  struct Unit {
    double scale;  // seconds to the unit
    const char* name;
  };
  static constexpr Unit kMilliseconds{1e3, "ms"};
  static constexpr Unit kMicroseconds{1e6, "us"};

  RatioReporter(std::vector<std::string> names, Unit unit, int nameWidth)
      : names_(std::move(names)), unit_(unit), nameWidth_(nameWidth) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.run_type == Run::RT_Iteration && !run.error_occurred && run.iterations > 0) {
        const double seconds = run.cpu_accumulated_time / static_cast<double>(run.iterations);
        const std::string name = run.run_name.function_name;
        auto found = seconds_.find(name);
        seconds_[name] = found == seconds_.end() ? seconds : std::min(found->second, seconds);
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }

  void Finalize() override {
    ConsoleReporter::Finalize();
    std::ostream& out = GetOutputStream();
    out << "\nCPU time relative to memcpy over the same bytes (1.0 = as fast as memcpy):\n";
    for (const std::string& name : names_) {
      const auto measured = seconds_.find(name);
      const auto baseline = seconds_.find(BaselineName(name));
      if (measured == seconds_.end() || baseline == seconds_.end()) {
        continue;
      }
      out << "  " << std::left << std::setw(nameWidth_) << name << std::right << std::fixed << std::setprecision(2)
          << std::setw(9) << measured->second * unit_.scale << ' ' << unit_.name << "   memcpy " << std::setw(8)
          << baseline->second * unit_.scale << ' ' << unit_.name << "   ratio " << std::setw(6)
          << measured->second / baseline->second << "\n";
    }
  }

 private:
  std::vector<std::string> names_;
  Unit unit_;
  int nameWidth_;
  std::map<std::string, double> seconds_;
};

}  // namespace bench
