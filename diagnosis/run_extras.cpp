#include "diagnosis/run_extras.h"

#include <chrono>
#include <cstdio>

#include "diagnosis/fill_samples.h"
#include "diagnosis/report_json.h"
#include "diagnosis/speed_chart.h"
#include "messages/console_output.h"
#include "messages/shown_text.h"
#include "platform/block_size.h"
#include "platform/platform.h"
#include "run/data_set.h"

namespace {

void saveRunFile(RunFile* file, const RunRecord& record, std::string (*render)(const RunRecord&)) {
  if (file->path.empty() || (file->stream && !record.finished)) return;
  const platform::OutputWrite outcome = platform::writeOutputFile(file->path, render(record), file->descriptor);
  if (outcome.ok) {
    file->lastFailure.clear();
    return;
  }
  file->failed = true;
  // A place that stays unwritable (a full device) is told once, not after
  // every pass.
  if (outcome.reason != file->lastFailure) {
    const std::string notice = "korvel: cannot write the " + std::string(file->what) + " " +
                               shownText(file->path) + ": " + outcome.reason + "\n";
    printNotice(notice.c_str());
  }
  file->lastFailure = outcome.reason.empty() ? "?" : outcome.reason;
}

}  // namespace

void saveRunFiles(RunExtras& extras) {
  RunRecord& record = extras.record;
  if (record.finished && record.finishedAt.empty()) record.finishedAt = utcTimestamp();
  saveRunFile(&extras.report, record, reportJson);
  saveRunFile(&extras.chart, record, speedChartSvg);
}

bool runFilesFailed(const RunExtras& extras) { return extras.report.failed || extras.chart.failed; }

std::string utcTimestamp() {
  // From the calendar of the standard library, not gmtime's shared result:
  // the runs of several drives at once stamp their records on their own
  // threads.
  using namespace std::chrono;
  const sys_seconds now = floor<seconds>(system_clock::now());
  const sys_days day = floor<days>(now);
  const year_month_day date{day};
  const hh_mm_ss<seconds> time{now - day};
  char text[32] = "";
  std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02dZ", static_cast<int>(date.year()),
                static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                static_cast<int>(time.hours().count()), static_cast<int>(time.minutes().count()),
                static_cast<int>(time.seconds().count()));
  return text;
}

void RunExtras::runBegins(const RunSettings& settings) {
  record.settings = settings;
  // This run holds the drive now, so a run that left the same report
  // unfinished on it is no longer going: it was cut short.
  if (const std::optional<ReportLeft> left = readReportLeft(earlierReport);
      left && !left->complete && !left->mountPoint.empty() && left->mountPoint == record.drive.mountPoint &&
      left->device == record.drive.device) {
    record.earlierRunCutShort = left->started;
  }
  earlierReport.clear();
  // With files to write, an interrupt lets them say where the run stopped.
  // Signals are the process's: only a run with files of its own takes them.
  if (writesFiles()) platform::holdEndingSignals();
}

void RunExtras::stopIfSignalled(bool inPass, std::uint32_t position, std::uint32_t tick) {
  // Only a run with files of its own holds the signals; whoever holds them
  // for several runs stops each of them itself.
  if (!writesFiles()) return;
  const char* signal = platform::heldEndingSignal();
  if (signal == nullptr || stoppedBySignal_) return;
  stopBySignal(signal, inPass, position, tick);
  saveRunFiles(*this);
  platform::endAsHeldSignal();
}

void RunExtras::stopBySignal(const char* signal, bool inPass, std::uint32_t position, std::uint32_t tick) {
  if (stoppedBySignal_) return;
  stoppedBySignal_ = true;
  if (inPass) {
    watchEnd(&watch_, position, tick, false);
    if (log_) damageLogEnd(log_.get(), position);
  }
  log_.reset();
  record.stopSignal = signal;
  if (record.verdict != RunVerdict::error) record.verdict = RunVerdict::stopped;
  record.finished = true;
  if (record.finishedAt.empty()) record.finishedAt = utcTimestamp();
}

void RunExtras::loopBegins() { record.loops.emplace_back(); }

void RunExtras::fillBegins(const char* driveRoot, std::uint32_t startTick) {
  driveRoot_ = driveRoot;
  watchBegin(&watch_, &currentLoop().fill, startTick);
  nextCheckMiB_ = kSampleEveryMiB;
  nextDeepCheckMiB_ = kDeepCacheMiB + 1;
  fillStartTick_ = startTick;
  checksMs_ = lastCheckMs_ = 0;
  checked_ = false;
}

void RunExtras::fillBlockDone(std::uint32_t fileIndex, std::uint32_t position, std::uint32_t tick) {
  watchBlock(&watch_, fileIndex, position, tick);
  stopIfSignalled(true, position, tick);
}

bool RunExtras::fillPauseWanted(std::uint32_t position) {
  if (!failFast || position < nextCheckMiB_) return false;
  const std::uint64_t elapsed = platform::tickCount() - fillStartTick_;
  // At stick speeds every check comes when due, which keeps the promise of
  // ending within 320 MiB past the real size behind a cache of 256 MiB.
  const bool stickSpeed = std::uint64_t{position} * kBlockBytes <= kStickBytesPerMs * elapsed;
  const std::uint32_t gapMost = stickSpeed ? kSampleEveryMiB : kSampleGapMostMiB;
  if (position >= nextCheckMiB_ - kSampleEveryMiB + gapMost) return true;
  // The checks so far and one more like the latest stay within their share
  // of the time the fill has taken.
  return (std::uint64_t{checksMs_} + lastCheckMs_) * kSampleTimeShare <= elapsed;
}

bool RunExtras::fillPaused(std::uint32_t /*fileIndex*/, std::uint32_t position, std::uint8_t* scratch) {
  if (!fillPauseWanted(position)) return true;
  // What was just written may still sit in caches; the sample must come
  // from the medium. Pushing it there is work the fill owes anyway, so
  // only the reads count against the checks' share of the time.
  const platform::MediumCheck medium =
      platform::prepareVolumeForSample(driveRoot_, testFileName(driveRoot_, 1).text);
  checked_ = true;
  // A drive that would not write back what it took keeps less than the
  // fill has written: the end of what it holds, as a refused write is.
  if (medium.writeBackRefused) {
    watch_.pass->stoppedBySample = true;
    return false;
  }
  const std::uint32_t start = platform::tickCount();
  const bool deep = position >= nextDeepCheckMiB_;
  if (deep) nextDeepCheckMiB_ = position + kDeepEveryMiB;
  const bool intact = sampleIntact(driveRoot_, position, deep, scratch, &watch_.pass->sampleReads);
  const std::uint32_t end = platform::tickCount();
  nextCheckMiB_ = position + kSampleEveryMiB;
  lastCheckMs_ = end - start;
  checksMs_ += lastCheckMs_;
  if (intact) return true;
  watch_.pass->stoppedBySample = true;
  return false;
}

// Once checks have begun, a drive that refuses writes has most likely
// broken its own file system by overwriting it (the checks made the file
// system read its tables back): the end of what it holds, not a failure
// that should cost the verdict.
bool RunExtras::fillRefusalEndsFill() {
  if (!failFast || !checked_) return false;
  watch_.pass->stoppedBySample = true;
  return true;
}

void RunExtras::fillRefused(std::uint32_t blockIndex) { watch_.pass->refusedBlock = blockIndex; }

void RunExtras::fillEnds(std::uint32_t position, std::uint32_t shownPosition, std::uint32_t endTick) {
  watchEnd(&watch_, position, endTick, true);
  watch_.pass->mib = shownPosition;  // as the closing line shows it
}

void RunExtras::verifyBegins(const char* driveRoot, std::uint32_t fileCount, std::uint32_t dataSetMiB,
                             std::uint32_t startTick) {
  driveRoot_ = driveRoot;
  PassRecord* pass = &currentLoop().verify;
  watchBegin(&watch_, pass, startTick);
  log_.reset();
  if (classifiesDamage()) {
    log_ = std::make_unique<DamageLog>();
    damageLogBegin(log_.get(), pass, driveRoot, fileCount, dataSetMiB);
    log_->refusedBlock = currentLoop().fill.refusedBlock;
  }
}

void RunExtras::blockDamaged(std::uint32_t blockIndex, const PatternGenerator& blockStart,
                             const std::uint8_t* block) {
  if (!log_) return;
  damageLogBlock(log_.get(), blockIndex, blockStart, block);
  ++log_->pass->damagedMiB;
}

void RunExtras::verifyBlockDone(std::uint32_t fileIndex, std::uint32_t position, std::uint32_t tick) {
  watchBlock(&watch_, fileIndex, position, tick);
  stopIfSignalled(true, position, tick);
}

void RunExtras::blocksMissing(std::uint32_t firstBlock, std::uint32_t count) {
  watchSkip(&watch_, firstBlock + count);
  if (!log_) return;
  damageLogMissing(log_.get(), firstBlock, count);
  log_->pass->damagedMiB += count;
}

void RunExtras::verifyEnds(std::uint32_t position, std::uint32_t endTick) {
  watchEnd(&watch_, position, endTick, true);
  if (log_) damageLogEnd(log_.get(), position);
  log_.reset();
}

void RunExtras::passEnds() {
  if (stoppedBySignal_) return;
  log_.reset();
  saveRunFiles(*this);
  stopIfSignalled(false, 0, 0);
}

void RunExtras::runFailed(MessageId message, const char* fileName) {
  record.verdict = RunVerdict::error;
  record.errorMessage = message;
  record.errorFile = fileName ? fileName : "";
}

// The run's end for the report: its verdict unless a failure already gave
// one, and the files written a last time.
void RunExtras::runEnds(RunVerdict verdict) {
  if (stoppedBySignal_) return;
  log_.reset();
  if (record.verdict != RunVerdict::error) record.verdict = verdict;
  record.finished = true;
  saveRunFiles(*this);
  // The run came to its end: the files keep its verdict, and a signal that
  // came meanwhile ends the process now, as it would have.
  if (writesFiles()) {
    platform::endAsHeldSignal();
    platform::releaseEndingSignals();
  }
}

void RunExtras::runRefused(const std::string& reason) {
  record.verdict = RunVerdict::error;
  record.errorMessage = 0;
  record.errorReason = reason;
  runEnds(RunVerdict::error);
}
