// Data moved through the disk to push the test units out of any cache:
// sequential chunks through the head of the disk and single units
// scattered above them, taken in turns, every place's own bytes written
// back over it through the disk writer. The units' places are never moved.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <random>
#include <vector>

#include "probe/disk_writer.h"
#include "probe/extent.h"
#include "probe/judge.h"
#include "probe/probe_run.h"
#include "probe/unit_plan.h"

namespace probe {

// Why a step of the probe ended before its work was done.
enum class Halt { none, stopped, diskGone, journalFailed };

// What the mover reports to the probe as it goes.
struct MoveWatch {
  std::uint64_t key = 0;                 // the run's, to know its cells
  AliasDistances* aliases = nullptr;     // cells of this run found where they were not written
  ProbeErrors* reads = nullptr;          // reads that failed
  std::function<bool()> betweenBatches;  // after every batch: true to stop
};

class Mover {
 public:
  // unitStarts: the units' places (sorted), each unitBytes long; they stay
  // out of every move.
  Mover(ProbeDisk& disk, DiskWriter& writer, const ProbeLimits& limits, std::mt19937_64& random,
        const std::vector<std::uint64_t>& unitStarts, std::uint64_t unitBytes, std::uint64_t diskBytes,
        const SlotOffsets& slots);

  // Moves data until `target` bytes have moved in all.
  [[nodiscard]] Halt moveThrough(std::uint64_t target, const MoveWatch& watch);
  std::uint64_t moved() const { return moved_; }

 private:
  std::optional<Extent> nextChunk();
  std::optional<std::uint64_t> nextScattered();
  [[nodiscard]] Halt moveBatch(const std::vector<Extent>& pieces, const MoveWatch& watch);
  bool overlapsUnit(const Extent& place) const;
  std::uint64_t spanHolding(std::uint64_t from, std::uint64_t bytes) const;

  ProbeDisk& disk_;
  DiskWriter& writer_;
  const ProbeLimits& limits_;
  std::mt19937_64& random_;
  const std::vector<std::uint64_t>& unitStarts_;
  const std::uint64_t unitBytes_;
  // Sequential chunks move through [0, scatterBegin_), scattered units
  // through [scatterBegin_, moveEnd_): a cache keyed by address takes a
  // rewrite of a block it holds in place, so the two must not meet, or
  // less new data passes through the cache than was moved.
  std::uint64_t scatterBegin_ = 0;
  std::uint64_t moveEnd_ = 0;
  std::uint64_t cursor_ = 0;  // the next sequential chunk
  std::uint64_t scatterStride_ = 0;
  std::uint64_t scatterAt_ = 0;              // the block last taken
  std::uint64_t scatterBlocksTaken_ = 0;     // by the walk, in all
  std::vector<std::uint64_t> scatterQueue_;  // places of the open blocks, next one last
  // Single sectors past the comb and the head, at the offsets (modulo
  // the comb's spacing) of the tags and of the spread units in the head,
  // moved before any scattered unit; next one last.
  std::vector<std::uint64_t> slotMoves_;
  std::uint64_t slotBytes_ = 0;
  bool checkEveryMove_ = false;
  std::size_t movesSinceCheck_ = 0;
  std::uint64_t moved_ = 0;
};

}  // namespace probe
