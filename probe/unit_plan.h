// Where the probe's test units lie: two rounds of units spread over the
// claimed capacity, a comb of single-sector tags per round at the start of
// every spacing, a reserve, and the windows the scan reads to find tags
// that landed elsewhere.
#pragma once

#include <cstdint>
#include <random>
#include <vector>

#include "probe/extent.h"
#include "probe/judge.h"
#include "probe/probe_run.h"

namespace probe {

inline std::uint64_t drawBelow(std::mt19937_64& random, std::uint64_t bound) {
  return bound == 0 ? 0 : random() % bound;
}

// Where the comb's tags and the spread units in the head lie modulo the
// comb's spacing, and where the spacings past them begin.
struct SlotOffsets {
  std::uint64_t spacing = 0;
  std::uint64_t base = 0;
  std::vector<std::uint64_t> offsets;
  std::uint64_t sectorBytes = 0;  // moved at each
};

struct UnitPlan {
  std::vector<Unit> units;                // sorted by address
  std::vector<std::uint64_t> unitStarts;  // their addresses, for lookups
  std::vector<Extent> windows;            // read by the scan
  std::uint64_t windowStride = 0;         // between the windows' starts, the last one apart
  bool topWindow = false;                 // the last window is the one at the disk's end
  SlotOffsets slots;                      // for the mover
};

// unitBytes: a spread unit's size and every place's; tagBytes: a tag's,
// one sector. Every random choice comes from `random`.
UnitPlan planUnits(std::uint64_t diskBytes, std::uint64_t unitBytes, std::uint64_t tagBytes, const ProbeLimits& limits,
                   std::mt19937_64& random);

}  // namespace probe
