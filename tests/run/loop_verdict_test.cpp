// The loop's verdicts over several loops, and the cleanup between loops.
#include <set>
#include <string>

#include "engine_run.h"

namespace {

// Each loop fills a 3 MiB drive with 3 blocks (write ordinals 3(i-1) to
// 3i-1) and verifies them; damage is a flipped bit in a loop's second block.
struct VerdictCase {
  const char* name;
  int loops;
  bool continueAfterFailure;
  // Loop numbers count from 1, and each is turned into the write ordinal of that loop's second
  // block.
  std::set<int> damagedLoops;
  // How many loops the output shows; with continueAfterFailure off, the run stops after the first
  // damaged loop unless it is already the last, so DamageInLoopOneContinueOff runs 1 of 3.
  int loopsRun;
  std::string verdict;
};

// A damaged loop reports position 2 as its only error and closes as damaged with one MiB.
std::string loopText(int loop, int loops, bool damaged) {
  return loopHead(loop, loops) + kColumnHeader + writtenLine(3, "100.00") +
         (damaged ? errorLine(2) : "") + verifiedLine(3, "100.00") +
         (damaged ? damagedLoop(1) : kPassedLoop);
}

class VerdictRun : public EngineRun, public ::testing::WithParamInterface<VerdictCase> {};

TEST_P(VerdictRun, PrintsTheLoopsAndTheVerdict) {
  const VerdictCase& c = GetParam();
  fake::addVolume('E', 3 * kMiB);
  fake::Faults faults;
  // The ordinal is 3(loop-1)+1: loop 2 flips a bit in write 4, the second of writes 3 to 5.
  for (int loop : c.damagedLoops) faults.flipBitInWrites.push_back(3 * (loop - 1) + 1);
  fake::setFaults(faults);
  std::string output = runCaptured(settingsFor(true, c.loops, c.continueAfterFailure));

  std::string expected;
  for (int loop = 1; loop <= c.loopsRun; ++loop) {
    // The removal line comes before every loop but the first, since each later loop clears the
    // previous loop's data before filling.
    if (loop > 1) expected += kRemoving;
    expected += loopText(loop, c.loops, c.damagedLoops.count(loop) != 0);
  }
  expected += c.verdict;
  EXPECT_EQ(output, expected);
  // The last loop's data stays on the drive.
  EXPECT_EQ(fake::fileSize("E:\\KRV00001.BIN"), 3 * kMiB);
  // Each loop that runs writes exactly 3 blocks, so a run that stops early writes no blocks for
  // the loops it skips.
  EXPECT_EQ(fake::writeCount(), 3 * c.loopsRun);
}

// Shared by the cases whose single loop passes.
const std::string kAllPassedOne =
    std::string("All done! Total 1 loop(s), all pass, no problem found!\n\n") + kPassedPicture;

INSTANTIATE_TEST_SUITE_P(
    Verdicts, VerdictRun,
    ::testing::Values(
        VerdictCase{"OneCleanLoop", 1, false, {}, 1, kAllPassedOne},
        VerdictCase{"TwoCleanLoops", 2, false, {}, 2,
                    std::string("All done! Total 2 loop(s), all pass, no problem found!\n\n") +
                        kPassedPicture},
        VerdictCase{"DamageInLoopTwoContinueOn", 3, true, {2}, 3,
                    std::string("All done! Total 3 loop(s), passed 2 loop(s), the drive is NOT "
                                "stable!\n\n") +
                        kFailedPicture},
        VerdictCase{"DamageInLoopOneContinueOff", 3, false, {1}, 1,
                    std::string("测试执行完毕！共测试 3 圈，在第 1 圈出现错误，提前结束测试！\n\n") +
                        kFailedPicture},
        VerdictCase{"DamageInTheLastLoopContinueOff", 3, false, {3}, 3,
                    std::string("All done! Total 3 loop(s), passed 2 loop(s), the drive is NOT "
                                "stable!\n\n") +
                        kFailedPicture},
        VerdictCase{"DamageInEveryLoop", 3, true, {1, 2, 3}, 3,
                    std::string("All done! Total 3 loop(s), all failed, the drive has some "
                                "problem!\n\n") +
                        kFailedPicture},
        VerdictCase{"OneLoopWithDamage", 1, false, {1}, 1,
                    std::string("All done! Total 1 loop(s), all failed, the drive has some "
                                "problem!\n\n") +
                        kFailedPicture}),
    [](const ::testing::TestParamInfo<VerdictCase>& info) { return std::string(info.param.name); });

}  // namespace
