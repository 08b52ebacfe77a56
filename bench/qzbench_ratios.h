// The figures a benchmark program prints after its table: ratios of two rows of the same run (a
// shared machine's noise cancels out), or one row's cost, each beside the goal it is held to.
//
//   int main(int argc, char** argv) {
//     return QzBenchMain(argc, argv, {{"guarded / plain call", "GuardedEarlyBoundCall", "EarlyBoundCall", 8}});
//   }
//
// A row's cost is CPU nanoseconds per item when it counts items, else per iteration (CPU time: a
// loaded machine stretches the wall clock, not the work); the median of
// repetitions when there are some.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

struct QzBenchFigure {
  const char* what;
  const char* row;
  const char* over;  // null: the row's own cost in nanoseconds
  double goal;       // at most this; 0: shown for information
};

class QzBenchFigureReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.error_occurred) continue;
      if (run.run_type == Run::RT_Aggregate && run.aggregate_name != "median") continue;
      double ns = run.GetAdjustedCPUTime() * Scale(run.time_unit);
      auto items = run.counters.find("items_per_second");
      if (items != run.counters.end() && items->second.value > 0) ns = 1e9 / items->second.value;
      // A median replaces the single runs of its row.
      std::string name = run.run_name.str();
      if (run.run_type == Run::RT_Aggregate || !m_median.count(name)) m_cost[name] = ns;
      if (run.run_type == Run::RT_Aggregate) m_median[name] = true;
    }
  }

  double Cost(const std::string& row) const {
    auto it = m_cost.find(row);
    return it == m_cost.end() ? -1 : it->second;
  }

  void PrintFigures(const std::vector<QzBenchFigure>& figures) const {
    std::printf("\n");
    for (const QzBenchFigure& f : figures) {
      const double row = Cost(f.row);
      const double over = f.over ? Cost(f.over) : 1;
      if (row < 0 || over <= 0) {
        std::printf("figure %-48s not measured in this run\n", f.what);
        continue;
      }
      const double value = row / over;
      if (f.goal <= 0)
        std::printf("figure %-48s %10.2f%s\n", f.what, value, f.over ? "x" : " ns");
      else
        std::printf("figure %-48s %10.2f%s (goal at most %g)%s\n", f.what, value, f.over ? "x" : " ns", f.goal,
                    value <= f.goal ? "" : "  OVER");
    }
    std::fflush(stdout);
  }

 private:
  static double Scale(benchmark::TimeUnit unit) {
    switch (unit) {
      case benchmark::kSecond: return 1e9;
      case benchmark::kMillisecond: return 1e6;
      case benchmark::kMicrosecond: return 1e3;
      default: return 1;
    }
  }
  std::map<std::string, double> m_cost;
  std::map<std::string, bool> m_median;
};

// Runs the registered benchmarks with the figure reporter, then prints the figures.
inline int QzBenchMain(int argc, char** argv, const std::vector<QzBenchFigure>& figures) {
  benchmark::Initialize(&argc, argv);
  QzBenchFigureReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintFigures(figures);
  benchmark::Shutdown();
  return 0;
}
