// Placing damage on the device to estimate the real size: where the map of
// a data file leaves a part out (its write-back refused, so the file
// system never gave it a place), the part lies on from the mapped part
// before it, not at its position in the data set.
#include <gtest/gtest.h>

#include "diagnosis/damage_log.h"
#include "platform/block_size.h"

namespace {

constexpr std::uint64_t kMiB = kBlockBytes;

struct Case {
  const char* what;
  std::vector<std::vector<platform::FileExtent>> files;
  std::uint32_t refusedBlock;
  std::uint64_t realMiB;
};

TEST(DamageLog, ARefusedTailLiesOnFromWhereItsFileIsMapped) {
  const Case cases[] = {
      // MiB 8-206 of the file at the device's 101-299 MiB, 207 never
      // placed: the cells end at 300, not at the set's 207.
      {"tail left out of the map", {{{0, 4 * kMiB, 8 * kMiB}, {8 * kMiB, 101 * kMiB, 199 * kMiB}}}, 207, 300},
      // The block before the refused one is mapped: where it ends.
      {"mapped to the end", {{{0, 50 * kMiB, 300 * kMiB}}}, 207, 257},
      // In the second file: on from that file's own map.
      {"second file",
       {{{0, 10 * kMiB, kBlocksPerFile * kMiB}}, {{0, 3000 * kMiB, kMiB}}},
       kBlocksPerFile + 3,
       3003},
      // Nothing of the file mapped before it: its place in the set.
      {"nothing mapped before", {{{0, 10 * kMiB, kBlocksPerFile * kMiB}}, {{5 * kMiB, 3000 * kMiB, kMiB}}},
       kBlocksPerFile + 3, kBlocksPerFile + 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PassRecord pass;
    DamageLog log;
    log.pass = &pass;
    log.files = c.files;
    log.haveMap = true;
    log.refusedBlock = c.refusedBlock;
    damageLogMissing(&log, c.refusedBlock, 1);
    damageLogEnd(&log, c.refusedBlock + 1);
    ASSERT_TRUE(pass.estimate.realMiB.has_value());
    EXPECT_EQ(*pass.estimate.realMiB, c.realMiB);
    EXPECT_TRUE(pass.estimate.fromDeviceMap);
  }
}

TEST(DamageLog, AByteOutsideTheMapHasNoDevicePosition) {
  PassRecord pass;
  DamageLog log;
  log.pass = &pass;
  log.files = {{{0, 4 * kMiB, 8 * kMiB}}};
  log.haveMap = true;
  std::uint64_t device = 0;
  ASSERT_TRUE(deviceOffsetOf(log, 3 * kMiB + 5, &device));
  EXPECT_EQ(device, 7 * kMiB + 5);
  EXPECT_FALSE(deviceOffsetOf(log, 8 * kMiB, &device));
}

}  // namespace
