// The program's outermost sequence: resources, banner, settings, the run,
// and the closing steps that every path ends with.
#include <cstdio>
#include <string>
#include <vector>

#include "app/drive_argument.h"
#include "app/options.h"
#include "app/run_extras_setup.h"
#include "app/settings.h"
#include "drive/drive_locations.h"
#include "drive/drive_report.h"
#include "run/run_loop.h"
#include "run/transfer.h"
#include "messages/console_output.h"
#include "messages/message_ids.h"
#include "platform/platform.h"

namespace {

// Decides the settings; false when none could be had (input ended, or the
// drive was named by a path that leads to no drive).
bool obtainSettings(std::vector<const char*> arguments, RunSettings* settings) {
  std::string letterArgument;
  if (replaceDriveArgument(&arguments, &letterArgument, stderr) == DriveArgumentOutcome::Refused) return false;
  const int argc = static_cast<int>(arguments.size());
  const CommandLineDecision decision = decideCommandLine(argc, arguments.data());
  *settings = decision.settings;
  if (decision.form == SettingsForm::Interactive) {
    printUsage(stdout, argc > 0 && arguments[0] != nullptr ? arguments[0] : "");
    settings->driveRoot[0] = '\0';
    printDriveList();
    if (!askSettings(stdin, stdout, settings)) return false;
  }
  completeSettings(settings);
  noteDriveNotMountPoint(settings->driveRoot, stderr);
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
  if (parsed.options.showHelp) {
    printHelp(stdout);
    return 0;
  }
  if (parsed.options.showVersion) {
    printVersion(stdout);
    return 0;
  }
  if (parsed.options.listDrives) {
    printDriveLocations(stdout);
    return 0;
  }

  {
    // Owns the buffers, the events and the workers; they end with this
    // block, before the closing prompt.
    Transfer transfer;

    printMessage(kMsgBanner);
    // Without the transfer buffers there is nothing to test with; the
    // closing steps follow at once.
    if (transfer.ready()) {
      RunSettings settings;
      if (obtainSettings(parsed.arguments, &settings) && printDriveReport(settings.driveRoot)) {
        if (wantsRunExtras(parsed.options)) {
          RunExtras extras;
          setUpRunExtras(parsed.options, settings.driveRoot, &extras);
          runTest(settings, &transfer, extras);
        } else {
          runTest(settings, &transfer);
        }
      }
    }
  }

  printMessage(kMsgPressEnter);
  std::getchar();
  return 0;
}
