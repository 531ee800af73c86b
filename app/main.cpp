// The program's outermost sequence: resources, banner, settings, the run,
// and the closing steps that every path ends with.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "app/drive_argument.h"
#include "app/options.h"
#include "app/output_targets.h"
#include "app/probe_command.h"
#include "app/probe_options.h"
#include "app/run_extras_setup.h"
#include "app/settings.h"
#include "app/station.h"
#include "drive/drive_locations.h"
#include "drive/drive_report.h"
#include "run/run_loop.h"
#include "run/transfer.h"
#include "messages/console_output.h"
#include "messages/message_ids.h"
#include "platform/platform.h"

namespace {

// The exit status when a report or chart asked for could not be written.
constexpr int kFileNotWritten = 3;
// The exit status when standard output could not be written (and nothing
// else went wrong): the console text is lost, the run itself was not.
constexpr int kOutputNotWritten = 4;

// The status a command ends with once what it printed is flushed: standard
// output that could not be written is told in one line on standard error,
// and a clean end becomes kOutputNotWritten.
int endStatus(int status) {
  const std::string failure = platform::standardOutputFailure();
  if (failure.empty()) return status;
  std::fputs(("korvel: cannot write standard output: " + failure + "\n").c_str(), stderr);
  std::fflush(stderr);
  return status == 0 ? kOutputNotWritten : status;
}

// Decides the settings; false when none could be had (input ended, or the
// drive was named by a path that leads to no drive), with the reason.
// --batch with one drive is that drive's plain run, its loops as asked.
bool obtainSettings(std::vector<const char*> arguments, const ProgramOptions& options, RunSettings* settings,
                    std::string* reason) {
  std::string letterArgument;
  if (replaceDriveArgument(&arguments, &letterArgument, stderr, reason) == DriveArgumentOutcome::Refused) {
    return false;
  }
  const int argc = static_cast<int>(arguments.size());
  const CommandLineDecision decision = decideCommandLine(argc, arguments.data());
  *settings = decision.settings;
  if (options.batch) settings->loopCount = batchLoopCount(options);
  if (decision.form == SettingsForm::Interactive) {
    printUsage(stdout, argc > 0 && arguments[0] != nullptr ? arguments[0] : "");
    settings->driveRoot[0] = '\0';
    printDriveList();
    if (!askSettings(stdin, stdout, settings)) {
      *reason = "the input ended before the questions were answered";
      return false;
    }
  }
  completeSettings(settings);
  noteDriveNotMountPoint(settings->driveRoot, stderr);
  return true;
}

// A run with a report that ends before the test begins: the report says why.
void refuseRun(RunExtras* extras, const std::string& reason) {
  if (extras) extras->runRefused(reason);
}

// The report, chart and fail-fast checks the options ask for, their files
// checked before anything is written; none when none is asked for. False
// when a file asked for is refused (said on standard error).
bool prepareRunExtras(const ProgramOptions& options, std::unique_ptr<RunExtras>* extras) {
  if (!wantsRunExtras(options)) return true;
  *extras = std::make_unique<RunExtras>();
  const std::string refused = takeOutputTargets(options, extras->get());
  if (!refused.empty()) {
    std::fputs(refused.c_str(), stderr);
    return false;
  }
  beginRunExtras(options, extras->get());
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  // Before anything is opened: a closed standard stream would pass its
  // number to a data file. Without them there is nothing safe to do.
  if (!platform::guardStandardStreams()) return 0;
  // Options answer at once: no banner, no resources, no closing prompt.
  const OptionParse parsed = parseOptions(argc, argv);
  if (!parsed.ok) {
    std::fputs(platform::consoleText(stderr, parsed.error).c_str(), stderr);
    return 2;
  }
  if (const std::string refused = refuseDriveAsFile(parsed.separateValues); !refused.empty()) {
    std::fputs(platform::consoleText(stderr, refused).c_str(), stderr);
    return 2;
  }
  if (parsed.options.showHelp) {
    printHelp(stdout);
    return endStatus(0);
  }
  if (parsed.options.showVersion) {
    printVersion(stdout);
    return endStatus(0);
  }
  if (parsed.options.listDrives) {
    printDriveLocations(stdout);
    return endStatus(0);
  }
  if (const std::string refused = batchOptionConflict(parsed.options, parsed.arguments.size() - 1);
      !refused.empty()) {
    std::fputs(platform::consoleText(stderr, refused).c_str(), stderr);
    return 2;
  }
  if (isStationCommand(parsed.options, parsed.arguments.size() - 1)) {
    const std::vector<const char*> drives(parsed.arguments.begin() + 1, parsed.arguments.end());
    return endStatus(runStationCommand(drives, parsed.options));
  }
  const bool probing = !parsed.options.probeDevice.empty();
  if (probing || !parsed.options.restoreDevice.empty() || parsed.options.listJournals) {
    const std::string conflict = probeOptionConflict(parsed.options);
    if (!conflict.empty()) {
      std::fputs(platform::consoleText(stderr, conflict).c_str(), stderr);
      return 2;
    }
    // The disks after the first one named: each is put back, or all are
    // probed at once.
    std::vector<std::string> disks{probing ? parsed.options.probeDevice : parsed.options.restoreDevice};
    disks.insert(disks.end(), parsed.arguments.begin() + 1, parsed.arguments.end());
    if (!probing) {
      int status = 0;
      for (const std::string& disk : disks) status = worseProbeStatus(status, runRestoreCommand(disk));
      return status;
    }
    if (disks.size() > 1) return endStatus(runProbeStation(disks, parsed.options));
    // The quick probe: no banner, no questions, no closing prompt.
    std::unique_ptr<RunExtras> extras;
    if (!prepareRunExtras(parsed.options, &extras)) return 2;
    const int status = runProbeCommand(parsed.options.probeDevice, extras.get());
    return probeExitStatus(status, extras && runFilesFailed(*extras));
  }

  // The report and chart are checked before anything is written, and then
  // written at once: whatever a file of an earlier run said no longer
  // stands for this one.
  std::unique_ptr<RunExtras> extras;
  if (!prepareRunExtras(parsed.options, &extras)) return 2;
  if (extras) saveRunFiles(*extras);

  {
    // Owns the buffers, the events and the workers; they end with this
    // block, before the closing prompt.
    Transfer transfer;

    printMessage(kMsgBanner);
    // Without the transfer buffers there is nothing to test with; the
    // closing steps follow at once.
    if (transfer.ready()) {
      RunSettings settings;
      std::string reason;
      if (!obtainSettings(parsed.arguments, parsed.options, &settings, &reason)) {
        refuseRun(extras.get(), reason);
      } else if (!printDriveReport(settings.driveRoot)) {
        if (extras) {
          extras->record.settings = settings;
          extras->runFailed(kMsgDriveUnavailable, settings.driveRoot);
          extras->runEnds(RunVerdict::error);
        }
      } else if (extras) {
        // The drive is known: the files say which, from now on.
        extras->record.settings = settings;
        describeRunDrive(settings.driveRoot, extras.get());
        saveRunFiles(*extras);
        runTest(settings, &transfer, *extras);
      } else {
        runTest(settings, &transfer);
      }
    } else {
      refuseRun(extras.get(), "no memory for the transfer buffers");
    }
  }

  printMessage(kMsgPressEnter);
  std::getchar();
  return endStatus(extras && runFilesFailed(*extras) ? kFileNotWritten : 0);
}
