// Runs the registered benchmarks and prints, after Google Benchmark's own table,
// the throughput ratio of each of ours against its reference.
#pragma once
#include <string>
#include <vector>

namespace tolmara::bench {

struct RatioGoal {
  std::string label;      // what the row measures
  std::string ours;       // benchmark name, as registered, of ours
  std::string reference;  // and of the reference
  double goal;            // the least acceptable ours/reference, 0 for none
};

// Returns the process exit code.
int RunAndReportRatios(int argc, char** argv, const std::vector<RatioGoal>& goals);

}  // namespace tolmara::bench
