#include "run/run_loop.h"

#include <cstdint>
#include <cstdio>

#include "messages/console_output.h"
#include "run/fill_pass.h"
#include "run/data_set.h"
#include "run/verify_pass.h"
#include "messages/message_ids.h"

namespace {

constexpr const char* kPassedPicture =
    "   * * *     *       *\n"
    " *       *   *     *\n"
    " *       *   *   *\n"
    " *       *   * *\n"
    " *       *   *   *\n"
    " *       *   *     *\n"
    "   * * *     *       *\n";

constexpr const char* kFailedPicture =
    " *       *     * * *\n"
    " * *     *   *       *\n"
    " *  *    *   *       *\n"
    " *   *   *   *       *\n"
    " *    *  *   *       *\n"
    " *     * *   *       *\n"
    " *       *     * * *\n";

unsigned asUnsigned(std::int32_t value) { return static_cast<unsigned>(value); }

// Removes the loop's data before the next loop fills afresh.
bool removeLoopData(const char* driveRoot, RunExtras* extras) {
  printMessage(kMsgRemovingData);
  TestFileName failed;
  if (removeAllTestFiles(driveRoot, &failed)) return true;
  printMessage(kMsgCannotRemoveFile, failed.text);
  if (extras) noteRunFailure(extras, kMsgCannotRemoveFile, failed.text);
  printPlainText(kFailedPicture);
  return false;
}

// The verdict after the last loop, or after a damaged loop that ends the run.
RunVerdict printFinalVerdict(const RunSettings& settings, std::int32_t passedLoops) {
  if (passedLoops == settings.loopCount) {
    printMessage(kMsgAllPassed, asUnsigned(settings.loopCount));
    printPlainText(kPassedPicture);
    return RunVerdict::pass;
  }
  if (passedLoops > 0) {
    printMessage(kMsgSomePassed, asUnsigned(settings.loopCount), asUnsigned(passedLoops));
    printPlainText(kFailedPicture);
    return RunVerdict::unstable;
  }
  printMessage(kMsgNonePassed, asUnsigned(settings.loopCount));
  printPlainText(kFailedPicture);
  return RunVerdict::fail;
}

// The run's end for the report: its verdict unless a failure already gave
// one, and the files written a last time.
void finishRun(RunExtras* extras, RunVerdict verdict) {
  if (!extras) return;
  if (extras->record.verdict != RunVerdict::error) extras->record.verdict = verdict;
  extras->record.finished = true;
  saveRunFiles(extras);
}

}  // namespace

void runTest(const RunSettings& settings, Transfer* transfer, RunExtras* extras) {
  // Two runs on one drive would verify and remove each other's files.
  if (platform::holdDrive(settings.driveRoot) == platform::DriveHold::InUse) {
    char notice[160];
    std::snprintf(notice, sizeof notice,
                  "Drive %s is in use by another run of this program; this run ends without writing.\n",
                  settings.driveRoot);
    printNotice(notice);
    return;
  }
  // Without both workers every request would wait forever; the run ends
  // before anything is written, as it does without transfer buffers.
  if (!startWorkers(transfer)) return;
  if (extras) extras->record.settings = settings;

  std::int32_t loop = 0;
  std::int32_t passedLoops = 0;
  for (;;) {
    ++loop;
    std::uint32_t damagedBlocks = 0;
    printMessage(kMsgLoopHead, loop, settings.loopCount);
    if (extras) extras->record.loops.emplace_back();

    // Data left by an earlier run is verified as it stands.
    if (testFileExists(settings.driveRoot, 1)) {
      if (!settings.verifyAfterFill) {
        printMessage(kMsgDataExistsNoVerify);
        finishRun(extras, RunVerdict::stopped);
        return;
      }
      printMessage(kMsgDataExistsVerify);
      printMessage(kMsgColumnHeader);
    } else {
      const bool goOn = runFillPass(settings, transfer, extras);
      if (extras) saveRunFiles(extras);
      if (!goOn) {
        finishRun(extras, RunVerdict::stopped);
        return;
      }
    }
    const bool verified = runVerifyPass(settings, transfer, &damagedBlocks, extras);
    if (!verified) {
      finishRun(extras, RunVerdict::stopped);
      return;
    }
    if (extras) saveRunFiles(extras);

    bool lastLoop = loop >= settings.loopCount;
    if (damagedBlocks == 0) {
      ++passedLoops;
      printMessage(kMsgLoopPassed);
    } else {
      printMessage(kMsgLoopDamaged, damagedBlocks);
      if (!lastLoop && !settings.continueAfterFailure) {
        printMessage(kMsgStoppedEarly, asUnsigned(settings.loopCount), asUnsigned(loop));
        printPlainText(kFailedPicture);
        finishRun(extras, RunVerdict::stopped);
        return;
      }
    }
    if (lastLoop) {
      const RunVerdict verdict = printFinalVerdict(settings, passedLoops);
      finishRun(extras, verdict);
      return;
    }
    if (!removeLoopData(settings.driveRoot, extras)) {
      finishRun(extras, RunVerdict::error);
      return;
    }
  }
}
