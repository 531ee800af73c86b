// The benchmark library hands results only to a reporter, so a summary at
// the end needs one of its own that also remembers each benchmark's time.
#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

class SummaryReporter : public benchmark::ConsoleReporter {
 public:
  // useCpuTime: remember the CPU time of each run rather than the wall time.
  explicit SummaryReporter(bool useCpuTime) : useCpuTime_(useCpuTime) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      // With --benchmark_repetitions the median stands for the benchmark.
      bool single = run.run_type == Run::RT_Iteration;
      bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
      if ((single || median) && !run.error_occurred) {
        seconds[run.run_name.str()] = useCpuTime_ ? run.GetAdjustedCPUTime() : run.GetAdjustedRealTime();
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }

  std::map<std::string, double> seconds;

 private:
  bool useCpuTime_;
};
