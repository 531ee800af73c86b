// The progress meter: when lines appear, and what they show.
#include <string>

#include "run/progress_meter.h"
#include "engine_run.h"

namespace {

using ProgressRun = EngineRun;

// 100 ms per block: the first line comes in slot 1, after block 6, with the
// current speed over the whole elapsed time; the next in slot 2, after
// block 11, over the time since slot 1 began (5 blocks in 588 ms), not since
// the previous line.
TEST_F(ProgressRun, FastDrivePrintsOneLinePerSlot) {
  fake::addVolume('E', 12 * kMiB);
  fake::setClock(0, 100);
  std::string output = runCaptured(settingsFor(true));

  EXPECT_EQ(output,
            loopHead(1, 1) + kColumnHeader +
                "\rWriting          6 MB    10.00 MB/s    10.00 MB/s        7 MB  00:00:00    "
                "\rWriting         11 MB     8.50 MB/s    10.00 MB/s        2 MB  00:00:00    " +
                writtenLine(12, "10.00") +
                "\rVerifying        6 MB    10.00 MB/s    10.00 MB/s        6 MB  00:00:00    "
                "\rVerifying       11 MB     8.50 MB/s    10.00 MB/s        1 MB  00:00:00    " +
                verifiedLine(12, "10.00") + kPassedLoop +
                "All done! Total 1 loop(s), all pass, no problem found!\n\n" + kPassedPicture);
}

// 700 ms per block: every block opens a new slot. The clock may also wrap
// around during the pass.
class SlowProgressRun : public EngineRun, public ::testing::WithParamInterface<std::uint32_t> {};

TEST_P(SlowProgressRun, SlowDrivePrintsOneLinePerBlock) {
  fake::addVolume('E', 4 * kMiB);
  fake::setClock(GetParam(), 700);
  std::string output = runCaptured(settingsFor(true));

  EXPECT_EQ(output,
            loopHead(1, 1) + kColumnHeader +
                "\rWriting          1 MB     1.43 MB/s     1.43 MB/s        4 MB  00:00:02    "
                "\rWriting          2 MB     1.13 MB/s     1.43 MB/s        3 MB  00:00:02    "
                "\rWriting          3 MB     0.93 MB/s     1.43 MB/s        2 MB  00:00:01    " +
                writtenLine(4, "1.43") +
                "\rVerifying        1 MB     1.43 MB/s     1.43 MB/s        3 MB  00:00:02    "
                "\rVerifying        2 MB     1.13 MB/s     1.43 MB/s        2 MB  00:00:01    "
                "\rVerifying        3 MB     0.93 MB/s     1.43 MB/s        1 MB  00:00:00    "
                "\rVerifying        4 MB     1.33 MB/s     1.43 MB/s        0 MB  00:00:00    " +
                verifiedLine(4, "1.43") + kPassedLoop +
                "All done! Total 1 loop(s), all pass, no problem found!\n\n" + kPassedPicture);
}

INSTANTIATE_TEST_SUITE_P(StartTicks, SlowProgressRun, ::testing::Values(0u, 0xFFFFFC00u));

TEST_F(ProgressRun, TenBlocksWithinHalfASecondPrintOnlyTheClosingLine) {
  fake::addVolume('E', 10 * kMiB);
  fake::setClock(0, 50);
  std::string output = runCaptured(settingsFor(true));

  // The fill confirms 9 blocks in 450 ms, the verify reads 10 in 500 ms.
  EXPECT_EQ(output, loopHead(1, 1) + kColumnHeader + writtenLine(10, "20.00") +
                        verifiedLine(10, "20.00") + kPassedLoop +
                        "All done! Total 1 loop(s), all pass, no problem found!\n\n" + kPassedPicture);
}

// The remaining time: 3725 MiB at 1.0 MB/s, and beyond 99 hours. A write
// refused as full after the first block keeps the runs short.
struct RemainingTimeCase {
  unsigned freeMiB;
  std::uint32_t msPerBlock;
  const char* line;
  const char* average;
};

class RemainingTimeRun : public EngineRun,
                         public ::testing::WithParamInterface<RemainingTimeCase> {};

TEST_P(RemainingTimeRun, ShowsHoursMinutesAndSeconds) {
  fake::addVolume('E', GetParam().freeMiB * kMiB);
  fake::setClock(0, GetParam().msPerBlock);
  fake::Faults faults;
  faults.refuseWritesBeyondBlocks = 1;
  fake::setFaults(faults);
  std::string output = runCaptured(settingsFor(false));

  EXPECT_EQ(output, loopHead(1, 1) + kColumnHeader + GetParam().line +
                        writtenLine(1, GetParam().average) + kFillOnlyDone);
}

INSTANTIATE_TEST_SUITE_P(
    Times, RemainingTimeRun,
    ::testing::Values(
        RemainingTimeCase{3725, 1000,
                          "\rWriting          1 MB     1.00 MB/s     1.00 MB/s     3725 MB  01:02:05    ",
                          "1.00"},
        RemainingTimeCase{5000, 100000,
                          "\rWriting          1 MB     0.01 MB/s     0.01 MB/s     5000 MB  138:53:20    ",
                          "0.01"}));

// The arithmetic on its own, where a whole run cannot reach the case.
TEST(ProgressFigures, NoTimeOrNoBlocksGiveZeroSpeedsAndTime) {
  ProgressFigures figures = progressFigures(0, 0, 0.0, 0, 100.0);
  EXPECT_EQ(figures.average, 0.0);
  EXPECT_EQ(figures.current, 0.0);
  EXPECT_EQ(figures.remaining, 100u);
  EXPECT_EQ(figures.hours + figures.minutes + figures.seconds, 0);
  EXPECT_EQ(averageSpeed(7, 0), 0.0);
}

TEST(ProgressFigures, RemainingIsTruncatedAndTimeUsesTheTruncatedAmount) {
  // 2.9 MiB left shows 2; 2 MiB at 0.5 MB/s is 4 s, not 5.8 s.
  ProgressFigures figures = progressFigures(2000, 0, 0.0, 1, 2.9);
  EXPECT_EQ(figures.remaining, 2u);
  EXPECT_EQ(figures.average, 0.5);
  EXPECT_EQ(figures.seconds, 4);
}

TEST(ProgressFigures, TruncationKeepsTheLow32Bits) {
  EXPECT_EQ(truncateToU32(2.99), 2u);
  EXPECT_EQ(truncateToU32(-1.5), 0xFFFFFFFFu);
  EXPECT_EQ(truncateToU32(4294967296.0 + 5.0), 5u);
  EXPECT_EQ(truncateToU32(1e300), 0u);
}

}  // namespace
