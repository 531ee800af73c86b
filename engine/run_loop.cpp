#include "engine/run_loop.h"

#include <cstdint>

#include "messages/console_output.h"
#include "engine/fill_pass.h"
#include "engine/data_set.h"
#include "engine/verify_pass.h"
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
bool removeLoopData(const char* driveRoot) {
  printMessage(kMsgRemovingData);
  TestFileName failed;
  if (removeAllTestFiles(driveRoot, &failed)) return true;
  printMessage(kMsgCannotRemoveFile, failed.text);
  printPlainText(kFailedPicture);
  return false;
}

// The verdict after the last loop, or after a damaged loop that ends the run.
void printFinalVerdict(const RunSettings& settings, std::int32_t passedLoops) {
  if (passedLoops == settings.loopCount) {
    printMessage(kMsgAllPassed, asUnsigned(settings.loopCount));
    printPlainText(kPassedPicture);
  } else if (passedLoops > 0) {
    printMessage(kMsgSomePassed, asUnsigned(settings.loopCount), asUnsigned(passedLoops));
    printPlainText(kFailedPicture);
  } else {
    printMessage(kMsgNonePassed, asUnsigned(settings.loopCount));
    printPlainText(kFailedPicture);
  }
}

}  // namespace

void runTest(const RunSettings& settings, Transfer* transfer) {
  // Without both workers every request would wait forever; the run ends
  // before anything is written, as it does without transfer buffers.
  if (!startWorkers(transfer)) return;

  std::int32_t loop = 0;
  std::int32_t passedLoops = 0;
  for (;;) {
    ++loop;
    std::uint32_t damagedBlocks = 0;
    printMessage(kMsgLoopHead, loop, settings.loopCount);

    // Data left by an earlier run is verified as it stands.
    if (testFileExists(settings.driveRoot, 1)) {
      if (!settings.verifyAfterFill) {
        printMessage(kMsgDataExistsNoVerify);
        return;
      }
      printMessage(kMsgDataExistsVerify);
      printMessage(kMsgColumnHeader);
    } else if (!runFillPass(settings, transfer)) {
      return;
    }
    if (!runVerifyPass(settings, transfer, &damagedBlocks)) return;

    bool lastLoop = loop >= settings.loopCount;
    if (damagedBlocks == 0) {
      ++passedLoops;
      printMessage(kMsgLoopPassed);
    } else {
      printMessage(kMsgLoopDamaged, damagedBlocks);
      if (!lastLoop && !settings.continueAfterFailure) {
        printMessage(kMsgStoppedEarly, asUnsigned(settings.loopCount), asUnsigned(loop));
        printPlainText(kFailedPicture);
        return;
      }
    }
    if (lastLoop) {
      printFinalVerdict(settings, passedLoops);
      return;
    }
    if (!removeLoopData(settings.driveRoot)) return;
  }
}
