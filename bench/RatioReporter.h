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
// benchmark's CPU time (fastest or median repetition) to its memcpy
// baseline.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  struct Unit {
    double scale;  // seconds to the unit
    const char* name;
  };
  static constexpr Unit kMilliseconds{1e3, "ms"};
  static constexpr Unit kMicroseconds{1e6, "us"};

  enum Statistic { kFastest, kMedian };
  // CPU time of the benchmark's thread, or wall time (for work that the
  // measured call hands to threads of its own, as the virtual scanner does).
  enum TimeKind { kCpuTime, kRealTime };

  RatioReporter(std::vector<std::string> names, Unit unit, int nameWidth, Statistic statistic = kFastest,
                TimeKind time = kCpuTime)
      : names_(std::move(names)), unit_(unit), nameWidth_(nameWidth), statistic_(statistic), time_(time) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.run_type == Run::RT_Iteration && !run.error_occurred && run.iterations > 0) {
        const double accumulated = time_ == kRealTime ? run.real_accumulated_time : run.cpu_accumulated_time;
        const double seconds = accumulated / static_cast<double>(run.iterations);
        seconds_[run.run_name.function_name].push_back(seconds);
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }

  void Finalize() override {
    ConsoleReporter::Finalize();
    std::ostream& out = GetOutputStream();
    out << '\n'
        << (time_ == kRealTime ? "Wall" : "CPU") << " time (" << (statistic_ == kMedian ? "median" : "fastest")
        << " repetition) relative to memcpy over the same bytes (1.0 = as fast as memcpy):\n";
    for (const std::string& name : names_) {
      const auto measured = seconds_.find(name);
      const auto baseline = seconds_.find(BaselineName(name));
      if (measured == seconds_.end() || baseline == seconds_.end()) {
        continue;
      }
      const double time = Pick(measured->second);
      const double reference = Pick(baseline->second);
      out << "  " << std::left << std::setw(nameWidth_) << name << std::right << std::fixed << std::setprecision(2)
          << std::setw(9) << time * unit_.scale << ' ' << unit_.name << "   memcpy " << std::setw(8)
          << reference * unit_.scale << ' ' << unit_.name << "   ratio " << std::setw(6) << time / reference << "\n";
    }
  }

 private:
  double Pick(std::vector<double> times) const {
    std::sort(times.begin(), times.end());
    return statistic_ == kMedian ? times[times.size() / 2] : times.front();
  }

  std::vector<std::string> names_;
  Unit unit_;
  int nameWidth_;
  Statistic statistic_;
  TimeKind time_;
  std::map<std::string, std::vector<double>> seconds_;
};

}  // namespace bench
