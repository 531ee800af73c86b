#include "probe/unit_plan.h"

#include <algorithm>
#include <set>

namespace probe {

UnitPlan planUnits(std::uint64_t diskBytes, std::uint64_t unitBytes, std::uint64_t tagBytes, const ProbeLimits& limits,
                   std::mt19937_64& random) {
  UnitPlan plan;
  std::vector<Unit> planned;
  const std::uint64_t spacing = std::max(alignDown(limits.tagSpacing, unitBytes), 2 * unitBytes);
  std::uint64_t tags = (diskBytes + limits.scanBytes - 1) / std::max<std::uint64_t>(limits.scanBytes, 1);
  tags = std::clamp<std::uint64_t>(tags, 1, limits.mostTags);
  tags = std::min<std::uint64_t>(tags, diskBytes / spacing);
  std::vector<std::uint64_t> shifts;
  for (std::uint32_t round = 1; round <= kRounds; ++round) {
    for (std::uint64_t address : spreadAddresses(diskBytes, unitBytes, limits, random())) {
      planned.push_back(Unit{address, round, false});
    }
    const std::uint64_t shift = drawBelow(random, spacing / unitBytes - 1) * unitBytes;
    shifts.push_back(shift);
    for (std::uint64_t i = 0; i < tags; ++i) {
      const std::uint64_t address = i * spacing + shift;
      if (address + unitBytes <= diskBytes) planned.push_back(Unit{address, round, true});
    }
  }
  for (std::uint64_t address : spreadAddresses(diskBytes, unitBytes, limits, random())) {
    planned.push_back(Unit{address, kReserveRound, false});
  }
  // Units' places are never moved. A cache that keeps sectors by address
  // (direct-mapped, or in sets) has a slot for each address modulo its
  // size: a unit past the real size whose slot is only ever written at
  // another unit's place in the head the data is moved through would
  // never be pushed out. The comb lies at one offset in its `spacing` per
  // round; the spread units in the head take one more, and the spread
  // units above it keep off all three: for every cache whose size is a
  // multiple of `spacing` their slots are then written by the moves.
  std::uint64_t headOffset = 0;
  while (std::find(shifts.begin(), shifts.end(), headOffset) != shifts.end()) headOffset += unitBytes;
  shifts.push_back(headOffset);
  for (Unit& unit : planned) {
    if (unit.tag) continue;
    if (unit.address < limits.moveSpan) {
      const std::uint64_t inHead = alignDown(unit.address, spacing) + headOffset;
      if (inHead + unitBytes <= diskBytes) unit.address = inHead;
      continue;
    }
    for (int moves = 0; moves < 4; ++moves) {
      if (std::find(shifts.begin(), shifts.end(), unit.address % spacing) == shifts.end()) break;
      unit.address = unit.address + 2 * unitBytes <= diskBytes ? unit.address + unitBytes : unit.address - unitBytes;
    }
  }
  // Spread units come first: where two overlap, the tag gives way; the
  // reserve gives way to both, so that the scan meets as many tags as
  // without it.
  const auto precedence = [](const Unit& unit) { return unit.round == kReserveRound ? 2 : unit.tag ? 1 : 0; };
  std::stable_sort(planned.begin(), planned.end(),
                   [&precedence](const Unit& a, const Unit& b) { return precedence(a) < precedence(b); });
  std::set<std::uint64_t> taken;
  for (const Unit& unit : planned) {
    const auto next = taken.lower_bound(unit.address);
    if (next != taken.end() && *next < unit.address + unitBytes) continue;
    if (next != taken.begin() && *std::prev(next) + unitBytes > unit.address) continue;
    taken.insert(unit.address);
    plan.units.push_back(unit);
  }
  std::sort(plan.units.begin(), plan.units.end(), [](const Unit& a, const Unit& b) { return a.address < b.address; });
  for (const Unit& unit : plan.units) plan.unitStarts.push_back(unit.address);

  // Scan windows: the comb's tags lie `spacing` apart over tags*spacing
  // bytes; a window of `spacing` bytes every tags*spacing bytes then meets
  // the alias of one of them for every size the disk may wrap at.
  const std::uint64_t stride = tags * spacing;
  plan.windowStride = stride;
  for (std::uint64_t offset = 0; offset < diskBytes; offset += stride) {
    const std::uint64_t length = std::min(spacing + unitBytes, diskBytes - offset);
    plan.windows.push_back(Extent{offset, length});
  }
  // And one at the disk's end, read by every scan: a disk that wraps at a
  // size less than `stride` below the claim has no window past its real
  // size otherwise, and the units past it land in the head the data is
  // moved through, where they read back as written. It holds three tags
  // of each round: of the tags that share a slot of a cache kept by
  // address (eight for 256 MiB on a large disk) the one written last is
  // never pushed out by the moves, which go round the tags' places, so a
  // single tag would be missing from the medium one time in eight.
  const std::uint64_t topLength = std::min(3 * spacing + unitBytes, diskBytes);
  const std::uint64_t top = alignDown(diskBytes - topLength, unitBytes);
  if (plan.windows.back().end() <= top) {
    plan.windows.push_back(extentBetween(top, diskBytes));
    plan.topWindow = true;
  }
  // The moves also write one sector at each offset a tag or a spread unit
  // of the head lies at (modulo `spacing`) in each of largestCache /
  // spacing neighbouring spacings past the comb and the head (see Mover).
  const std::uint64_t slotBase = alignDown(std::max(tags * spacing, limits.moveSpan) + spacing - 1, spacing);
  plan.slots = SlotOffsets{spacing, slotBase, shifts, tagBytes};
  return plan;
}

std::vector<std::uint64_t> spreadAddresses(std::uint64_t diskBytes, std::uint64_t unitBytes,
                                           const ProbeLimits& limits, std::uint64_t seed) {
  std::mt19937_64 random(seed);
  std::vector<std::uint64_t> addresses;
  const std::uint64_t edge = std::min<std::uint64_t>(kMiB, diskBytes / 4);
  const std::uint64_t edgePlaces = std::max<std::uint64_t>(edge / unitBytes, 1);
  std::uint64_t at = drawBelow(random, edgePlaces) * unitBytes;
  const std::uint64_t lastStart = alignDown(diskBytes - unitBytes, unitBytes) - drawBelow(random, edgePlaces) * unitBytes;
  while (at + unitBytes <= lastStart) {
    addresses.push_back(at);
    // The next one between 70% and the whole of max(1%, smallest gap)
    // further: the real size is then known to that precision.
    const std::uint64_t gap = std::max(at / 100, limits.smallestGap);
    std::uint64_t step = gap - drawBelow(random, gap * 3 / 10);
    step = std::max(alignDown(step, unitBytes), unitBytes);
    at += step;
  }
  addresses.push_back(lastStart);
  return addresses;
}

}  // namespace probe
