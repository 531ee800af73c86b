// What a run does beyond the plain test when asked on the command line: a
// report for scripts, a speed chart, and a fill that spot-checks what it
// wrote and stops at the first damage. A run without them passes no
// extras, and then none of this code runs.
#pragma once

#include <cstdint>
#include <string>

#include "diagnosis/run_record.h"

struct RunExtras {
  bool failFast = false;
  std::string reportPath;  // empty: no report
  std::string chartPath;   // empty: no chart
  RunRecord record;
};

inline bool classifiesDamage(const RunExtras* extras) {
  return extras != nullptr && (!extras->reportPath.empty() || !extras->chartPath.empty());
}

// The loop being run (the last one begun).
inline LoopRecord& currentLoop(RunExtras* extras) { return extras->record.loops.back(); }

// Writes the report and the chart asked for, each as a whole new file.
void saveRunFiles(RunExtras* extras);

// A failure message that ends the run: kept for the verdict.
void noteRunFailure(RunExtras* extras, unsigned message, const char* fileName);
