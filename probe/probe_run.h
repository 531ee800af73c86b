// The quick counterfeit probe: test units spread over the disk's claimed
// capacity, data moved through the disk in growing stages to push the units
// out of any cache, the units read back after every stage, a read-only scan
// that finds units at addresses they were not written to, and every byte
// overwritten put back from the journal at the end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "probe/extent.h"
#include "probe/probe_disk.h"
#include "probe/restore.h"

namespace probe {

constexpr std::uint64_t kMiB = 1u << 20;

// The sizes the probe works with. The defaults assume drive caches of up to
// 256 MiB; tests scale them down.
struct ProbeLimits {
  std::uint64_t unitBytes = 4096;
  std::uint64_t largestCache = 256 * kMiB;
  // Data moved, in all, when the units are read back: the stages. Both
  // rounds, written before the first, have seen more than the largest
  // cache pass by the last.
  std::vector<std::uint64_t> stages = {8 * kMiB,   16 * kMiB,  32 * kMiB,  48 * kMiB,  64 * kMiB,
                                       80 * kMiB,  96 * kMiB,  128 * kMiB, 160 * kMiB, 192 * kMiB,
                                       224 * kMiB, 248 * kMiB, 264 * kMiB};
  // The stages (indexes) after which the disk is scanned for units at
  // other addresses. The last stage always is.
  std::vector<std::size_t> scanAfter = {2, 6};
  // A scan before the last reads one window in this many, the next one the
  // next windows; the last scan reads them all.
  std::size_t earlyScanParts = 2;
  std::uint64_t smallestGap = 16 * kMiB;  // units no further apart than max(1%, this)
  std::uint64_t tagSpacing = 1 * kMiB;    // the low comb of units the scan looks for
  std::uint64_t scanBytes = 32 * kMiB;    // read by one scan, about
  std::size_t mostTags = 2048;
  // Above all the head the data is moved through (the stages' total and
  // the units' places in it); spread units below it take their own offset.
  std::uint64_t moveSpan = 320 * kMiB;
  std::uint64_t chunkBytes = 1 * kMiB;  // sequential moves
  std::uint64_t scatteredShare = 8;     // one byte in this many moved in scattered units
  std::uint64_t scatterBlockBytes = 64 * 1024;  // scattered units are taken a block at a time
  std::uint64_t openScatterBlocks = 16;         // ... from this many blocks, in a random order
  std::uint64_t batchBytes = 4 * kMiB;  // moved per journal sync
};

// The most a probe's journal holds: the original bytes of every place the
// probe writes, which the limits above keep under 300 MiB, with the records
// around them. The journal's folder needs this much room per disk probed.
constexpr std::uint64_t kJournalBytesAtMost = 300 * kMiB;

struct ProbeProgress {
  std::size_t stage = 0;  // 0 while the first units are written
  std::size_t stages = 0;
  std::size_t units = 0;  // written so far
  std::uint64_t movedBytes = 0;
  double seconds = 0;
};

struct ProbeOptions {
  ProbeLimits limits;
  std::uint64_t seed = 1;  // the run's key and every random choice come from it
  std::string name;        // for the journal's header
  std::string identity;
  std::function<bool()> stopRequested;                  // polled between steps
  std::function<void(const ProbeProgress&)> progress;  // after every step
};

// failing: the disk shows no counterfeit's pattern, but reads or writes
// failed or units read back other than written (DiskTrouble says where);
// writeProtected: it refused every write.
enum class ProbeVerdict { genuine, counterfeit, failing, writeProtected, stopped, error };

// Requests of one kind that failed, and where the lowest one was.
struct ProbeErrors {
  std::size_t failed = 0;
  std::uint64_t first = 0;  // failed > 0: the lowest address among them
  std::size_t succeeded = 0;
};

// What went wrong on the disk apart from any counterfeit's pattern.
struct DiskTrouble {
  ProbeErrors reads;
  ProbeErrors writes;
  ProbeErrors lost;            // failing: units that read back other than written
  std::uint64_t lostLast = 0;  // lost.failed > 0: the highest of them
  // failing: where those units lie, as spans of neighbouring units that
  // all read back wrong, lowest first, at most kMostLostSpans.
  std::vector<Extent> lostSpans;
  bool lostSpansCut = false;  // there were more
};
constexpr std::size_t kMostLostSpans = 16;
enum class FakeKind { none, wrap, drop, other };

// Why a probe ended without an answer.
enum class ProbeFailure {
  none,
  unsupportedDisk,    // too small, or a sector size the units do not fit
  noRoom,             // no room for the test units
  diskGone,           // the disk stopped answering
  journalFailed,      // the journal could not be written
  firstMiBUnreadable, // the first MiB, which identifies the disk, cannot be read
  roundsDisagree,     // the two rounds of units told different stories
  // Units read back good below ProbeResult::goodBelow and some past it
  // wrong, but units past it that read back good were read before: a cache
  // that reads keep alive may still hold them, so the real size is unknown.
  keptByReads,
};

struct ProbeResult {
  ProbeVerdict verdict = ProbeVerdict::error;
  FakeKind kind = FakeKind::none;
  std::uint64_t claimedBytes = 0;
  std::uint64_t realBytes = 0;   // counterfeit: where the good space ends
  bool cacheKnown = false;
  std::uint64_t cacheBytes = 0;  // cacheKnown: data moved until all units past the real size read back wrong
  double seconds = 0;
  std::uint64_t writtenBytes = 0;  // to the disk, restores included
  std::uint64_t movedBytes = 0;
  std::size_t units = 0;
  std::size_t unrestored = 0;  // writes whose original bytes are not back
  PlacesNotKept notKept;       // places that keep nothing written: not counted as unrestored
  DiskTrouble trouble;
  bool diskGone = false;
  ProbeFailure failure = ProbeFailure::none;  // error: why
  std::uint64_t goodBelow = 0;  // failure keptByReads: every unit below read back good
};

// Probes the disk. The journal sink is new and empty; the result says
// whether everything written was put back (unrestored == 0).
ProbeResult runProbe(ProbeDisk& disk, JournalSink& journal, const ProbeOptions& options);

// The words the report gives a verdict and a kind ("" for none).
const char* verdictWord(ProbeVerdict verdict);
const char* kindWord(FakeKind kind);

// The unit addresses of one round, exposed for tests: geometric spacing of
// at most max(1% of the address, smallestGap), from the first MiB to the last.
std::vector<std::uint64_t> spreadAddresses(std::uint64_t diskBytes, std::uint64_t unitBytes,
                                           const ProbeLimits& limits, std::uint64_t seed);

}  // namespace probe
