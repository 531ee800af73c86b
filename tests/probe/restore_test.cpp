// Putting the disk's bytes back: a place that kept the probe's data and
// refuses the original is a failed restore; a place that keeps nothing
// written to it (past the real size of a drop that reads back random bytes)
// is not, and neither the probe nor a journal left behind ends in an error
// for it.
#include <gtest/gtest.h>

#include <vector>

#include "memory_disk.h"
#include "probe/cell.h"
#include "probe/journal.h"
#include "probe/probe_run.h"
#include "probe/recovery.h"
#include "probe/restore.h"

namespace {

using probe::kMiB;
using probe_test::Beyond;
using probe_test::DiskShape;
using probe_test::MemoryDisk;
using probe_test::MemoryJournal;
using probe_test::smallOptions;
using probe_test::Span;

constexpr std::uint64_t kGiB = 1024 * kMiB;
constexpr std::uint64_t kKey = 0x5EED5EED12345678ULL;

DiskShape shape(std::uint64_t claimed, std::uint64_t real, Beyond beyond, std::uint64_t cache = 0) {
  DiskShape s;
  s.claimed = claimed;
  s.real = real;
  s.beyond = beyond;
  s.cacheBytes = cache;
  return s;
}

// A disk that takes writes until told to refuse them all.
class RefusingLater : public probe::ProbeDisk {
 public:
  explicit RefusingLater(const DiskShape& s) : disk(s) {}
  std::uint64_t bytes() const override { return disk.bytes(); }
  std::uint32_t sectorBytes() const override { return disk.sectorBytes(); }
  probe::DiskIo read(std::uint64_t offset, void* buffer, std::size_t length) override {
    return disk.read(offset, buffer, length);
  }
  probe::DiskIo write(std::uint64_t offset, const void* buffer, std::size_t length) override {
    return refuse ? probe::DiskIo::failed : disk.write(offset, buffer, length);
  }
  MemoryDisk disk;
  bool refuse = false;
};

struct PlaceCase {
  const char* name;
  DiskShape shape;
  std::uint64_t address;
  bool refuseAfterProbe;  // writes fail from the restore on
  std::size_t restored, failed, notKept;
};

void PrintTo(const PlaceCase& c, std::ostream* out) { *out << c.name; }

class RestorePlace : public testing::TestWithParam<PlaceCase> {};

// One place as the probe leaves it: its bytes read and kept, a unit of the
// probe's cells written over them; then put back.
TEST_P(RestorePlace, TellsAFailedRestoreFromAPlaceThatKeepsNothing) {
  const PlaceCase& c = GetParam();
  RefusingLater disk(c.shape);
  probe::JournalWrite write{1, c.address, std::vector<unsigned char>(4096)};
  ASSERT_EQ(disk.read(c.address, write.original.data(), 4096), probe::DiskIo::ok);
  std::vector<unsigned char> unit(4096);
  probe::makeCells(kKey, 1, c.address, unit.data(), unit.size());
  ASSERT_EQ(disk.write(c.address, unit.data(), unit.size()), probe::DiskIo::ok);
  disk.refuse = c.refuseAfterProbe;

  const probe::RestoreTally tally = probe::restoreWrites(disk, kKey, {&write}, nullptr);
  EXPECT_EQ(tally.restored, c.restored);
  EXPECT_EQ(tally.failed, c.failed);
  EXPECT_EQ(tally.notKept.count, c.notKept);
  if (c.notKept > 0) {
    EXPECT_EQ(tally.notKept.lowest, c.address);
    EXPECT_EQ(tally.notKept.highest, c.address);
  }
  EXPECT_FALSE(tally.gone);
}

DiskShape unreadableAt(std::uint64_t address) {
  DiskShape s = shape(1 * kGiB, 0, Beyond::keeps);
  s.unreadable = Span{address, address + 4096};
  return s;
}

INSTANTIATE_TEST_SUITE_P(
    Places, RestorePlace,
    testing::Values(
        PlaceCase{"kept", shape(1 * kGiB, 0, Beyond::keeps), 100 * kMiB, false, 1, 0, 0},
        PlaceCase{"kept_then_refuses_the_original", shape(1 * kGiB, 0, Beyond::keeps), 100 * kMiB, true, 0, 1, 0},
        PlaceCase{"wrapped_then_refuses_the_original", shape(1 * kGiB, 256 * kMiB, Beyond::wraps), 700 * kMiB,
                  true, 0, 1, 0},
        PlaceCase{"noise_past_the_real_size", shape(1 * kGiB, 256 * kMiB, Beyond::noise), 700 * kMiB, false, 0, 0,
                  1},
        PlaceCase{"noise_below_the_real_size", shape(1 * kGiB, 256 * kMiB, Beyond::noise), 100 * kMiB, false, 1,
                  0, 0},
        PlaceCase{"zeros_past_the_real_size", shape(1 * kGiB, 256 * kMiB, Beyond::zeros), 700 * kMiB, false, 1, 0,
                  0},
        PlaceCase{"stale_past_the_real_size", shape(1 * kGiB, 256 * kMiB, Beyond::stale), 700 * kMiB, true, 1, 0,
                  0}),
    [](const testing::TestParamInfo<PlaceCase>& info) { return std::string(info.param.name); });

// A place that cannot be read is not known to keep nothing.
TEST(Restore, UnreadablePlaceIsAFailedRestore) {
  MemoryDisk disk(unreadableAt(100 * kMiB));
  probe::JournalWrite write{1, 100 * kMiB, std::vector<unsigned char>(4096, 0x11)};
  const probe::RestoreTally tally = probe::restoreWrites(disk, kKey, {&write}, nullptr);
  EXPECT_EQ(tally.failed, 1u);
  EXPECT_EQ(tally.notKept.count, 0u);
}

// A disk whose lost writes read back random bytes: the probe names it and
// puts back every byte the disk keeps; the places past its real size are
// told apart, and nothing is left to restore.
TEST(Restore, DropThatReadsNoiseEndsWithItsVerdict) {
  constexpr std::uint64_t kReal = 700 * kMiB;
  for (std::uint64_t cache : {std::uint64_t{0}, 4 * kMiB}) {
    for (std::uint64_t seed : {1u, 2u}) {
      SCOPED_TRACE(testing::Message() << "cache " << cache << " seed " << seed);
      MemoryDisk disk(shape(2 * kGiB, kReal, Beyond::noise, cache));
      MemoryJournal journal;
      const probe::ProbeResult result = probe::runProbe(disk, journal, smallOptions(seed));
      EXPECT_EQ(result.verdict, probe::ProbeVerdict::counterfeit);
      EXPECT_NE(result.kind, probe::FakeKind::wrap);
      EXPECT_EQ(result.unrestored, 0u);
      // Behind a cache the restores are read back from the cache.
      if (cache == 0) {
        EXPECT_GT(result.notKept.count, 0u);
      }
      if (result.notKept.count > 0) {
        EXPECT_GE(result.notKept.lowest, kReal);
      }
      EXPECT_TRUE(disk.pristine());
    }
  }
}

// The journal a probe of such a disk left when the disk went away: every
// place the disk keeps is put back, the rest counted apart, and the
// journal is done with.
TEST(Restore, LeftJournalOfADropThatReadsNoiseIsRetired) {
  constexpr std::uint64_t kReal = 700 * kMiB;
  for (std::uint64_t afterWrites : {700u, 4000u}) {
    SCOPED_TRACE(afterWrites);
    DiskShape s = shape(2 * kGiB, kReal, Beyond::noise);
    s.goneAfterWrites = afterWrites;
    MemoryDisk disk(s);
    MemoryJournal journal;
    probe::ProbeOptions options = smallOptions(13);
    const probe::ProbeResult result = probe::runProbe(disk, journal, options);
    ASSERT_TRUE(result.diskGone);
    disk.reconnect();
    probe::JournalContent content;
    ASSERT_TRUE(probe::parseJournal(journal.text, &content));
    const probe::Recovery recovery = probe::recoverJournal(disk, options.identity, content);
    EXPECT_EQ(recovery.outcome, probe::RecoveryOutcome::restored);
    EXPECT_EQ(recovery.tally.failed, 0u);
    EXPECT_GT(recovery.tally.restored, 0u);
    if (afterWrites == 4000u) {
      EXPECT_GT(recovery.tally.notKept.count, 0u);
    }
    EXPECT_GE(recovery.tally.notKept.count == 0 ? kReal : recovery.tally.notKept.lowest, kReal);
    EXPECT_TRUE(disk.pristine());
  }
}

}  // namespace
