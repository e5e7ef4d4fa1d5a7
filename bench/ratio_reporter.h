// The console reporter of the benchmarks that set a measured run beside its floor: it keeps each
// run's real time per iteration so that the ratios can be printed after the runs.
#ifndef VELNOR_BENCH_RATIO_REPORTER_H_
#define VELNOR_BENCH_RATIO_REPORTER_H_

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace velnor::bench {

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.run_type == Run::RT_Iteration && !run.error_occurred) {
        times_[run.benchmark_name()] =
            run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }

  // Seconds per iteration of the named run, or a negative number when it did not run.
  double seconds(const std::string& name) const {
    const auto found = times_.find(name);
    return found == times_.end() ? -1.0 : found->second;
  }

  void print_ratio(const char* label, const std::string& library, const std::string& floor) {
    if (times_.count(library) == 0 || times_.count(floor) == 0) return;
    std::printf("%-44s %.2fx the floor\n", label, times_[library] / times_[floor]);
  }

 private:
  std::map<std::string, double> times_;  // seconds per iteration
};

}  // namespace velnor::bench

#endif  // VELNOR_BENCH_RATIO_REPORTER_H_
