// Runs that fill the drive: where the fill stops, what its closing line
// counts, and how the files are laid out.
#include <string>
#include <vector>

#include "engine_run.h"

namespace {

using FillRun = EngineRun;

TEST_F(FillRun, OneAndAHalfMiBFreeWritesOneBlockAndCountsTheRefusedOne) {
  fake::addVolume('E', 3 * kMiB / 2);
  std::string output = runCaptured(settingsFor(true));

  // The second write is still in flight at the free-space stop; the full
  // drive refuses it, unreported, and the closing line counts it anyway.
  EXPECT_EQ(output,
            "\n *** Testing in progress, loop 1 of 1 ***\n\n"
            "             Position     Cur.Speed     Avg.Speed   Remaining  Rem.Time\n"
            "\rWritten          2 MB        - MB/s   100.00 MB/s        - MB  --:--:--    \n"
            "\rVerified         1 MB        - MB/s   100.00 MB/s        - MB  --:--:--    \n\n"
            "Data verification test passed with no error !\n\n"
            "All done! Total 1 loop(s), all pass, no problem found!\n\n" +
                std::string(kPassedPicture));
  EXPECT_EQ(fake::fileSize("E:\\KRV00001.BIN"), kMiB);
  EXPECT_EQ(fake::writeCount(), 2);
}

// Verify off: reading 5000 MiB back is left to a smaller set that also
// crosses a file border.
TEST_F(FillRun, FiveThousandMiBSpreadOverThreeFilesWithTheStreamRunningOn) {
  fake::addVolume('E', 5000 * kMiB);
  fake::setClock(0, 0);  // no time passes: no progress lines, an average of 0.00
  std::string output = runCaptured(settingsFor(false));

  EXPECT_EQ(output, loopHead(1, 1) + kColumnHeader + writtenLine(5000, "0.00") + kFillOnlyDone);
  EXPECT_EQ(fake::fileSize("E:\\KRV00001.BIN"), 2048 * kMiB);
  EXPECT_EQ(fake::fileSize("E:\\KRV00002.BIN"), 2048 * kMiB);
  EXPECT_EQ(fake::fileSize("E:\\KRV00003.BIN"), 904 * kMiB);
  EXPECT_FALSE(fake::fileSize("E:\\KRV00004.BIN").has_value());
  EXPECT_EQ(fake::blockHead("E:\\KRV00001.BIN", 0),
            (std::vector<std::uint32_t>{0x1B5116E6, 0x951049AA, 0xD88D00B0, 0x1EC7825E}));
  EXPECT_TRUE(fake::continuesStream("E:\\KRV00001.BIN", 2047, "E:\\KRV00002.BIN", 0));
  EXPECT_TRUE(fake::continuesStream("E:\\KRV00002.BIN", 2047, "E:\\KRV00003.BIN", 0));
  EXPECT_TRUE(fake::continuesStream("E:\\KRV00003.BIN", 902, "E:\\KRV00003.BIN", 903));
}

TEST_F(FillRun, VerifyOffEndsAfterTheFillWithoutVerdict) {
  fake::addVolume('E', 4 * kMiB);
  std::string output = runCaptured(settingsFor(false));

  EXPECT_EQ(output, loopHead(1, 1) + kColumnHeader + writtenLine(4, "100.00") + kFillOnlyDone);
  EXPECT_EQ(fake::fileSize("E:\\KRV00001.BIN"), 4 * kMiB);
  EXPECT_EQ(fake::readCount(), 0);
  EXPECT_EQ(fake::prepareCount('E'), 0);
}

TEST_F(FillRun, WriteRefusedAsFullEndsTheFillAndShowsOnlyConfirmedBlocks) {
  fake::addVolume('E', 64 * kMiB);
  fake::Faults faults;
  faults.refuseWritesBeyondBlocks = 5;  // free space still shows 59 MiB
  fake::setFaults(faults);
  std::string output = runCaptured(settingsFor(true));

  EXPECT_EQ(output, loopHead(1, 1) + kColumnHeader + writtenLine(5, "100.00") +
                        verifiedLine(5, "100.00") + kPassedLoop +
                        "All done! Total 1 loop(s), all pass, no problem found!\n\n" +
                        kPassedPicture);
  EXPECT_EQ(fake::fileSize("E:\\KRV00001.BIN"), 5 * kMiB);
}

TEST_F(FillRun, NoRoomAtTheStartWritesNothingAndFindsNoDataToVerify) {
  fake::addVolume('E', kMiB);
  std::string output = runCaptured(settingsFor(true));

  EXPECT_EQ(output, loopHead(1, 1) + kColumnHeader + writtenLine(0, "0.00") +
                        "\n\nFailed to open file E:\\KRV00000.BIN for reading !\n");
  EXPECT_EQ(fake::writeCount(), 0);
  EXPECT_TRUE(fake::fileNames('E').empty());
}

// No file entry left for file 2 (or no quota): the drive is full, and the
// 2048 MiB of file 1 are verified.
TEST_F(FillRun, SecondFileRefusedAsFullEndsTheFillAndTheVerifyFollows) {
  fake::addVolume('E', 2100 * kMiB);
  fake::setClock(0, 0);
  fake::Faults faults;
  faults.refuseCreateAsFull = "E:\\KRV00002.BIN";
  fake::setFaults(faults);
  std::string output = runCaptured(settingsFor(true));

  // The block generated for file 2 was never requested: nothing in flight.
  EXPECT_EQ(output, loopHead(1, 1) + kColumnHeader + writtenLine(2048, "0.00") +
                        verifiedLine(2048, "0.00") + kPassedLoop +
                        "All done! Total 1 loop(s), all pass, no problem found!\n\n" +
                        kPassedPicture);
  EXPECT_EQ(fake::fileNames('E'), std::vector<std::string>{"E:\\KRV00001.BIN"});
  EXPECT_EQ(fake::writeCount(), 2048);
}

// Refused for file 1, the fill writes nothing; with no data file the verify
// names index 0, as after a fill that found no room.
TEST_F(FillRun, FirstFileRefusedAsFullWritesNothing) {
  fake::addVolume('E', 8 * kMiB);
  fake::Faults faults;
  faults.refuseCreateAsFull = "E:\\KRV00001.BIN";
  fake::setFaults(faults);
  std::string output = runCaptured(settingsFor(true));

  EXPECT_EQ(output, loopHead(1, 1) + kColumnHeader + writtenLine(0, "0.00") +
                        "\n\nFailed to open file E:\\KRV00000.BIN for reading !\n");
  EXPECT_TRUE(fake::fileNames('E').empty());
  EXPECT_EQ(fake::writeCount(), 0);
}

TEST_F(FillRun, FailedFreeSpaceQueryAfterAFullFileStopsWithoutWaiting) {
  fake::addVolume('E', 3000 * kMiB);
  fake::setClock(0, 0);
  fake::Faults faults;
  faults.failFreeSpaceAt = 2048;  // the query right after file 1 reached 2048 blocks
  fake::setFaults(faults);
  std::string output = runCaptured(settingsFor(false));

  // Nothing is in flight, so the closing line shows the confirmed blocks.
  EXPECT_EQ(output, loopHead(1, 1) + kColumnHeader + writtenLine(2048, "0.00") + kFillOnlyDone);
  EXPECT_EQ(fake::fileSize("E:\\KRV00001.BIN"), 2048 * kMiB);
  EXPECT_FALSE(fake::fileSize("E:\\KRV00002.BIN").has_value());
  EXPECT_EQ(fake::writeCount(), 2048);
}

// The selection is never reset between passes, so a pass may begin on
// either buffer and end on either, with either parity of blocks.
struct SelectorCase {
  int firstBuffer;
  unsigned capacityMiB;
};

class SelectorRun : public EngineRun, public ::testing::WithParamInterface<SelectorCase> {};

TEST_P(SelectorRun, FillAndVerifyAgreeWhateverBufferTheyStartOn) {
  fake::addVolume('E', GetParam().capacityMiB * kMiB);
  std::string output = runCaptured(settingsFor(true), GetParam().firstBuffer);

  unsigned blocks = GetParam().capacityMiB;
  EXPECT_EQ(output, loopHead(1, 1) + kColumnHeader + writtenLine(blocks, "100.00") +
                        verifiedLine(blocks, "100.00") + kPassedLoop +
                        "All done! Total 1 loop(s), all pass, no problem found!\n\n" +
                        kPassedPicture);
}

INSTANTIATE_TEST_SUITE_P(Parities, SelectorRun,
                         ::testing::Values(SelectorCase{0, 3}, SelectorCase{0, 4},
                                           SelectorCase{1, 3}, SelectorCase{1, 4}));

TEST_F(FillRun, FillStartingOnTheSecondBufferIsVerifiedByALaterRun) {
  fake::addVolume('E', 4 * kMiB);
  runCaptured(settingsFor(false), 1);
  std::string output = runCaptured(settingsFor(true), 1);

  EXPECT_EQ(output, loopHead(1, 1) +
                        "\rTest data already exist, do the verification directly!\n\n" +
                        kColumnHeader + verifiedLine(4, "100.00") + kPassedLoop +
                        "All done! Total 1 loop(s), all pass, no problem found!\n\n" +
                        kPassedPicture);
}

// The volume the running system lives on keeps max(1 GiB, 2% of the
// volume) free; the user is told so on standard error before the fill,
// and the output is otherwise that of any fill. Every other drive, also
// beside a system volume, is filled to its end.
struct SystemVolumeCase {
  const char* name;
  char systemVolume;
  std::uint64_t capacityMiB;
  std::uint64_t userMiB;    // the user's own files on the volume
  unsigned written;         // MiB the fill writes
  unsigned reserveMiB;      // in the notice; 0: no notice
};

class SystemVolumeRun : public EngineRun, public ::testing::WithParamInterface<SystemVolumeCase> {};

TEST_P(SystemVolumeRun, FillStopsAboveTheReserve) {
  const SystemVolumeCase& c = GetParam();
  fake::addVolume('E', c.capacityMiB * kMiB);
  if (c.userMiB != 0) fake::writeOtherFile("E:\\user.bin", c.userMiB * kMiB);
  fake::Faults faults;
  faults.systemVolume = c.systemVolume;
  fake::setFaults(faults);
  fake::setClock(0, 0);
  testing::internal::CaptureStderr();
  std::string output = runCaptured(settingsFor(false));
  std::string errors = testing::internal::GetCapturedStderr();

  EXPECT_EQ(output, loopHead(1, 1) + kColumnHeader + writtenLine(c.written, "0.00") + kFillOnlyDone);
  EXPECT_EQ(fake::fileSize("E:\\KRV00001.BIN"), c.written * kMiB);
  if (c.reserveMiB == 0) {
    EXPECT_EQ(errors, "");
    return;
  }
  EXPECT_EQ(errors, "Drive E: holds the running system: the fill leaves " + std::to_string(c.reserveMiB) +
                        " MB of it free.\n");
  platform::DiskCounts counts;
  ASSERT_TRUE(platform::diskFreeSpace("E:", &counts));
  const std::uint64_t freeBytes = std::uint64_t{counts.sectorsPerCluster} * counts.bytesPerSector * counts.freeClusters;
  EXPECT_EQ(freeBytes, c.reserveMiB * kMiB);
}

INSTANTIATE_TEST_SUITE_P(
    Reserves, SystemVolumeRun,
    ::testing::Values(
        // 2% of 1034 MiB is 21 MiB: the 1 GiB floor holds.
        SystemVolumeCase{"FloorOfOneGiB", 'E', 1034, 0, 10, 1024},
        // 2% of 60000 MiB is 1200 MiB, above the floor.
        SystemVolumeCase{"TwoPercent", 'E', 60000, 58790, 10, 1200},
        // 2% of 60001 MiB is 1200.02 MiB: a whole MiB more is kept.
        SystemVolumeCase{"TwoPercentRoundedUp", 'E', 60001, 58790, 10, 1201},
        // Room for two blocks above the reserve, as the fill begins.
        SystemVolumeCase{"TwoBlocksAboveTheReserve", 'E', 1026, 0, 2, 1024},
        // The system lives on another drive: E: is filled to its end.
        SystemVolumeCase{"OtherDrive", 'C', 1034, 0, 1034, 0}),
    [](const ::testing::TestParamInfo<SystemVolumeCase>& info) { return std::string(info.param.name); });

}  // namespace
