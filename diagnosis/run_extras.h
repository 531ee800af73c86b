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

// A file asked for on the command line, and how writing it went.
struct RunFile {
  std::string path;         // empty: not asked for
  const char* what = "";    // "report" or "chart", for the notice of a failure
  // A device or FIFO: a reader takes one document, the one written when
  // the run has ended, rather than every state of the run after another.
  bool stream = false;
  // One of the process's own streams (standard output, however it was
  // named): written through this descriptor; else -1.
  int descriptor = -1;
  bool failed = false;      // a write failed: the exit status says so
  std::string lastFailure;  // the reason when the latest write failed, else empty
};

class RunExtras final : public RunListener {
 public:
  bool failFast = false;
  RunFile report{{}, "report", false, -1, false, {}};
  RunFile chart{{}, "chart", false, -1, false, {}};
  RunRecord record;
  // Damage is named (its ranges and classes kept in the record) even with
  // no file of this run's to write: a report of several drives, written by
  // whoever holds them all, carries this record.
  bool namesDamage = false;
  // The report file as it was before this run first wrote it (empty when
  // there was none): an earlier run on the same drive that left it
  // unfinished was cut short, which this run's report tells.
  std::string earlierReport;

  void runBegins(const RunSettings& settings) override;
  void loopBegins() override;
  void fillBegins(const char* driveRoot, std::uint32_t startTick) override;
  void fillBlockDone(std::uint32_t fileIndex, std::uint32_t position, std::uint32_t tick) override;
  bool fillPauseWanted(std::uint32_t position) override;
  bool fillPaused(std::uint32_t fileIndex, std::uint32_t position, std::uint8_t* scratch) override;
  bool fillRefusalEndsFill() override;
  void fillRefused(std::uint32_t blockIndex) override;
  void fillEnds(std::uint32_t position, std::uint32_t shownPosition, std::uint32_t endTick) override;
  void verifyBegins(const char* driveRoot, std::uint32_t fileCount, std::uint32_t dataSetMiB,
                    std::uint32_t startTick) override;
  void blockDamaged(std::uint32_t blockIndex, const PatternGenerator& blockStart,
                    const std::uint8_t* block) override;
  void verifyBlockDone(std::uint32_t fileIndex, std::uint32_t position, std::uint32_t tick) override;
  void blocksMissing(std::uint32_t firstBlock, std::uint32_t count) override;
  void verifyEnds(std::uint32_t position, std::uint32_t endTick) override;
  void passEnds() override;
  void runFailed(MessageId message, const char* fileName) override;
  void runEnds(RunVerdict verdict) override;
  // A run refused before a numbered message could end it (a drive path
  // that leads to no drive, a drive another run holds): the line the user
  // was shown. The run has ended.
  void runRefused(const std::string& reason) override;
  // The run stops at signal (its name) between blocks: the record says
  // where, with verdict stopped, and takes no more. In a pass, position and
  // tick are those of the block just done.
  void stopBySignal(const char* signal, bool inPass, std::uint32_t position, std::uint32_t tick);
  bool stoppedBySignal() const { return stoppedBySignal_; }

 private:
  bool writesFiles() const { return !report.path.empty() || !chart.path.empty(); }
  bool classifiesDamage() const { return namesDamage || writesFiles(); }
  // A signal held by the platform ends the run here: the files say where it
  // stopped and the process ends as the signal would have ended it. In a
  // pass, position and tick are those of the block just done.
  void stopIfSignalled(bool inPass, std::uint32_t position, std::uint32_t tick);
  bool stoppedBySignal_ = false;  // the files were written a last time
  // The loop being run (the last one begun).
  LoopRecord& currentLoop() { return record.loops.back(); }

  // The pass under way.
  const char* driveRoot_ = "";
  PassWatch watch_;
  std::unique_ptr<DamageLog> log_;  // only when damage is named
  // Fail-fast pacing: the earliest position of the next check, the fill's
  // start, the time all checks took and the latest one took.
  std::uint32_t nextCheckMiB_ = 0;
  std::uint32_t nextDeepCheckMiB_ = 0;  // the next check that reads kDeepCacheMiB back
  std::uint32_t fillStartTick_ = 0;
  std::uint32_t checksMs_ = 0, lastCheckMs_ = 0;
  bool checked_ = false;  // a check has run in this fill
};

// Writes the report and the chart asked for, each as a whole new file. A
// file that cannot be written is named on standard error with the system's
// reason (once while the reason stays the same) and marked failed; the run
// goes on. The first call of a run that has ended stamps its end time.
void saveRunFiles(RunExtras& extras);

// True when a file asked for could not be written at some point of the run.
bool runFilesFailed(const RunExtras& extras);

// Now, in UTC, as ISO 8601 to the second: "2026-12-13T05:55:42Z".
std::string utcTimestamp();
