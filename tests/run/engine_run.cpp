/*
 * Shared fixture and helpers for whole-run tests. Each test resets the fake platform, sets the
 * fake clock and English messages, then runs runTest on drive E: with stdout captured. It compares
 * that capture with text built from the line helpers and fixed texts below. TearDown then checks
 * that the run left no file open.
 */
#include "engine_run.h"

#include <cstdio>

#include "run/run_loop.h"
#include "run/transfer.h"
#include "messages/catalogue.h"

namespace {

// The count is printed as unsigned and the average as text that is already formatted; snprintf
// cuts anything beyond 159 characters.
std::string formatted(const char* format, unsigned count, const char* average) {
  char text[160];
  std::snprintf(text, sizeof text, format, count, average);
  return text;
}

}  // namespace

void EngineRun::SetUp() {
  fake::reset();
  // Sets the fake clock the same way for every test, so each run sees the same times.
  fake::setClock(0, 10);
  // The expected texts below are in English, so the messages must be too.
  setMessageLocale(Language::English, "UTF-8");
}

void EngineRun::TearDown() {
  // Every pass closes its file, also when it ends the run, once the
  // closing steps have released the transfer.
  EXPECT_EQ(fake::openFileCount(), 0);
}

// Only drive E: and these three choices are set; every other field keeps its default.
RunSettings settingsFor(bool verify, std::int32_t loops, bool continueAfterFailure) {
  RunSettings settings;
  settings.driveRoot[0] = 'E';
  settings.verifyAfterFill = verify;
  settings.loopCount = loops;
  settings.continueAfterFailure = continueAfterFailure;
  return settings;
}

// The inner block destroys the transfer before returning, so its files are released before
// TearDown counts open files.
std::string runCaptured(const RunSettings& settings, int firstBuffer, RunExtras* extras) {
  std::string output;
  {
    Transfer transfer(firstBuffer);
    EXPECT_TRUE(transfer.ready());
    // Gives the fake the completion markers of both slots, so it can finish the transfers it is
    // handed.
    fake::markTransferDone(transfer.slot(0).done, transfer.slot(1).done);
    testing::internal::CaptureStdout();
    // Extras act as the listener when given; otherwise the run reports to quietListener.
    runTest(settings, &transfer, extras ? static_cast<RunListener&>(*extras) : quietListener());
    output = testing::internal::GetCapturedStdout();
  }
  return output;
}

std::string loopHead(int loop, int loops) {
  return "\n *** Testing in progress, loop " + std::to_string(loop) + " of " + std::to_string(loops) +
         " ***\n\n";
}

const char* const kColumnHeader =
    "             Position     Cur.Speed     Avg.Speed   Remaining  Rem.Time\n";

// The leading carriage return overwrites the live progress line; current speed, remaining size and
// time print as dashes once a pass is over.
std::string writtenLine(unsigned count, const char* average) {
  return formatted("\rWritten   %8u MB        - MB/s %8s MB/s        - MB  --:--:--    \n", count, average);
}

// Unlike the written line, it ends with a blank line.
std::string verifiedLine(unsigned count, const char* average) {
  return formatted("\rVerified  %8u MB        - MB/s %8s MB/s        - MB  --:--:--    \n\n", count,
                   average);
}

std::string errorLine(unsigned position) {
  char text[64];
  std::snprintf(text, sizeof text, "\rError at  %8u MB\n", position);
  return text;
}

const char* const kPassedLoop = "Data verification test passed with no error !\n\n";

// The damaged amount is counted in MB.
std::string damagedLoop(unsigned blocks) {
  return "The content of data file(s) is NOT correct, " + std::to_string(blocks) +
         " MB of data damaged !\n\n";
}

const char* const kRemoving = "Removing used test data file(s)...\n\n";
const char* const kFillOnlyDone =
    "\nFinished creating test file(s), you can do the verification later.\n";

const char* const kPassedPicture =
    "   * * *     *       *\n"
    " *       *   *     *\n"
    " *       *   *   *\n"
    " *       *   * *\n"
    " *       *   *   *\n"
    " *       *   *     *\n"
    "   * * *     *       *\n";

const char* const kFailedPicture =
    " *       *     * * *\n"
    " * *     *   *       *\n"
    " *  *    *   *       *\n"
    " *   *   *   *       *\n"
    " *    *  *   *       *\n"
    " *     * *   *       *\n"
    " *       *     * * *\n";
