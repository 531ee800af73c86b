// Failures that end the run: each message names the file, and nothing
// follows it — no verdict, no picture (except after a failed removal).
#include <string>
#include <vector>

#include "engine_run.h"

namespace {

struct FailureCase {
  const char* name;
  bool dataPresent;  // file 1 of 3 blocks and file 2 of 2 blocks already exist
  fake::Faults faults;
  std::string ending;  // what follows the column header
};

class FailureRun : public EngineRun, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(FailureRun, ReportsTheFileAndEndsTheRun) {
  const FailureCase& c = GetParam();
  fake::addVolume('E', 8 * kMiB);
  if (c.dataPresent) {
    fake::writePatternFile("E:\\KRV00001.BIN", 3, 0);
    fake::writePatternFile("E:\\KRV00002.BIN", 2, 0);
  }
  fake::setFaults(c.faults);
  std::string output = runCaptured(settingsFor(true, 2));

  std::string start = loopHead(1, 2);
  if (c.dataPresent) start += "\rTest data already exist, do the verification directly!\n\n";
  EXPECT_EQ(output, start + kColumnHeader + c.ending);
}

fake::Faults cannotOpen(const char* name) {
  fake::Faults faults;
  faults.cannotOpen = name;
  return faults;
}

fake::Faults failWriteAt(std::int64_t ordinal) {
  fake::Faults faults;
  faults.failWriteAt = ordinal;
  return faults;
}

fake::Faults refuseEveryWriteAsFull() {
  fake::Faults faults;
  faults.refuseWritesBeyondBlocks = 0;
  return faults;
}

fake::Faults failReadAt(std::int64_t ordinal) {
  fake::Faults faults;
  faults.failReadAt = ordinal;
  return faults;
}

INSTANTIATE_TEST_SUITE_P(
    Failures, FailureRun,
    ::testing::Values(
        FailureCase{"CreateFails", false, cannotOpen("E:\\KRV00001.BIN"),
                    "\n\nFailed to create file E:\\KRV00001.BIN !\n"},
        FailureCase{"WriteFails", false, failWriteAt(2),
                    "\n\nCan't write data to file E:\\KRV00001.BIN !\n"},
        // Sizing opens the last file of the set, file 2.
        FailureCase{"SizingOpenFails", true, cannotOpen("E:\\KRV00002.BIN"),
                    "\n\nFailed to open file E:\\KRV00002.BIN for reading !\n"},
        FailureCase{"VerifyOpenFails", true, cannotOpen("E:\\KRV00001.BIN"),
                    "\n\nFailed to open file E:\\KRV00001.BIN for reading !\n"},
        // The fill ends at the refused write and leaves an empty file 1; a
        // verify that compares no block does not pass.
        FailureCase{"FirstWriteRefusedAsFull", false, refuseEveryWriteAsFull(),
                    writtenLine(0, "0.00") + "\n\nCan't read data from file E:\\KRV00001.BIN !\n"},
        // Block 1 is still checked before the failed read of block 2.
        FailureCase{"ReadFails", true, failReadAt(1),
                    "\n\nCan't read data from file E:\\KRV00001.BIN !\n"}),
    [](const ::testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.name); });

using RemovalRun = EngineRun;

TEST_F(RemovalRun, FailedRemovalBetweenLoopsEndsWithTheNoPicture) {
  fake::setClock(0, 0);
  fake::addVolume('E', 2050 * kMiB);
  fake::writePatternSet('E', 2049);
  fake::Faults faults;
  faults.cannotRemove = "E:\\KRV00002.BIN";
  fake::setFaults(faults);
  std::string output = runCaptured(settingsFor(true, 2));

  // The removal takes the set in order: file 1 goes, file 2 stays.
  EXPECT_EQ(output, loopHead(1, 2) + "\rTest data already exist, do the verification directly!\n\n" +
                        kColumnHeader + verifiedLine(2049, "0.00") + kPassedLoop + kRemoving +
                        "Can't delete test file E:\\KRV00002.BIN !\n\n" + kFailedPicture);
  EXPECT_FALSE(fake::fileSize("E:\\KRV00001.BIN").has_value());
  EXPECT_TRUE(fake::fileSize("E:\\KRV00002.BIN").has_value());
}

}  // namespace

// A worker that cannot be started would leave every request waiting for
// good: the run ends before it prints or creates anything, whichever of the
// two could not be started.
class WorkerStartRun : public EngineRun, public ::testing::WithParamInterface<std::int64_t> {};

TEST_P(WorkerStartRun, EndsBeforeAnythingIsWritten) {
  fake::addVolume('E', 8 * kMiB);
  fake::Faults faults;
  faults.failThreadStartAt = GetParam();
  fake::setFaults(faults);
  EXPECT_EQ(runCaptured(settingsFor(true)), "");
  EXPECT_TRUE(fake::fileNames('E').empty());
  EXPECT_EQ(fake::writeCount(), 0);
}

INSTANTIATE_TEST_SUITE_P(ReaderOrWriter, WorkerStartRun, ::testing::Values(0, 1));

// A drive another run holds: one line on standard error, nothing on
// standard output, no worker started and nothing written or removed.
TEST_F(EngineRun, DriveInUseEndsTheRunWithALineOnStandardError) {
  fake::addVolume('E', 8 * kMiB);
  fake::writePatternFile("E:\\KRV00001.BIN", 3, 0);
  fake::Faults faults;
  faults.driveInUse = true;
  fake::setFaults(faults);
  testing::internal::CaptureStderr();
  std::string output = runCaptured(settingsFor(true, 2));
  std::string errors = testing::internal::GetCapturedStderr();

  EXPECT_EQ(output, "");
  EXPECT_EQ(errors, "Drive E: is in use by another run of this program; this run ends without writing.\n");
  EXPECT_EQ(fake::fileNames('E'), std::vector<std::string>{"E:\\KRV00001.BIN"});
  EXPECT_EQ(fake::readCount(), 0);
  EXPECT_EQ(fake::writeCount(), 0);
}
