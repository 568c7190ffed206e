/*
 * Runs the benchmarks selected on the command line through a console reporter that also records
 * each run's rate under its benchmark name. It then prints one row per goal comparing two recorded
 * rates. A goal is left out when either of its names has no recorded rate.
 */
#include "ratio_report.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>

namespace tolmara::bench {
namespace {

// Keeps the rate of every run (items per second where a benchmark counts items,
// else bytes per second) while the console shows them as usual.
class CollectingReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      // Keeps plain runs, and of the aggregates only the median.
      if (run.run_type != Run::RT_Iteration && run.aggregate_name != "median") continue;
      for (const char* counter : {"items_per_second", "bytes_per_second"}) {
        auto found = run.counters.find(counter);
        if (found == run.counters.end()) continue;
        // items_per_second is tried first, so a run that counts both is kept as items; the first
        // letter marks which one was found.
        rate[run.benchmark_name()] = {found->second, counter[0] == 'i'};
        break;
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }
  struct Rate {
    double per_second;
    bool items;
  };
  std::map<std::string, Rate> rate;
};

}  // namespace

int RunAndReportRatios(int argc, char** argv, const std::vector<RatioGoal>& goals) {
  benchmark::Initialize(&argc, argv);
  CollectingReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("\n%-34s %14s %14s %8s %6s\n", "MB/s, or calls/s", "ours", "reference", "ratio", "goal");
  for (const RatioGoal& goal : goals) {
    auto ours = reporter.rate.find(goal.ours);
    auto reference = reporter.rate.find(goal.reference);
    if (ours == reporter.rate.end() || reference == reporter.rate.end()) continue;
    // Items are printed as calls per second, and bytes in MB/s: 250e6 bytes per second prints as
    // 250.0.
    const double scale = ours->second.items ? 1.0 : 1e6;
    const double ratio = ours->second.per_second / reference->second.per_second;
    std::printf("%-34s %14.1f %14.1f %8.3f %6s %s\n", goal.label.c_str(), ours->second.per_second / scale,
                reference->second.per_second / scale, ratio,
                goal.goal > 0 ? std::to_string(goal.goal).substr(0, 4).c_str() : "-",
                goal.goal > 0 ? (ratio >= goal.goal ? "met" : "MISSED") : "");
  }
  benchmark::Shutdown();
  // Returns 0 even when a goal is missed.
  return 0;
}

}  // namespace tolmara::bench
