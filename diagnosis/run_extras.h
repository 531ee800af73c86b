// What a run does beyond the plain test when asked on the command line: a
// report for scripts, a speed chart, and a fill that spot-checks what it
// wrote and stops at the first damage. All of it listens to the run; a run
// without them listens with the quiet listener, and none of this code runs.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "diagnosis/damage_log.h"
#include "diagnosis/pass_watch.h"
#include "diagnosis/run_record.h"
#include "run/run_listener.h"
#include "run/transfer.h"

class RunExtras final : public RunListener {
 public:
  bool failFast = false;
  std::string reportPath;  // empty: no report
  std::string chartPath;   // empty: no chart
  RunRecord record;

  void runBegins(const RunSettings& settings) override;
  void loopBegins() override;
  void fillBegins(const char* driveRoot, std::uint32_t startTick) override;
  void fillBlockDone(std::uint32_t fileIndex, std::uint32_t position, std::uint32_t tick) override;
  bool fillFileComplete(std::uint32_t fileIndex, std::uint32_t position) override;
  void fillEnds(std::uint32_t position, std::uint32_t endTick) override;
  void verifyBegins(const char* driveRoot, std::uint32_t fileCount, std::uint32_t dataSetMiB,
                    std::uint32_t startTick) override;
  void blockDamaged(std::uint32_t blockIndex, const PatternGenerator& blockStart,
                    const std::uint8_t* block) override;
  void verifyBlockDone(std::uint32_t fileIndex, std::uint32_t position, std::uint32_t tick) override;
  void verifyEnds(std::uint32_t position, std::uint32_t endTick) override;
  void passEnds() override;
  void runFailed(MessageId message, const char* fileName) override;
  void runEnds(RunVerdict verdict) override;

 private:
  bool classifiesDamage() const { return !reportPath.empty() || !chartPath.empty(); }
  // The loop being run (the last one begun).
  LoopRecord& currentLoop() { return record.loops.back(); }

  // The pass under way.
  const char* driveRoot_ = "";
  PassWatch watch_;
  std::unique_ptr<DamageLog> log_;  // only when damage is named
  TransferBuffer sample_;           // fail-fast reads, one block
};

// Writes the report and the chart asked for, each as a whole new file.
void saveRunFiles(const RunExtras& extras);
