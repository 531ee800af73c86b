// Reading the test units back: after a stage, the first round's highest
// unit alone until it turns bad, then every unit of both rounds, each
// classified by its cells; the scan of windows for cells of this run that
// landed where they were not written; the reserve, read once at the end;
// and, once a wrap shows, the search for where it lands. What the reads
// found is kept in one record, for the judge.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <random>

#include "probe/disk_writer.h"
#include "probe/judge.h"
#include "probe/mover.h"
#include "probe/probe_disk.h"
#include "probe/probe_run.h"
#include "probe/unit_plan.h"

namespace probe {

// Fixed once the disk is known.
struct RunConstants {
  std::uint64_t key = 0;  // every cell of this run carries it
  std::uint64_t diskBytes = 0;
  std::uint64_t unitBytes = 0;  // a spread unit, and every unit's place
  // A comb unit is one sector: the scan needs a single cell of it, and a
  // comb has up to mostTags of them in each round, each written and put
  // back. Its place is still unitBytes wide, so that nothing else lands
  // on the rest.
  std::uint64_t tagBytes = 0;
};

// What the reads of the run found. The rounds' writer and the mover add
// what their own reads find.
struct Readings {
  std::uint64_t movedAtWrite[kReserveRound + 1] = {};  // data moved when each round was written
  bool everBad[kRounds + 1] = {};  // the round has read back wrong at some stage
  AliasDistances aliases;          // cells of this run found where they were not written
  std::optional<std::uint64_t> reserveFirstBad;  // the reserve was read and this unit read back wrong
  ProbeErrors reads;               // reads that failed
  std::size_t earlyScans = 0;      // scans before the last one so far
};

class UnitReader {
 public:
  // plan: the units, whose states the reads set; writer: the places
  // pending, whose original bytes tell a unit never written over.
  UnitReader(ProbeDisk& disk, const DiskWriter& writer, UnitPlan& plan, const ProbeOptions& options,
             std::mt19937_64& random, const RunConstants& run)
      : disk_(disk), writer_(writer), plan_(plan), options_(options), random_(random), run_(run) {}

  // The units after a stage, `moved` bytes moved in all.
  [[nodiscard]] Halt check(bool last, std::uint64_t moved);
  // The scan: the last one reads every window, the early ones a part each.
  [[nodiscard]] Halt scan(bool whole, std::uint64_t moved);
  // The windows where a wrap at a size in [low, high) shows: those that
  // start in [low, high + the windows' stride), and the one at the disk's
  // end.
  [[nodiscard]] Halt scanForWrapBetween(std::uint64_t low, std::uint64_t high, std::uint64_t moved);
  // The reserve, once, when the rounds have not decided by the end.
  [[nodiscard]] Halt readReserve(std::uint64_t moved);
  // Where a wrap of `period` bytes lands: the real size, or none while the
  // tags may still be held by a cache (asked again after more has moved).
  [[nodiscard]] Halt wrapRealSize(std::uint64_t period, bool last, std::uint64_t moved,
                                  std::optional<std::uint64_t>* realBytes);

  RoundView view(std::uint32_t round, bool leaveKeptOut = false) const {
    return viewRound(plan_.units, round, run_.unitBytes, leaveKeptOut);
  }
  const Readings& readings() const { return readings_; }
  Readings& readings() { return readings_; }

 private:
  [[nodiscard]] Halt readRound(std::uint32_t round, bool highestOnly, std::uint64_t moved);
  [[nodiscard]] Halt readWindows(const std::vector<std::size_t>& chosen, std::uint64_t moved);
  bool stopAsked() const { return options_.stopRequested && options_.stopRequested(); }

  ProbeDisk& disk_;
  const DiskWriter& writer_;
  UnitPlan& plan_;
  const ProbeOptions& options_;
  std::mt19937_64& random_;
  const RunConstants& run_;
  Readings readings_;
};

}  // namespace probe
