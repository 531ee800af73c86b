// The probe against disks in memory that keep, wrap, drop or refuse, with
// caches in front: the verdict, the real size and the kind, and every byte
// of the disk as it was afterwards.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "app/probe_command.h"
#include "app/probe_output.h"
#include "memory_disk.h"
#include "messages/catalogue.h"
#include "probe/journal.h"
#include "probe/probe_run.h"
#include "probe/recovery.h"
#include "probe/restore.h"

namespace {

using probe::FakeKind;
using probe::kMiB;
using probe::ProbeVerdict;
using probe_test::Beyond;
using probe_test::DiskShape;
using probe_test::CacheIndex;
using probe_test::MemoryDisk;
using probe_test::MemoryJournal;
using probe_test::smallOptions;
using probe_test::Span;

constexpr std::uint64_t kGiB = 1024 * kMiB;

struct Case {
  const char* name;
  DiskShape shape;
  ProbeVerdict verdict;
  FakeKind kind;
  probe::ProbeFailure failure = probe::ProbeFailure::none;  // verdict error: why
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

class ProbeTable : public testing::TestWithParam<Case> {
 protected:
  void SetUp() override { setMessageLocale(Language::English, "UTF-8"); }
};

// What the user reads on standard output for a result.
std::string answerShown(const probe::ProbeResult& result) {
  testing::internal::CaptureStdout();
  printVerdict(result, "memory", smallOptions(1).limits);
  return testing::internal::GetCapturedStdout();
}

TEST_P(ProbeTable, NamesTheDiskAndLeavesEveryByte) {
  const Case& c = GetParam();
  for (std::uint64_t seed : {1u, 2u, 3u}) {
    MemoryDisk disk(c.shape);
    MemoryJournal journal;
    const probe::ProbeResult result = probe::runProbe(disk, journal, smallOptions(seed));
    SCOPED_TRACE(testing::Message() << "seed " << seed << ": " << probe::verdictWord(result.verdict) << " "
                                    << static_cast<int>(result.failure) << " real " << result.realBytes);
    EXPECT_EQ(result.verdict, c.verdict);
    EXPECT_EQ(result.kind, c.kind);
    if (c.verdict == ProbeVerdict::counterfeit) {
      const std::uint64_t real = c.shape.real;
      const std::uint64_t allowed = std::max(real / 100, probe::kMiB);  // the 16 MiB, scaled
      const std::uint64_t off = result.realBytes > real ? result.realBytes - real : real - result.realBytes;
      EXPECT_LE(off, allowed) << "real " << real << " found " << result.realBytes;
    }
    EXPECT_EQ(result.failure, c.failure);
    if (c.failure == probe::ProbeFailure::keptByReads) {
      // Undecided, and said so: below which MiB every unit read back good
      // (the real size, to the units' precision, never less), to run the
      // full test, and exit status 3.
      const std::uint64_t allowed = std::max(c.shape.real / 100, probe::kMiB);
      EXPECT_GE(result.goodBelow, c.shape.real);
      EXPECT_LE(result.goodBelow, c.shape.real + allowed);
      EXPECT_EQ(probeAnswerStatus(result), kProbeFailed);
      const std::string shown = answerShown(result);
      const std::string goodBelow = "Every unit read back good below " + std::to_string(result.goodBelow / kMiB) + " MiB;";
      EXPECT_NE(shown.find(goodBelow), std::string::npos) << shown;
      EXPECT_NE(shown.find("To know, run the full test on a file system of this disk"), std::string::npos) << shown;
    }
    // A cache kept by address lets each unit go when the moves reach its
    // slot: its size shows once the last unit has gone, not the first.
    // (Beside a small cache the units are in that one.)
    const bool byAddress = (c.shape.cacheIndex == CacheIndex::direct || c.shape.cacheIndex == CacheIndex::fourWays) &&
                           c.shape.smallCacheBytes == 0;
    if (c.kind == FakeKind::drop && byAddress && result.cacheKnown) {
      EXPECT_GE(result.cacheBytes, c.shape.cacheBytes * 3 / 4) << "cache " << c.shape.cacheBytes;
    }
    // A cache not measured is said so with the reason that holds.
    if (c.verdict == ProbeVerdict::counterfeit && result.kind != FakeKind::wrap) {
      EXPECT_EQ(answerShown(result).find("found by units at other addresses"), std::string::npos);
    }
    // Writes that fail are named by where they begin, not by the first
    // one in time: the units go in a random order. A drop that refused
    // its writes had no cache to measure.
    if (c.shape.unwritable.to > c.shape.unwritable.from && c.verdict != ProbeVerdict::writeProtected) {
      const std::uint64_t from = c.shape.unwritable.from;
      const std::uint64_t first = result.trouble.writes.first;
      EXPECT_GE(first, from);
      EXPECT_LE(first, from + std::max(from / 100, probe::kMiB));  // a unit's spacing at the table's scale
      const std::string shown = answerShown(result);
      const std::string where = "the first at " + std::to_string(first / kMiB) + " MiB";
      EXPECT_NE(shown.find(where), std::string::npos) << shown;
      if (c.verdict == ProbeVerdict::counterfeit) {
        EXPECT_FALSE(result.cacheKnown);
        EXPECT_NE(shown.find("Disk cache: not measured (the disk refused the writes past the real size)"),
                  std::string::npos)
            << shown;
      }
    }
    // "No sign" says what the units cannot see: the sectors between them.
    if (c.verdict == ProbeVerdict::genuine) {
      EXPECT_NE(answerShown(result).find("It reads its test units, not every sector"), std::string::npos);
    }
    if (c.verdict == ProbeVerdict::failing) {
      const probe::DiskTrouble& trouble = result.trouble;
      EXPECT_GT(trouble.reads.failed + trouble.writes.failed + trouble.lost.failed, 0u);
    }
    EXPECT_EQ(result.unrestored, 0u);
    EXPECT_TRUE(disk.pristine());
    EXPECT_EQ(result.writtenBytes, disk.writtenBytes());
  }
}

DiskShape shape(std::uint64_t claimed, std::uint64_t real, Beyond beyond, std::uint64_t cache = 0,
                std::uint64_t smallCache = 0, CacheIndex index = CacheIndex::writeAge) {
  DiskShape s;
  s.claimed = claimed;
  s.real = real;
  s.beyond = beyond;
  s.cacheBytes = cache;
  s.smallCacheBytes = smallCache;
  s.cacheIndex = index;
  return s;
}

// A wrap that keeps `per1000` thousandths of a 4 GiB claim (a whole number
// of sectors).
DiskShape nearlyAll(unsigned per1000, std::uint64_t cache = 0, CacheIndex index = CacheIndex::writeAge) {
  const std::uint64_t claimed = 4 * kGiB;
  return shape(claimed, claimed / 1000 * per1000 / 512 * 512, Beyond::wraps, cache, 0, index);
}

DiskShape failing(std::uint64_t claimed, Span unreadable, Span unwritable, std::uint64_t lostStripe = 0) {
  DiskShape s = shape(claimed, 0, Beyond::keeps, 4 * kMiB);
  s.unreadable = unreadable;
  s.unwritable = unwritable;
  s.lostStripeBytes = lostStripe;
  return s;
}

// Writes fail from `from` to the disk's end; it keeps nothing written
// there, and everything below.
DiskShape unwritableFrom(std::uint64_t claimed, std::uint64_t from) {
  DiskShape s = failing(claimed, Span{}, Span{from, claimed});
  s.real = from;
  return s;
}

DiskShape headKept(std::uint64_t claimed, std::uint64_t real, std::uint64_t head) {
  DiskShape s = shape(claimed, real, Beyond::wraps);
  s.wrapHead = head;
  return s;
}

INSTANTIATE_TEST_SUITE_P(
    Disks, ProbeTable,
    testing::Values(
        Case{"genuine", shape(2 * kGiB, 0, Beyond::keeps), ProbeVerdict::genuine, FakeKind::none},
        Case{"genuine_cached", shape(2 * kGiB, 0, Beyond::keeps, 16 * kMiB, 1 * kMiB), ProbeVerdict::genuine,
             FakeKind::none},
        Case{"zeros", shape(2 * kGiB, 700 * kMiB, Beyond::zeros), ProbeVerdict::counterfeit, FakeKind::drop},
        Case{"ones_cached", shape(4 * kGiB, 1500 * kMiB, Beyond::ones, 4 * kMiB), ProbeVerdict::counterfeit,
             FakeKind::drop},
        Case{"stale_two_caches", shape(2 * kGiB, 300 * kMiB, Beyond::stale, 16 * kMiB, 1 * kMiB),
             ProbeVerdict::counterfeit, FakeKind::drop},
        Case{"wrap_power_of_two", shape(4 * kGiB, 1 * kGiB, Beyond::wraps), ProbeVerdict::counterfeit,
             FakeKind::wrap},
        Case{"wrap_odd_cached", shape(4 * kGiB, 1000 * kMiB + 7 * 512, Beyond::wraps, 16 * kMiB),
             ProbeVerdict::counterfeit, FakeKind::wrap},
        Case{"wrap_small", shape(2 * kGiB, 40 * kMiB + 4096, Beyond::wraps, 0, 1 * kMiB), ProbeVerdict::counterfeit,
             FakeKind::wrap},
        Case{"read_only", shape(2 * kGiB, 900 * kMiB, Beyond::readOnly), ProbeVerdict::counterfeit,
             FakeKind::drop},
        // Wraps that keep almost all of the claim: the units past the real
        // size land in the head the data is moved through.
        Case{"wrap_900", nearlyAll(900), ProbeVerdict::counterfeit, FakeKind::wrap},
        Case{"wrap_950", nearlyAll(950), ProbeVerdict::counterfeit, FakeKind::wrap},
        Case{"wrap_975_cached", nearlyAll(975, 4 * kMiB), ProbeVerdict::counterfeit, FakeKind::wrap},
        Case{"wrap_990", nearlyAll(990), ProbeVerdict::counterfeit, FakeKind::wrap},
        Case{"wrap_990_kept_by_reads", nearlyAll(990, 4 * kMiB, CacheIndex::useAge), ProbeVerdict::counterfeit,
             FakeKind::wrap},
        Case{"wrap_995", nearlyAll(995), ProbeVerdict::counterfeit, FakeKind::wrap},
        Case{"wrap_4000_of_4096", shape(4 * kGiB, 4000 * kMiB, Beyond::wraps), ProbeVerdict::counterfeit,
             FakeKind::wrap},
        Case{"wrap_2000_of_2048_cached", shape(2 * kGiB, 2000 * kMiB, Beyond::wraps, 8 * kMiB, 1 * kMiB),
             ProbeVerdict::counterfeit, FakeKind::wrap},
        // Some controllers keep their own tables at the disk's start: the wrap
        // lands on [100, 1000) MiB, and all of [0, 1000) keeps distinct data.
        Case{"wrap_past_head", headKept(4 * kGiB, 1000 * kMiB, 100 * kMiB), ProbeVerdict::counterfeit,
             FakeKind::wrap},
        Case{"wrap_past_small_head", headKept(2 * kGiB, 1700 * kMiB + 4096, 3 * kMiB), ProbeVerdict::counterfeit,
             FakeKind::wrap},
        Case{"wrap_950_cached", nearlyAll(950, 16 * kMiB), ProbeVerdict::counterfeit, FakeKind::wrap},
        Case{"wrap_975_direct", nearlyAll(975, 16 * kMiB, CacheIndex::direct), ProbeVerdict::counterfeit,
             FakeKind::wrap},
        Case{"wrap_995_four_ways", nearlyAll(995, 16 * kMiB, CacheIndex::fourWays), ProbeVerdict::counterfeit,
             FakeKind::wrap},
        // Caches that keep sectors by address (200, 240, 256 and 64 MiB at
        // the probe's own sizes) and one that reads keep alive.
        Case{"zeros_direct_200", shape(8000 * kMiB, 1500 * kMiB, Beyond::zeros, 12 * kMiB + 512 * 1024, 0,
                                       CacheIndex::direct),
             ProbeVerdict::counterfeit, FakeKind::drop},
        Case{"stale_direct_240", shape(8000 * kMiB, 1500 * kMiB, Beyond::stale, 15 * kMiB, 0, CacheIndex::direct),
             ProbeVerdict::counterfeit, FakeKind::drop},
        Case{"zeros_direct_256", shape(8000 * kMiB, 1500 * kMiB, Beyond::zeros, 16 * kMiB, 0, CacheIndex::direct),
             ProbeVerdict::counterfeit, FakeKind::drop},
        Case{"ones_direct_64", shape(8000 * kMiB, 1500 * kMiB, Beyond::ones, 4 * kMiB, 0, CacheIndex::direct),
             ProbeVerdict::counterfeit, FakeKind::drop},
        // A disk that keeps less than the head the data is moved through:
        // the units past its real size there share their slots of a cache
        // of 256 MiB with no other address the moves write.
        Case{"zeros_small_real_direct_256", shape(512 * kMiB, 8 * kMiB, Beyond::zeros, 16 * kMiB, 0, CacheIndex::direct),
             ProbeVerdict::counterfeit, FakeKind::drop},
        // Small disks whose comb of tags is no longer than a 256 MiB cache:
        // each tag alone in its slot, which the moves in the head never
        // write; only the moves past the comb push the tags out.
        Case{"wrap_990_small_direct", shape(512 * kMiB, 512 * kMiB / 1000 * 990 / 512 * 512, Beyond::wraps, 16 * kMiB, 0,
                                            CacheIndex::direct),
             ProbeVerdict::counterfeit, FakeKind::wrap},
        Case{"wrap_990_small_four_ways", shape(256 * kMiB, 256 * kMiB / 1000 * 990 / 512 * 512, Beyond::wraps, 16 * kMiB,
                                               0, CacheIndex::fourWays),
             ProbeVerdict::counterfeit, FakeKind::wrap},
        Case{"zeros_four_ways_256", shape(4 * kGiB, 700 * kMiB, Beyond::zeros, 16 * kMiB, 1 * kMiB,
                                          CacheIndex::fourWays),
             ProbeVerdict::counterfeit, FakeKind::drop},
        Case{"zeros_kept_by_reads_64", shape(8000 * kMiB, 1500 * kMiB, Beyond::zeros, 4 * kMiB, 0, CacheIndex::useAge),
             ProbeVerdict::counterfeit, FakeKind::drop},
        Case{"stale_kept_by_reads_256", shape(8000 * kMiB, 1500 * kMiB, Beyond::stale, 16 * kMiB, 0,
                                              CacheIndex::useAge),
             ProbeVerdict::counterfeit, FakeKind::drop},
        // Reads keep a cache alive, and it is larger than the data the
        // probe may move (320 MiB at the probe's own sizes): units read
        // good below the real size and some wrong past it, but those that
        // read good past it may be held by the cache. Not to be decided.
        Case{"zeros_kept_by_reads_320", shape(8000 * kMiB, 1500 * kMiB, Beyond::zeros, 20 * kMiB, 0, CacheIndex::useAge),
             ProbeVerdict::error, FakeKind::none, probe::ProbeFailure::keptByReads},
        Case{"genuine_direct_256", shape(2 * kGiB, 0, Beyond::keeps, 16 * kMiB, 0, CacheIndex::direct),
             ProbeVerdict::genuine, FakeKind::none},
        Case{"genuine_kept_by_reads", shape(2 * kGiB, 0, Beyond::keeps, 16 * kMiB, 1 * kMiB, CacheIndex::useAge),
             ProbeVerdict::genuine, FakeKind::none},
        // Disks that keep what they claim and fail: named as failing, never
        // as genuine nor as counterfeit.
        Case{"unreadable_at_1500", failing(4 * kGiB, Span{1500 * kMiB, 1600 * kMiB}, Span{}), ProbeVerdict::failing,
             FakeKind::none},
        Case{"unwritable_at_100", failing(4 * kGiB, Span{}, Span{100 * kMiB, 164 * kMiB}), ProbeVerdict::failing,
             FakeKind::none},
        Case{"unwritable_at_1500", failing(4 * kGiB, Span{}, Span{1500 * kMiB, 1600 * kMiB}), ProbeVerdict::failing,
             FakeKind::none},
        // Writes fail from 100 MiB to the disk's end: it keeps nothing
        // past that place, as a drop that refuses writes; the answer says
        // from where they fail.
        Case{"unwritable_from_100_to_the_end", unwritableFrom(4 * kGiB, 100 * kMiB), ProbeVerdict::counterfeit, FakeKind::drop},
        Case{"write_protected", failing(4 * kGiB, Span{}, Span{0, 4 * kGiB}), ProbeVerdict::writeProtected,
             FakeKind::none},
        Case{"loses_every_other_gib", failing(4 * kGiB, Span{}, Span{}, 1 * kGiB), ProbeVerdict::failing,
             FakeKind::none},
        Case{"loses_every_other_100_mib", failing(2 * kGiB, Span{}, Span{}, 100 * kMiB), ProbeVerdict::failing,
             FakeKind::none}),
    [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// A disk that loses every write to every other GiB: the places named are
// the lost stripes, each span within one of them, and both are seen.
TEST(ProbeRun, StripesLostAreNamedByTheirPlaces) {
  for (std::uint64_t seed : {1u, 2u}) {
    MemoryDisk disk(failing(4 * kGiB, Span{}, Span{}, 1 * kGiB));
    MemoryJournal journal;
    const probe::ProbeResult result = probe::runProbe(disk, journal, smallOptions(seed));
    ASSERT_EQ(result.verdict, ProbeVerdict::failing) << seed;
    const auto& spans = result.trouble.lostSpans;
    ASSERT_GE(spans.size(), 2u) << seed;
    std::uint64_t stripesSeen = 0;
    for (const probe::Extent& span : spans) {
      const std::uint64_t stripe = span.start / kGiB;
      EXPECT_EQ(stripe % 2, 1u) << seed << ": span from " << span.start;
      EXPECT_LE(span.end(), (stripe + 1) * kGiB) << seed << ": span to " << span.end();
      stripesSeen |= 1u << stripe;
    }
    EXPECT_EQ(stripesSeen, (1u << 1) | (1u << 3)) << seed;
  }
}

// A disk that stops answering: the probe stops writing and keeps the
// journal; once the disk is back, the journal puts every byte back.
TEST(ProbeRun, DiskThatGoesAwayIsRestoredFromTheJournal) {
  for (std::uint64_t afterWrites : {5u, 700u, 2000u}) {
    DiskShape s = shape(2 * kGiB, 700 * kMiB, Beyond::wraps, 4 * kMiB);
    s.goneAfterWrites = afterWrites;
    MemoryDisk disk(s);
    MemoryJournal journal;
    const probe::ProbeResult result = probe::runProbe(disk, journal, smallOptions(7));
    SCOPED_TRACE(afterWrites);
    EXPECT_EQ(result.verdict, ProbeVerdict::error);
    EXPECT_TRUE(result.diskGone);
    EXPECT_GT(result.unrestored, 0u);

    disk.reconnect();
    probe::JournalContent content;
    ASSERT_TRUE(probe::parseJournal(journal.text, &content));
    const probe::RestoreTally tally = probe::restoreWrites(disk, content.header.key, probe::pendingWrites(content), nullptr);
    EXPECT_EQ(tally.failed, 0u);
    EXPECT_FALSE(tally.gone);
    EXPECT_TRUE(disk.pristine());
  }
}

// A journal left by a probe is taken by the disk it was written for,
// whatever that disk is called now, and by no other disk: one of the same
// size with another identity, or the same identity with other content,
// gets nothing written.
TEST(ProbeRun, LeftJournalIsRecoveredOnlyOnItsOwnDisk) {
  // No cache: what was written before the disk went is on its medium.
  DiskShape s = shape(2 * kGiB, 700 * kMiB, Beyond::wraps);
  s.goneAfterWrites = 700;
  MemoryDisk disk(s);
  MemoryJournal journal;
  probe::ProbeOptions options = smallOptions(13);
  options.identity = "Maker Stick serial 0042";
  const probe::ProbeResult result = probe::runProbe(disk, journal, options);
  ASSERT_GT(result.unrestored, 0u);
  disk.reconnect();
  probe::JournalContent content;
  ASSERT_TRUE(probe::parseJournal(journal.text, &content));

  // Another stick of the same make: its first sector holds its own data.
  MemoryDisk stranger(shape(2 * kGiB, 0, Beyond::keeps));
  std::vector<unsigned char> itsData(512, 0x5A);
  ASSERT_EQ(stranger.write(0, itsData.data(), itsData.size()), probe::DiskIo::ok);
  for (const char* identity : {"Maker Stick serial 0043", "Maker Stick serial 0042"}) {
    const probe::Recovery other = probe::recoverJournal(stranger, identity, content);
    EXPECT_EQ(other.outcome, probe::RecoveryOutcome::otherDisk) << identity;
    EXPECT_EQ(stranger.writtenBytes(), itsData.size()) << identity;
  }
  EXPECT_EQ(probe::recoverJournal(disk, "Maker Stick serial 0043", content).outcome,
            probe::RecoveryOutcome::otherDisk);
  EXPECT_FALSE(disk.pristine());

  const probe::Recovery own = probe::recoverJournal(disk, "Maker Stick serial 0042", content);
  EXPECT_EQ(own.outcome, probe::RecoveryOutcome::restored);
  EXPECT_GT(own.tally.restored, 0u);
  EXPECT_TRUE(disk.pristine());
}

// A stop request: everything put back, the verdict says stopped.
TEST(ProbeRun, StopRequestRestoresEverything) {
  for (int polls : {1, 40, 150}) {
    MemoryDisk disk(shape(2 * kGiB, 600 * kMiB, Beyond::zeros, 8 * kMiB));
    MemoryJournal journal;
    probe::ProbeOptions options = smallOptions(11);
    int seen = 0;
    options.stopRequested = [&] { return ++seen > polls; };
    const probe::ProbeResult result = probe::runProbe(disk, journal, options);
    SCOPED_TRACE(polls);
    EXPECT_EQ(result.verdict, ProbeVerdict::stopped);
    EXPECT_EQ(result.unrestored, 0u);
    EXPECT_TRUE(disk.pristine());
  }
}

// The journal cannot be written: nothing is written to the disk without
// its original bytes kept first. The header is the first append and the
// first round's records the second (a batch of places goes in one); a
// journal that fails later, between batches of moves, ends the run with
// every place written put back.
TEST(ProbeRun, NoWriteWithoutTheJournal) {
  for (std::size_t appends : {1u, 2u, 12u, 50u}) {
    MemoryDisk disk(shape(2 * kGiB, 0, Beyond::keeps));
    MemoryJournal journal;
    journal.failAfterAppends = appends;
    const probe::ProbeResult result = probe::runProbe(disk, journal, smallOptions(3));
    EXPECT_EQ(result.verdict, ProbeVerdict::error) << appends;
    EXPECT_EQ(result.failure, probe::ProbeFailure::journalFailed) << appends;
    if (appends <= 2) {
      EXPECT_EQ(disk.writtenBytes(), 0u) << appends;
    }
    EXPECT_EQ(result.unrestored, 0u) << appends;
    EXPECT_TRUE(disk.pristine()) << appends;
  }
}

// Every write the disk saw has its original bytes in the journal, synced
// before it: replaying the whole journal at any point of the run restores
// the disk, as after a power loss.
TEST(ProbeRun, JournalBeforeEveryWrite) {
  for (std::uint64_t afterWrites : {1u, 333u, 1500u, 4000u}) {
    DiskShape s = shape(2 * kGiB, 500 * kMiB, Beyond::wraps);
    s.goneAfterWrites = afterWrites;
    MemoryDisk disk(s);
    MemoryJournal journal;
    probe::runProbe(disk, journal, smallOptions(5));
    disk.reconnect();
    probe::JournalContent content;
    ASSERT_TRUE(probe::parseJournal(journal.text, &content));
    std::vector<const probe::JournalWrite*> all;
    for (const probe::JournalWrite& write : content.writes) all.push_back(&write);
    const probe::RestoreTally tally = probe::restoreWrites(disk, content.header.key, all, nullptr);
    EXPECT_FALSE(tally.gone) << afterWrites;
    EXPECT_TRUE(disk.pristine()) << afterWrites;
  }
}

// A disk that wraps every 1024 MiB of the 4096 it claims, at the probe's
// own sizes: with these keys every unit the rounds found elsewhere showed
// up a multiple of 2048 or 3072 MiB away, so the distances alone gave a
// wrap twice or three times too large. The real size is the smallest
// distance at which the disk repeats itself.
TEST(ProbeRun, WrapSeenOnlyAtMultiplesOfItsSizeIsGivenItsSize) {
  for (std::uint64_t seed : {308854u, 475153u, 2280685u, 3302236u, 4553438u}) {
    MemoryDisk disk(shape(4 * kGiB, 1 * kGiB, Beyond::wraps));
    MemoryJournal journal;
    probe::ProbeOptions options;
    options.seed = seed;
    const probe::ProbeResult result = probe::runProbe(disk, journal, options);
    EXPECT_EQ(result.verdict, ProbeVerdict::counterfeit) << seed;
    EXPECT_EQ(result.kind, FakeKind::wrap) << seed;
    EXPECT_EQ(result.realBytes, 1 * kGiB) << seed;
    EXPECT_TRUE(disk.pristine()) << seed;
  }
}

// At the probe's own sizes, a disk that wraps at nearly all it claims,
// behind a 64 MiB cache: the units past its real size land in the head the
// data is moved through, and the moves write the head's bytes over them
// before the cache lets them go, so they read back as a drop's. It is still
// a wrap, found where it lands.
TEST(ProbeRun, WrapNearTheClaimBehindACacheIsAWrap) {
  for (const DiskShape& disk_shape : {nearlyAll(995, 64 * kMiB), shape(2 * kGiB, 2 * kGiB / 100 * 99 / 512 * 512,
                                                                        Beyond::wraps, 64 * kMiB)}) {
    for (std::uint64_t seed : {2u, 3u, 4u}) {
      MemoryDisk disk(disk_shape);
      MemoryJournal journal;
      probe::ProbeOptions options;
      options.seed = seed;
      const probe::ProbeResult result = probe::runProbe(disk, journal, options);
      SCOPED_TRACE(testing::Message() << "claimed " << disk_shape.claimed << " seed " << seed);
      EXPECT_EQ(result.verdict, ProbeVerdict::counterfeit);
      EXPECT_EQ(result.kind, FakeKind::wrap);
      EXPECT_EQ(result.realBytes, disk_shape.real);
      EXPECT_FALSE(result.cacheKnown);
      EXPECT_TRUE(disk.pristine());
    }
  }
}

// A disk that notes which 4 KiB places below `below` were written.
class PlacesWritten : public probe::ProbeDisk {
 public:
  PlacesWritten(probe::ProbeDisk& disk, std::uint64_t below) : disk_(disk), written_(below / 4096) {}
  std::uint64_t bytes() const override { return disk_.bytes(); }
  std::uint32_t sectorBytes() const override { return disk_.sectorBytes(); }
  probe::DiskIo read(std::uint64_t offset, void* buffer, std::size_t length) override {
    return disk_.read(offset, buffer, length);
  }
  probe::DiskIo write(std::uint64_t offset, const void* buffer, std::size_t length) override {
    for (std::uint64_t place = offset / 4096; place * 4096 < offset + length && place < written_.size(); ++place) {
      written_[place] = true;
    }
    return disk_.write(offset, buffer, length);
  }
  std::size_t notWritten() const { return static_cast<std::size_t>(std::count(written_.begin(), written_.end(), false)); }

 private:
  probe::ProbeDisk& disk_;
  std::vector<bool> written_;
};

// A cache that keeps sectors by address in sets of four ways lets a unit go
// only once four newer writes have reached its set: of 256 MiB, a set every
// 64 MiB, and the data moved (264 MiB) writes each such address about four
// times. Every place below 256 MiB must be written then (the units' places
// by the units), or a set would keep its unit. The scattered moves took
// blocks of a new round of their walk before the last ones of the first.
TEST(ProbeRun, DataMovedWritesEveryPlaceBelowTheLargestCache) {
  for (std::uint64_t seed : {1u, 2u, 3u, 4u}) {
    MemoryDisk memory(shape(4 * kGiB, 0, Beyond::keeps));
    PlacesWritten disk(memory, 256 * kMiB);
    MemoryJournal journal;
    probe::ProbeOptions options;
    options.seed = seed;
    const probe::ProbeResult result = probe::runProbe(disk, journal, options);
    EXPECT_EQ(result.verdict, ProbeVerdict::genuine) << seed;
    EXPECT_EQ(disk.notWritten(), 0u) << seed;
  }
}

// At its real sizes the probe writes no more than 300 MiB in all, restores
// included, on disks that claim up to 1 TiB.
TEST(ProbeRun, WritesStayInTheBudget) {
  for (std::uint64_t claimed : {4 * kGiB, 64 * kGiB, 1024 * kGiB}) {
    MemoryDisk disk(shape(claimed, 0, Beyond::keeps));
    MemoryJournal journal;
    probe::ProbeOptions options;
    options.seed = 17;
    const probe::ProbeResult result = probe::runProbe(disk, journal, options);
    EXPECT_EQ(result.verdict, ProbeVerdict::genuine) << claimed;
    EXPECT_LE(disk.writtenBytes(), 300 * kMiB) << claimed;
    EXPECT_TRUE(disk.pristine());
  }
}

TEST(ProbeRun, UnitsSpreadToThePrecisionWanted) {
  const probe::ProbeLimits limits;
  for (std::uint64_t claimed : {64 * kMiB, 3 * kGiB + 512, 1000 * kGiB}) {
    const auto addresses = probe::spreadAddresses(claimed, 4096, limits, 9);
    ASSERT_GE(addresses.size(), 2u);
    EXPECT_LT(addresses.front(), kMiB);
    EXPECT_GE(addresses.back(), claimed - kMiB - 4096);
    EXPECT_LE(addresses.back() + 4096, claimed);
    for (std::size_t i = 1; i < addresses.size(); ++i) {
      EXPECT_GE(addresses[i], addresses[i - 1] + 4096);
      EXPECT_EQ(addresses[i] % 4096, 0u);
      // The last one sits in the last MiB, wherever the one before it fell.
      if (i + 1 < addresses.size()) {
        EXPECT_LE(addresses[i] - addresses[i - 1], std::max(addresses[i - 1] / 100, limits.smallestGap));
      }
    }
    if (claimed == 1000 * kGiB) {
      EXPECT_LT(addresses.size(), 1100u);
    }
  }
}

}  // namespace
