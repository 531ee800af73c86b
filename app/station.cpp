#include "app/station.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <string>

#include "app/drive_argument.h"
#include "app/output_targets.h"
#include "app/probe_command.h"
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
#include "platform/raw_device.h"
#include "probe/raw_disk.h"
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

// A change to one drive's row, made under the guard; the screen is told.
template <typename Change>
void updateRow(Station* station, std::size_t index, Change change) {
  {
    const std::lock_guard<std::mutex> lock(station->guard);
    change(station->rows[index]);
  }
  station->changed.notify_one();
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
    updateRow(station_, index_, change);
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

// The report's and the chart's files, checked before any drive is looked
// at; false when one is refused (said on standard error).
bool takeStationFiles(Station* station, const ProgramOptions& options) {
  if (options.reportPath.empty() && options.chartPath.empty()) return true;
  RunExtras targets;
  const std::string refused = takeOutputTargets(options, &targets);
  if (!refused.empty()) {
    std::fputs(platform::consoleText(stderr, refused).c_str(), stderr);
    return false;
  }
  station->reportFile = targets.report;
  station->chartFile = targets.chart;
  return true;
}

// The files written at once, each drive's record as it stands: whatever a
// file of an earlier run said no longer stands for this one.
void startStationFiles(Station* station, const std::vector<const RunRecord*>& records) {
  if (!station->writesFiles()) return;
  for (const RunRecord* record : records) {
    station->driveReports.push_back(station->reportFile.path.empty() ? std::string() : reportJson(*record));
    if (!station->chartFile.path.empty()) station->driveRecords.push_back(*record);
    station->driveFinished.push_back(record->finished);
  }
  const std::lock_guard<std::mutex> lock(station->reportGuard);
  writeStationFiles(station);
}

// A drive refused before its thread would start: its row and its record
// say why. Returns the probe's status for it.
int refuseUpFront(StationRow* row, RunExtras* extras, const std::string& shown, const std::string& english) {
  row->phase = StationPhase::ended;
  row->verdict = StationVerdict::refused;
  row->reason = shown;
  extras->runRefused(english);
  return kProbeRefused;
}

// One drive's work, run on a thread of its own; run empty for a drive
// refused up front. notStarted ends the drive when its thread cannot be
// started.
struct StationJob {
  Station* station = nullptr;
  std::function<void()> run;
  std::function<void()> notStarted;
};

// Started by the platform, with the ending signals blocked: they reach the
// main thread only.
void runStationJob(void* argument) {
  auto* job = static_cast<StationJob*>(argument);
  job->run();
  {
    const std::lock_guard<std::mutex> lock(job->station->guard);
    --job->station->running;
  }
  job->station->changed.notify_one();
}

// Runs each drive's job on a thread of its own and shows the screen until
// every one has ended; then the summary. holdSignals: SIGINT, SIGTERM or
// SIGHUP is held and told to the drives' runs (station->stopSignal), and
// ends the process once the summary is out, as a run alone does; without
// it the signals stay as the caller set them.
void showStation(Station* station, std::vector<StationJob>& jobs, bool holdSignals) {
  const bool terminal = platform::standardOutputIsTerminal();
  if (!terminal) {
    for (const StationRow& row : station->rows)
      if (row.phase == StationPhase::ended) station->pendingLog += stationEndLine(row);
  }

  // The language and code set of the texts are chosen at their first use;
  // here, before the drives' threads use them.
  (void)messageString(kMsgStationStarting);
  if (holdSignals) platform::holdEndingSignals();
  std::vector<platform::Thread*> threads;
  for (StationJob& job : jobs) {
    if (!job.run) continue;
    job.station = station;
    {
      const std::lock_guard<std::mutex> count(station->guard);
      ++station->running;
    }
    platform::Thread* thread = platform::startThread(runStationJob, &job);
    if (thread != nullptr) {
      threads.push_back(thread);
      continue;
    }
    {
      const std::lock_guard<std::mutex> count(station->guard);
      --station->running;
    }
    job.notStarted();
  }

  std::size_t linesDrawn = 0;
  std::unique_lock<std::mutex> lock(station->guard);
  for (;;) {
    const bool over = station->running == 0;
    std::string text;
    text.swap(station->pendingLog);
    const std::vector<StationRow> rows = station->rows;
    lock.unlock();
    if (terminal) drawTable(rows, &linesDrawn);
    else if (!text.empty()) printPlainText(text.c_str());
    if (over) break;
    if (const char* signal = holdSignals ? platform::heldEndingSignal() : nullptr; signal != nullptr) {
      station->stopSignal.store(signal);
    }
    lock.lock();
    station->changed.wait_for(lock, kRedrawInterval, [station] { return station->running == 0; });
  }
  for (platform::Thread* thread : threads) platform::joinThread(thread);

  printPlainText(stationSummary(station->rows).c_str());
  if (!holdSignals) return;
  // A signal that came meanwhile ends the process now; otherwise the
  // signals are the process's own again.
  platform::endAsHeldSignal();
  platform::releaseEndingSignals();
}

// One disk of several probed at once: its run's record, its disk once
// opened and its status once ended.
struct StationProbe {
  ProbeStart start;
  RunExtras extras;
  int status = kProbeGenuine;
};

// The disk as its row shows it: what it says of itself and its size.
std::string diskDescription(const platform::RawFacts& facts) {
  const std::string size = trimmed(formatSizeWhole(static_cast<double>(facts.bytes)));
  return facts.identity.empty() ? size : facts.identity + ", " + size;
}

// A probe's row once it ended: its answer, or why it has none.
void endProbeRow(StationRow* row, const ProbeEnd& end, const std::string& diskName) {
  row->phase = StationPhase::ended;
  if (!end.result) {
    row->verdict = StationVerdict::error;
    row->reason = end.why.shown;
    return;
  }
  const probe::ProbeResult& result = *end.result;
  const auto real = static_cast<unsigned long long>(mibOf(result.realBytes));
  const auto claimed = static_cast<unsigned long long>(mibOf(result.claimedBytes));
  row->verdict = StationVerdict::no;
  if (result.unrestored != 0) {
    row->verdict = StationVerdict::error;
    row->reason = messageString(kMsgStationProbeNotRestored, static_cast<unsigned long long>(result.unrestored),
                                diskName.c_str());
    return;
  }
  switch (result.verdict) {
    case probe::ProbeVerdict::genuine:
      row->verdict = StationVerdict::ok;
      row->answer = messageString(kMsgStationProbeGenuine);
      return;
    case probe::ProbeVerdict::counterfeit:
      row->answer = messageString(result.kind == probe::FakeKind::wrap   ? kMsgStationProbeWrap
                                  : result.kind == probe::FakeKind::drop ? kMsgStationProbeDrop
                                                                         : kMsgStationProbeOther,
                                  real, claimed);
      return;
    case probe::ProbeVerdict::failing:
      row->answer = messageString(kMsgStationProbeFailing);
      return;
    case probe::ProbeVerdict::writeProtected:
      row->answer = messageString(kMsgStationProbeWriteProtected);
      return;
    case probe::ProbeVerdict::stopped:
      row->verdict = StationVerdict::error;
      row->reason = messageString(kMsgStationProbeStopped);
      return;
    case probe::ProbeVerdict::error:
      break;
  }
  row->verdict = StationVerdict::error;
  row->reason = probeFailureText(result.failure);
}

// One disk's thread: the probe as it runs alone, its console text muted,
// its stage and the data it moved in its row.
void runStationProbe(Station* station, std::size_t index, StationProbe* probe, const std::string& folder) {
  StandardOutputMuted muted;
  probe::RawDisk& disk = *probe->start.disk;
  const std::string diskName = disk.facts().name;
  updateRow(station, index, [station](StationRow& row) { station->pendingLog += stationStartLine(row); });
  std::uint32_t stageLogged = 0;
  const ProbeEnd end =
      probeOpenedDisk(disk, folder, &probe->extras, [station, index, &stageLogged](const probe::ProbeProgress& now) {
        const double movedMiB = static_cast<double>(now.movedBytes) / static_cast<double>(probe::kMiB);
        updateRow(station, index, [&](StationRow& row) {
          row.phase = StationPhase::probing;
          row.stage = static_cast<std::uint32_t>(now.stage);
          row.stages = static_cast<std::uint32_t>(now.stages);
          row.position = truncateToU32(movedMiB);
          row.speed = now.seconds > 0 ? movedMiB / now.seconds : 0.0;
          if (row.stage + 1 != stageLogged) {
            stageLogged = row.stage + 1;
            station->pendingLog += stationStageLine(row);
          }
        });
      });
  // Closed before the row says it ended: on Windows the disk's volumes
  // come back with it.
  probe->start.disk.reset();
  probe->status = end.status;
  saveStationReport(station, index, probe->extras.record);
  updateRow(station, index, [&](StationRow& row) {
    endProbeRow(&row, end, diskName);
    station->pendingLog += stationEndLine(row);
  });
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
  if (!takeStationFiles(&station, options)) return kStationDriveRefused;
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
      drive.extras.record.settings = drive.settings;
      refuseUpFront(&row, &drive.extras, reason, reason);
    }
  }
  std::vector<const RunRecord*> records;
  std::vector<StationJob> jobs(stationDrives.size());
  for (std::size_t i = 0; i < stationDrives.size(); ++i) {
    StationDrive& drive = stationDrives[i];
    records.push_back(&drive.extras.record);
    if (drive.refusedUpFront) continue;
    jobs[i].run = [&drive] { runStationDrive(&drive); };
    jobs[i].notStarted = [&station, &drive] {
      StationListener listener(&station, drive.index, &drive.extras);
      drive.extras.record.settings = drive.settings;
      listener.finish("the drive's thread could not be started");
    };
  }
  startStationFiles(&station, records);
  // SIGINT, SIGTERM or SIGHUP stops every drive's run at its next block;
  // the report and the summary then say where each stood, and the process
  // ends as the signal would have ended it, as a run alone does.
  showStation(&station, jobs, true);
  const int status = stationExitStatus(station.rows);
  const bool filesFailed = station.reportFile.failed || station.chartFile.failed;
  return status == kStationAllPassed && filesFailed ? kStationReportNotWritten : status;
}

int runProbeStation(const std::vector<std::string>& disks, const ProgramOptions& options) {
  platform::catchStopRequests();
  Station station;
  if (!takeStationFiles(&station, options)) return kProbeRefused;
  std::string folder;
  Reason why;
  const bool haveFolder = findJournalFolder(&folder, &why);
  std::vector<StationProbe> probes(disks.size());
  station.rows.resize(disks.size());
  std::vector<std::string> diskKeys;
  std::size_t opened = 0;
  for (std::size_t i = 0; i < disks.size(); ++i) {
    StationProbe& probe = probes[i];
    StationRow& row = station.rows[i];
    row.name = shownPath(disks[i].c_str());
    beginRunExtras(options, &probe.extras);
    probe.extras.record.probe.emplace();
    probe.extras.record.drive.device = disks[i];
    diskKeys.push_back(platform::rawDiskKey(disks[i].c_str()));
    std::size_t same = 0;
    while (same < i && (diskKeys[i].empty() || diskKeys[same] != diskKeys[i])) ++same;
    if (!haveFolder) {
      probe.status = refuseUpFront(&row, &probe.extras, why.shown, why.english);
    } else if (same < i) {
      probe.status = refuseUpFront(&row, &probe.extras, messageString(kMsgStationProbeSameDisk, station.rows[same].name.c_str()),
                                   englishString(kMsgStationProbeSameDisk, station.rows[same].name.c_str()));
    } else {
      probe.start = startProbe(disks[i], folder, &probe.extras);
      if (probe.start.disk) {
        ++opened;
        row.modelAndSize = diskDescription(probe.start.disk->facts());
      } else {
        probe.status = probe.start.status;
        row.phase = StationPhase::ended;
        row.verdict = probe.status == kProbeRefused ? StationVerdict::refused : StationVerdict::error;
        row.reason = probe.start.why.shown;
      }
    }
  }
  // The journals of all the disks are to fit in the folder together, checked
  // before the first write: a folder found full halfway would stop probes
  // with bytes to put back.
  if (opened != 0 && !journalFolderHasRoom(folder, opened, &why)) {
    for (std::size_t i = 0; i < probes.size(); ++i) {
      if (!probes[i].start.disk) continue;
      probes[i].start.disk.reset();
      probes[i].status = refuseUpFront(&station.rows[i], &probes[i].extras, why.shown, why.english);
    }
  }
  std::vector<const RunRecord*> records;
  std::vector<StationJob> jobs(probes.size());
  for (std::size_t i = 0; i < probes.size(); ++i) {
    StationProbe& probe = probes[i];
    records.push_back(&probe.extras.record);
    if (!probe.start.disk) continue;
    jobs[i].run = [&station, &probe, &folder, i] { runStationProbe(&station, i, &probe, folder); };
    jobs[i].notStarted = [&station, &probe, i] {
      probe.start.disk.reset();
      probe.status = kProbeFailed;
      probe.extras.runRefused("the disk's thread could not be started");
      updateRow(&station, i, [](StationRow& row) {
        row.phase = StationPhase::ended;
        row.verdict = StationVerdict::error;
        row.reason = "the disk's thread could not be started";
      });
    };
  }
  startStationFiles(&station, records);
  // The probes see SIGINT, SIGTERM and SIGHUP through the flag each polls
  // (platform::stopRequested): each stops, puts its disk back and ends.
  showStation(&station, jobs, false);
  int worst = kProbeGenuine;
  for (const StationProbe& probe : probes) worst = worseProbeStatus(worst, probe.status);
  return probeExitStatus(worst, station.reportFile.failed);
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
