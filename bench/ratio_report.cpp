#include "ratio_report.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>

namespace tolmara::bench {
namespace {

// Keeps the bytes per second of every run while the console shows them as usual.
class CollectingReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.run_type != Run::RT_Iteration && run.aggregate_name != "median") continue;
      auto found = run.counters.find("bytes_per_second");
      if (found != run.counters.end()) throughput[run.benchmark_name()] = found->second;
    }
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> throughput;
};

}  // namespace

int RunAndReportRatios(int argc, char** argv, const std::vector<RatioGoal>& goals) {
  benchmark::Initialize(&argc, argv);
  CollectingReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("\n%-28s %12s %12s %8s %6s\n", "throughput (MB/s)", "ours", "reference", "ratio", "goal");
  for (const RatioGoal& goal : goals) {
    auto ours = reporter.throughput.find(goal.ours);
    auto reference = reporter.throughput.find(goal.reference);
    if (ours == reporter.throughput.end() || reference == reporter.throughput.end()) continue;
    const double ratio = ours->second / reference->second;
    std::printf("%-28s %12.1f %12.1f %8.2f %6s %s\n", goal.label.c_str(), ours->second / 1e6,
                reference->second / 1e6, ratio, goal.goal > 0 ? std::to_string(goal.goal).substr(0, 4).c_str() : "-",
                goal.goal > 0 ? (ratio >= goal.goal ? "met" : "MISSED") : "");
  }
  benchmark::Shutdown();
  return 0;
}

}  // namespace tolmara::bench
