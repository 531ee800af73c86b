#include "diagnosis/run_extras.h"

#include "diagnosis/fill_samples.h"
#include "diagnosis/report_json.h"
#include "diagnosis/speed_chart.h"
#include "platform/platform.h"

void saveRunFiles(const RunExtras& extras) {
  // A file that cannot be written costs the run nothing: the console shows
  // the test as always, and the next pass tries again.
  if (!extras.reportPath.empty()) platform::replaceFile(extras.reportPath, reportJson(extras.record));
  if (!extras.chartPath.empty()) platform::replaceFile(extras.chartPath, speedChartSvg(extras.record));
}

void RunExtras::runBegins(const RunSettings& settings) { record.settings = settings; }

void RunExtras::loopBegins() { record.loops.emplace_back(); }

void RunExtras::fillBegins(const char* driveRoot, std::uint32_t startTick) {
  driveRoot_ = driveRoot;
  watchBegin(&watch_, &currentLoop().fill, startTick);
  // Without a buffer the fill simply goes on unchecked.
  if (failFast && !sample_) sample_ = allocateBlockBuffer();
}

void RunExtras::fillBlockDone(std::uint32_t fileIndex, std::uint32_t position, std::uint32_t tick) {
  watchBlock(&watch_, fileIndex, position, tick);
}

bool RunExtras::fillFileComplete(std::uint32_t fileIndex, std::uint32_t position) {
  if (!failFast || !sample_) return true;
  if (sampleIntact(driveRoot_, fileIndex, position, sample_.get(), &watch_.pass->sampleReads)) return true;
  watch_.pass->stoppedBySample = true;
  return false;
}

void RunExtras::fillEnds(std::uint32_t position, std::uint32_t endTick) {
  watchEnd(&watch_, position, endTick, true);
  sample_.reset();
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
}

void RunExtras::verifyEnds(std::uint32_t position, std::uint32_t endTick) {
  watchEnd(&watch_, position, endTick, true);
  if (log_) damageLogEnd(log_.get(), position);
  log_.reset();
}

void RunExtras::passEnds() {
  sample_.reset();
  log_.reset();
  saveRunFiles(*this);
}

void RunExtras::runFailed(MessageId message, const char* fileName) {
  record.verdict = RunVerdict::error;
  record.errorMessage = message;
  record.errorFile = fileName ? fileName : "";
}

// The run's end for the report: its verdict unless a failure already gave
// one, and the files written a last time.
void RunExtras::runEnds(RunVerdict verdict) {
  sample_.reset();
  log_.reset();
  if (record.verdict != RunVerdict::error) record.verdict = verdict;
  record.finished = true;
  saveRunFiles(*this);
}
