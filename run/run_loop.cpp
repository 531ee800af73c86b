#include "run/run_loop.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <optional>
#include <string>

#include "messages/console_output.h"
#include "messages/message_ids.h"
#include "run/data_set.h"
#include "run/fill_pass.h"
#include "run/fill_record.h"
#include "run/verify_pass.h"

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

// Removes the loop's data before the next loop fills afresh. The record of
// the fill goes first: should the removal stop halfway, a later run finds
// a set without a record rather than a record whose files it takes for lost.
bool removeLoopData(const char* driveRoot, const FillRecordPlace& recordPlace, std::optional<FillRecord>* record,
                    RunListener& listener) {
  printMessage(kMsgRemovingData);
  if (*record) {
    dropFillRecord(recordPlace);
    record->reset();
  }
  TestFileName failed;
  if (removeAllTestFiles(driveRoot, &failed)) return true;
  endRunWith(listener, kMsgCannotRemoveFile, failed.text);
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

// A record says a data set was written to this file system, and its first
// file is gone: the whole set is lost. The loop counts it as missing data,
// as a verify counts the files of a set that went missing, with no verify
// to run; the record goes, having been told.
std::uint32_t tellLostDataSet(const RunSettings& settings, const FillRecordPlace& recordPlace,
                              std::optional<FillRecord>* record, RunListener& listener) {
  const std::uint32_t blocks = (*record)->blocks;
  printMessage(kMsgDataSetLost, blocks, static_cast<unsigned>((*record)->fileMiB.size()));
  const std::uint32_t tick = platform::tickCount();
  listener.verifyBegins(settings.driveRoot, 0, blocks, tick);
  listener.blocksMissing(0, blocks);
  listener.verifyEnds(blocks, tick);
  listener.passEnds();
  dropFillRecord(recordPlace);
  record->reset();
  return blocks;
}

}  // namespace

void runTest(const RunSettings& settings, Transfer* transfer, RunListener& listener) {
  // Two runs on one drive would verify and remove each other's files.
  if (platform::holdDrive(settings.driveRoot) == platform::DriveHold::InUse) {
    char notice[160];
    std::snprintf(notice, sizeof notice,
                  "Drive %s is in use by another run of this program; this run ends without writing.\n",
                  settings.driveRoot);
    printNotice(notice);
    listener.runRefused(std::string(notice, std::strlen(notice) - 1));
    return;
  }
  // Without both workers every request would wait forever; the run ends
  // before anything is written, as it does without transfer buffers.
  if (!transfer->startWorkers()) {
    listener.runRefused("the transfer workers could not be started");
    return;
  }
  listener.runBegins(settings);
  // What this machine remembers of the last fill of this file system.
  const FillRecordPlace recordPlace = fillRecordPlace(settings.driveRoot);
  std::optional<FillRecord> record = loadFillRecord(recordPlace);

  std::int32_t loop = 0;
  std::int32_t passedLoops = 0;
  for (;;) {
    ++loop;
    std::uint32_t damagedBlocks = 0;
    std::uint32_t filledBlocks = 0;  // 0: this loop found data and did not fill
    printMessage(kMsgLoopHead, loop, settings.loopCount);
    listener.loopBegins();

    // Data left by an earlier run is verified as it stands; where this
    // machine recorded its fill, against what the fill left.
    std::uint32_t expectedBlocks = 0;
    bool lost = false;
    if (testFileExists(settings.driveRoot, 1)) {
      if (!settings.verifyAfterFill) {
        printMessage(kMsgDataExistsNoVerify);
        listener.runEnds(RunVerdict::stopped);
        return;
      }
      printMessage(kMsgDataExistsVerify);
      printMessage(kMsgColumnHeader);
      if (record) expectedBlocks = record->blocks;
    } else if (record) {
      damagedBlocks = tellLostDataSet(settings, recordPlace, &record, listener);
      lost = true;
    } else {
      const bool goOn = runFillPass(settings, transfer, listener, &filledBlocks);
      listener.passEnds();
      if (filledBlocks != 0) {
        record = saveFillRecord(recordPlace, filledBlocks, static_cast<std::int64_t>(std::time(nullptr)));
      }
      if (!goOn) {
        listener.runEnds(RunVerdict::stopped);
        return;
      }
      expectedBlocks = filledBlocks;
    }
    if (!lost) {
      const bool verified = runVerifyPass(settings, transfer, expectedBlocks, &damagedBlocks, listener);
      if (!verified) {
        listener.runEnds(RunVerdict::stopped);
        return;
      }
      listener.passEnds();
    }

    // Without a verify the run would fill next, which is not what was
    // asked: the loss is its verdict.
    bool lastLoop = loop >= settings.loopCount || (lost && !settings.verifyAfterFill);
    if (damagedBlocks == 0) {
      ++passedLoops;
      printMessage(kMsgLoopPassed);
    } else {
      printMessage(kMsgLoopDamaged, damagedBlocks);
      if (!lastLoop && !settings.continueAfterFailure) {
        printMessage(kMsgStoppedEarly, asUnsigned(settings.loopCount), asUnsigned(loop));
        printPlainText(kFailedPicture);
        listener.runEnds(RunVerdict::stopped);
        return;
      }
    }
    if (lastLoop) {
      const RunVerdict verdict = printFinalVerdict(settings, passedLoops);
      listener.runEnds(verdict);
      return;
    }
    if (!removeLoopData(settings.driveRoot, recordPlace, &record, listener)) {
      listener.runEnds(RunVerdict::error);
      return;
    }
  }
}
