#include "app/station.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>

#include "app/drive_argument.h"
#include "app/output_targets.h"
#include "app/run_extras_setup.h"
#include "app/station_screen.h"
#include "drive/device_text.h"
#include "drive/drive_query.h"
#include "drive/drive_report.h"
#include "diagnosis/report_json.h"
#include "diagnosis/run_extras.h"
#include "diagnosis/speed_chart.h"
#include "messages/console_output.h"
#include "messages/message_ids.h"
#include "messages/shown_text.h"
#include "platform/platform.h"
#include "run/progress_meter.h"
#include "run/run_loop.h"
#include "run/transfer.h"

namespace {

// How often the table on a terminal is drawn anew, and how long the log
// waits at most before it prints what came.
constexpr auto kRedrawInterval = std::chrono::milliseconds(500);

// What every drive's thread and the screen share: the rows, and the log
// lines not yet printed. Only the screen's thread prints.
struct Station {
  std::mutex guard;
  std::condition_variable changed;
  std::vector<StationRow> rows;
  std::string pendingLog;
  std::size_t running = 0;
  // The ending signal held for the whole station (its name), nullptr while
  // none came: each drive's run stops at its next block.
  std::atomic<const char*> stopSignal{nullptr};

  // The report and the chart asked for (--report, --chart), one file each
  // for all drives: each drive's record as it last left it, the files
  // written whole after any drive's pass and end.
  std::mutex reportGuard;
  RunFile reportFile{{}, "report", false, -1, false, {}};
  RunFile chartFile{{}, "chart", false, -1, false, {}};
  std::vector<std::string> driveReports;  // JSON, one per drive
  std::vector<RunRecord> driveRecords;    // only with a chart
  std::vector<bool> driveFinished;

  bool writesFiles() const { return !reportFile.path.empty() || !chartFile.path.empty(); }
};

// One drive of the station: what it was named and where its run stands.
struct StationDrive {
  Station* station = nullptr;
  std::size_t index = 0;
  RunSettings settings;
  bool refusedUpFront = false;  // the row already holds the refusal
  // What a run of this drive alone would have kept for its report; with
  // --fail-fast, the checks of its fill.
  RunExtras extras;
};

// The document of the report: the reports of each drive, each as a run of
// that drive alone writes it, in the order the drives were named.
std::string stationReportJson(const std::vector<std::string>& driveReports, bool complete) {
  std::string json = "{\n  \"schema\": 1,\n  \"program\": \"korvel\",\n  \"version\": \"" KORVEL_VERSION
                     "\",\n  \"batch\": true,\n  \"complete\": ";
  json += complete ? "true" : "false";
  json += ",\n  \"drives\": [";
  for (std::size_t i = 0; i < driveReports.size(); ++i) {
    std::string report = driveReports[i];
    while (!report.empty() && (report.back() == '\n' || report.back() == ' ')) report.pop_back();
    json += (i == 0 ? "\n" : ",\n") + report;
  }
  return json + "\n  ]\n}\n";
}

// Writes one file of the station whole; a stream only once every drive
// ended. A file that cannot be written is said on standard error, once
// while the reason stays the same; the drives' runs go on.
void writeStationFile(RunFile* file, bool complete, const std::string& content) {
  if (file->path.empty() || (file->stream && !complete)) return;
  const platform::OutputWrite outcome = platform::writeOutputFile(file->path, content, file->descriptor);
  if (outcome.ok) {
    file->lastFailure.clear();
    return;
  }
  file->failed = true;
  if (outcome.reason != file->lastFailure) {
    const std::string notice = "korvel: cannot write the " + std::string(file->what) + " " + shownText(file->path) +
                               ": " + outcome.reason + "\n";
    printNotice(notice.c_str());
  }
  file->lastFailure = outcome.reason.empty() ? "?" : outcome.reason;
}

// Writes the report and the chart as the drives' records stand; under
// reportGuard.
void writeStationFiles(Station* station) {
  bool complete = true;
  for (const bool finished : station->driveFinished) complete = complete && finished;
  if (!station->reportFile.path.empty()) {
    writeStationFile(&station->reportFile, complete, stationReportJson(station->driveReports, complete));
  }
  if (!station->chartFile.path.empty()) {
    writeStationFile(&station->chartFile, complete, speedChartsSvg(station->driveRecords));
  }
}

// Keeps a drive's record for the files and writes them anew.
void saveStationReport(Station* station, std::size_t index, const RunRecord& record) {
  if (!station->writesFiles()) return;
  const std::string json = station->reportFile.path.empty() ? std::string() : reportJson(record);
  const std::lock_guard<std::mutex> lock(station->reportGuard);
  station->driveReports[index] = json;
  if (!station->chartFile.path.empty()) station->driveRecords[index] = record;
  if (record.finished) station->driveFinished[index] = true;
  writeStationFiles(station);
}

std::string trimmed(const std::string& text) {
  const std::size_t first = text.find_first_not_of(" \r\n");
  if (first == std::string::npos) return std::string();
  const std::size_t last = text.find_last_not_of(" \r\n");
  return text.substr(first, last - first + 1);
}

// Follows one drive's run and keeps its row; in a log, a line per start,
// phase, tenth of a pass and end.
// Every hook goes on to the drive's extras as well, which keep its record
// for the report and run the checks of --fail-fast.
class StationListener final : public RunListener {
 public:
  StationListener(Station* station, std::size_t index, RunExtras* extras)
      : station_(station), index_(index), extras_(extras) {}

  void started(const std::string& modelAndSize) {
    update([&](StationRow& row) {
      row.modelAndSize = modelAndSize;
      log(stationStartLine(row));
    });
  }
  void runBegins(const RunSettings& settings) override { extras_->runBegins(settings); }
  void loopBegins() override {
    extras_->loopBegins();
    update([](StationRow& row) { ++row.loop; });
  }
  bool fillPauseWanted(std::uint32_t position) override { return extras_->fillPauseWanted(position); }
  bool fillPaused(std::uint32_t fileIndex, std::uint32_t position, std::uint8_t* scratch) override {
    return extras_->fillPaused(fileIndex, position, scratch);
  }
  bool fillRefusalEndsFill() override { return extras_->fillRefusalEndsFill(); }
  void fillRefused(std::uint32_t blockIndex) override { extras_->fillRefused(blockIndex); }
  // Asked right after a block is done: the run stops there, as a run alone
  // stops at a signal, but the process goes on until every drive stopped.
  bool stopWanted() override {
    const char* signal = station_->stopSignal.load();
    if (signal == nullptr) return false;
    extras_->stopBySignal(signal, true, lastPosition_, lastTick_);
    return true;
  }
  void passEnds() override {
    extras_->passEnds();
    saveStationReport(station_, index_, extras_->record);
  }
  void fillBegins(const char* driveRoot, std::uint32_t startTick) override {
    extras_->fillBegins(driveRoot, startTick);
    const double freeMiB = querySpace(driveRoot, false).freeBytes / static_cast<double>(platform::kTransferBytes);
    passBegins(StationPhase::writing, truncateToU32(freeMiB), startTick);
  }
  void fillBlockDone(std::uint32_t fileIndex, std::uint32_t position, std::uint32_t tick) override {
    extras_->fillBlockDone(fileIndex, position, tick);
    blockDone(position, tick);
  }
  void verifyBegins(const char* driveRoot, std::uint32_t fileCount, std::uint32_t dataSetMiB,
                    std::uint32_t startTick) override {
    extras_->verifyBegins(driveRoot, fileCount, dataSetMiB, startTick);
    passBegins(StationPhase::verifying, dataSetMiB, startTick);
  }
  void verifyBlockDone(std::uint32_t fileIndex, std::uint32_t position, std::uint32_t tick) override {
    extras_->verifyBlockDone(fileIndex, position, tick);
    blockDone(position, tick);
  }
  void fillEnds(std::uint32_t position, std::uint32_t shownPosition, std::uint32_t endTick) override {
    extras_->fillEnds(position, shownPosition, endTick);
    passEnded(position, endTick);
  }
  void verifyEnds(std::uint32_t position, std::uint32_t endTick) override {
    extras_->verifyEnds(position, endTick);
    passEnded(position, endTick);
  }
  void blockDamaged(std::uint32_t blockIndex, const PatternGenerator& blockStart, const std::uint8_t* block) override {
    extras_->blockDamaged(blockIndex, blockStart, block);
    update([](StationRow& row) { ++row.damaged; });
  }
  void blocksMissing(std::uint32_t firstBlock, std::uint32_t count) override {
    extras_->blocksMissing(firstBlock, count);
    update([count](StationRow& row) { row.damaged += count; });
  }
  void runFailed(MessageId message, const char* fileName) override {
    extras_->runFailed(message, fileName);
    failure_ = trimmed(messageString(message, fileName ? fileName : ""));
  }
  void runEnds(RunVerdict verdict) override {
    extras_->runEnds(verdict);
    saveStationReport(station_, index_, extras_->record);
    if (!failure_.empty()) return end(StationVerdict::error, failure_);
    if (extras_->stoppedBySignal()) return end(StationVerdict::stopped, extras_->record.stopSignal);
    if (verdict == RunVerdict::pass) return end(StationVerdict::ok, {});
    if (damaged() != 0) return end(StationVerdict::no, {});
    end(StationVerdict::error, "the run stopped without a verdict");
  }
  void runRefused(const std::string& reason) override {
    extras_->runRefused(reason);
    saveStationReport(station_, index_, extras_->record);
    end(StationVerdict::refused, reason);
  }

  // The thread's run is over; a run that told no end (it never began)
  // ends as an error.
  void finish(const std::string& reason) {
    if (ended_) return;
    if (!extras_->record.finished) {
      extras_->record.errorReason = reason;
      extras_->runEnds(RunVerdict::error);
      saveStationReport(station_, index_, extras_->record);
    }
    end(StationVerdict::error, reason);
  }

 private:
  template <typename Change>
  void update(Change change) {
    {
      const std::lock_guard<std::mutex> lock(station_->guard);
      change(station_->rows[index_]);
    }
    station_->changed.notify_one();
  }
  void log(const std::string& line) { station_->pendingLog += line; }

  std::uint32_t damaged() {
    const std::lock_guard<std::mutex> lock(station_->guard);
    return station_->rows[index_].damaged;
  }

  void passBegins(StationPhase phase, std::uint32_t total, std::uint32_t startTick) {
    startTick_ = startTick;
    update([&](StationRow& row) {
      row.phase = phase;
      row.position = 0;
      row.total = total;
      row.speed = 0.0;
      log(stationPhaseLine(row));
      tenth_ = 0;
    });
  }

  void blockDone(std::uint32_t position, std::uint32_t tick) {
    lastPosition_ = position;
    lastTick_ = tick;
    const auto elapsed = static_cast<std::int32_t>(tick - startTick_);
    update([&](StationRow& row) {
      row.position = position;
      if (row.total < position) row.total = position;
      row.speed = averageSpeed(position, elapsed);
      const int tenth = stationTenth(row);
      if (tenth > tenth_) {
        tenth_ = tenth;
        log(stationProgressLine(row));
      }
    });
  }

  // The pass's last line: where it ended is its size, whatever was
  // expected (a fill ends where the drive is full).
  void passEnded(std::uint32_t position, std::uint32_t endTick) {
    const auto elapsed = static_cast<std::int32_t>(endTick - startTick_);
    update([&](StationRow& row) {
      const bool logged = tenth_ == 10 && row.position == position;
      row.position = position;
      row.total = position;
      row.speed = averageSpeed(position, elapsed);
      tenth_ = 10;
      if (!logged) log(stationProgressLine(row));
    });
  }

  void end(StationVerdict verdict, const std::string& reason) {
    if (ended_) return;
    ended_ = true;
    update([&](StationRow& row) {
      row.phase = StationPhase::ended;
      row.verdict = verdict;
      row.reason = reason;
      log(stationEndLine(row));
    });
  }

  Station* station_;
  std::size_t index_;
  RunExtras* extras_;
  std::uint32_t startTick_ = 0;
  std::uint32_t lastPosition_ = 0, lastTick_ = 0;  // of the block last done
  int tenth_ = 0;
  bool ended_ = false;
  std::string failure_;
};

// The drive's model and size, as its row shows them; empty when its
// device cannot be opened.
std::string describeDrive(const char* driveRoot) {
  platform::DeviceHandle device = openDevice(driveRoot[0]);
  if (!platform::deviceIsOpen(device)) return std::string();
  const DriveIdentity identity = queryIdentity(device);
  closeDevice(device);
  std::string model;
  if (identity.vendor) appendDeviceText(model, *identity.vendor);
  if (identity.product) appendDeviceText(model, *identity.product);
  model = trimmed(model);
  const std::string size = trimmed(formatSizeWhole(querySpace(driveRoot, true).totalBytes));
  return model.empty() ? size : model + ", " + size;
}

// One drive's thread: the run as it runs alone, its console text muted.
// Started by the platform, with the ending signals blocked: they reach the
// main thread only, which holds them for the station.
void runStationDrive(void* argument) {
  auto* drive = static_cast<StationDrive*>(argument);
  StandardOutputMuted muted;
  StationListener listener(drive->station, drive->index, &drive->extras);
  drive->extras.record.settings = drive->settings;
  const std::string description = describeDrive(drive->settings.driveRoot);
  if (description.empty()) {
    listener.runFailed(kMsgDriveUnavailable, drive->settings.driveRoot);
    listener.runEnds(RunVerdict::error);
  } else {
    describeRunDrive(drive->settings.driveRoot, &drive->extras);
    listener.started(description);
    Transfer transfer;
    if (transfer.ready()) runTest(drive->settings, &transfer, listener);
    listener.finish("no memory for the transfer buffers");
  }
  {
    const std::lock_guard<std::mutex> lock(drive->station->guard);
    --drive->station->running;
  }
  drive->station->changed.notify_one();
}

// The drive an argument names, as "L:"; false with the reason when it
// names none.
bool resolveDrive(const char* argument, RunSettings* settings, std::string* reason) {
  std::vector<const char*> arguments{"korvel", argument};
  std::string letterArgument;
  const DriveArgumentOutcome outcome = replaceDriveArgument(&arguments, &letterArgument, stderr, reason);
  if (outcome != DriveArgumentOutcome::Replaced) {
    if (reason->empty()) *reason = shownPath(argument) + " is not a drive";
    return false;
  }
  settings->driveRoot[0] = static_cast<char>(letterArgument[0] & ~0x20);
  settings->driveRoot[1] = ':';
  return true;
}

// The table drawn over the one drawn before it.
void drawTable(const std::vector<StationRow>& rows, std::size_t* linesDrawn) {
  printPlainText(stationRedraw(rows, *linesDrawn, linesDrawn).c_str());
}

}  // namespace

bool isStationCommand(const ProgramOptions& options, std::size_t driveCount) {
  return options.batch && driveCount >= 2;
}

std::int32_t batchLoopCount(const ProgramOptions& options) {
  if (options.loops.empty()) return 1;
  char* end = nullptr;
  const long count = std::strtol(options.loops.c_str(), &end, 10);
  if (end == options.loops.c_str() || *end != '\0' || count < 1 || count > 1000000) return 0;
  return static_cast<std::int32_t>(count);
}

int runStationCommand(const std::vector<const char*>& drives, const ProgramOptions& options) {
  Station station;
  // The report's and the chart's files are checked before any drive is
  // looked at.
  if (!options.reportPath.empty() || !options.chartPath.empty()) {
    RunExtras targets;
    const std::string refused = takeOutputTargets(options, &targets);
    if (!refused.empty()) {
      std::fputs(platform::consoleText(stderr, refused).c_str(), stderr);
      return kStationDriveRefused;
    }
    station.reportFile = targets.report;
    station.chartFile = targets.chart;
  }
  std::vector<StationDrive> stationDrives(drives.size());
  station.rows.resize(drives.size());
  for (std::size_t i = 0; i < drives.size(); ++i) {
    StationDrive& drive = stationDrives[i];
    StationRow& row = station.rows[i];
    drive.station = &station;
    drive.index = i;
    drive.settings.loopCount = batchLoopCount(options);
    drive.extras.namesDamage = station.writesFiles();
    beginRunExtras(options, &drive.extras);
    row.loops = drive.settings.loopCount;
    row.name = shownPath(drives[i]);
    std::string reason;
    if (!resolveDrive(drives[i], &drive.settings, &reason)) {
      drive.refusedUpFront = true;
    } else {
      for (std::size_t j = 0; j < i; ++j) {
        if (!stationDrives[j].refusedUpFront && stationDrives[j].settings.driveRoot[0] == drive.settings.driveRoot[0]) {
          drive.refusedUpFront = true;
          reason = "the same drive as " + station.rows[j].name;
        }
      }
    }
    if (drive.refusedUpFront) {
      row.phase = StationPhase::ended;
      row.verdict = StationVerdict::refused;
      row.reason = reason;
      drive.extras.record.settings = drive.settings;
      drive.extras.runRefused(reason);
    }
  }
  // Written at once: whatever a file of an earlier run said no longer
  // stands for this one.
  if (station.writesFiles()) {
    for (const StationDrive& drive : stationDrives) {
      station.driveReports.push_back(station.reportFile.path.empty() ? std::string()
                                                                      : reportJson(drive.extras.record));
      if (!station.chartFile.path.empty()) station.driveRecords.push_back(drive.extras.record);
      station.driveFinished.push_back(drive.extras.record.finished);
    }
    const std::lock_guard<std::mutex> lock(station.reportGuard);
    writeStationFiles(&station);
  }

  const bool terminal = platform::standardOutputIsTerminal();
  if (!terminal) {
    for (const StationRow& row : station.rows)
      if (row.verdict == StationVerdict::refused) station.pendingLog += stationEndLine(row);
  }

  // The language and code set of the texts are chosen at their first use;
  // here, before the drives' threads use them.
  (void)messageString(kMsgStationStarting);
  // SIGINT, SIGTERM or SIGHUP stops every drive's run at its next block;
  // the report and the summary then say where each stood, and the process
  // ends as the signal would have ended it, as a run alone does.
  platform::holdEndingSignals();
  std::vector<platform::Thread*> threads;
  for (StationDrive& drive : stationDrives) {
    if (drive.refusedUpFront) continue;
    {
      const std::lock_guard<std::mutex> count(station.guard);
      ++station.running;
    }
    platform::Thread* thread = platform::startThread(runStationDrive, &drive);
    if (thread != nullptr) {
      threads.push_back(thread);
      continue;
    }
    {
      const std::lock_guard<std::mutex> count(station.guard);
      --station.running;
    }
    StationListener listener(&station, drive.index, &drive.extras);
    drive.extras.record.settings = drive.settings;
    listener.finish("the drive's thread could not be started");
  }

  std::size_t linesDrawn = 0;
  std::unique_lock<std::mutex> lock(station.guard);
  for (;;) {
    const bool over = station.running == 0;
    std::string text;
    text.swap(station.pendingLog);
    const std::vector<StationRow> rows = station.rows;
    lock.unlock();
    if (terminal) drawTable(rows, &linesDrawn);
    else if (!text.empty()) printPlainText(text.c_str());
    if (over) break;
    if (const char* signal = platform::heldEndingSignal(); signal != nullptr) station.stopSignal.store(signal);
    lock.lock();
    station.changed.wait_for(lock, kRedrawInterval, [&station] { return station.running == 0; });
  }
  for (platform::Thread* thread : threads) platform::joinThread(thread);

  printPlainText(stationSummary(station.rows).c_str());
  // A signal that came meanwhile ends the process now; otherwise the
  // signals are the process's own again.
  platform::endAsHeldSignal();
  platform::releaseEndingSignals();
  const int status = stationExitStatus(station.rows);
  const bool filesFailed = station.reportFile.failed || station.chartFile.failed;
  return status == kStationAllPassed && filesFailed ? kStationReportNotWritten : status;
}

std::string batchOptionConflict(const ProgramOptions& options, std::size_t driveCount) {
  if (!options.batch) {
    return options.loops.empty() ? std::string() : "korvel: --loops goes with --batch\n";
  }
  if (!options.probeDevice.empty() || !options.restoreDevice.empty() || options.listJournals) {
    return "korvel: --batch does not go with --probe or --restore\n";
  }
  if (batchLoopCount(options) == 0) {
    return "korvel: --loops takes a whole number from 1 on, not " + shownText(options.loops) + "\n";
  }
  if (driveCount == 0) return "korvel: --batch tests the drives named after it; name at least one\n";
  return std::string();
}
