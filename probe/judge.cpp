#include "probe/judge.h"

#include <algorithm>
#include <iterator>
#include <numeric>

namespace probe {

UnitState classifyUnit(std::uint32_t round, const std::vector<CellSeen>& cells) {
  std::size_t good = 0, aliases = 0, dropLike = 0, otherLike = 0;
  for (const CellSeen& cell : cells) {
    switch (cell.kind) {
      case CellKind::ours:
        if (cell.round == round) {
          ++good;
        } else {
          ++dropLike;
        }
        break;
      case CellKind::alias:
        ++aliases;
        break;
      case CellKind::foreign:
      case CellKind::zeros:
      case CellKind::ones:
        ++dropLike;
        break;
      case CellKind::other:
        if (cell.asBefore) {
          ++dropLike;  // the bytes that were there before
        } else {
          ++otherLike;
        }
        break;
    }
  }
  if (!cells.empty() && good == cells.size()) return UnitState::good;
  if (aliases > 0) return UnitState::alias;
  return dropLike >= otherLike ? UnitState::drop : UnitState::other;
}

RoundView viewRound(const std::vector<Unit>& units, std::uint32_t round, std::uint64_t unitBytes, bool leaveKeptOut) {
  RoundView seen;
  std::vector<const Unit*> mine;
  for (const Unit& unit : units) {
    if (unit.round == round && !unit.tag && unit.written && !(leaveKeptOut && unit.keptAlive)) mine.push_back(&unit);
  }
  seen.written = !mine.empty();
  const auto firstBad = std::find_if(mine.begin(), mine.end(),
                                     [](const Unit* unit) { return unit->state != UnitState::good; });
  if (firstBad == mine.end()) return seen;
  seen.allGood = false;
  seen.firstBad = (*firstBad)->address;
  seen.goodEnd = firstBad == mine.begin() ? 0 : (*std::prev(firstBad))->address + unitBytes;
  seen.settled = true;
  for (auto it = firstBad; it != mine.end(); ++it) {
    const UnitState state = (*it)->state;
    if (state == UnitState::good) seen.settled = false;
    if (state != UnitState::good) ++seen.bad;
    if (state != UnitState::good && (*it)->writeFailed) ++seen.refused;
    if (state == UnitState::drop) ++seen.dropLike;
    if (state == UnitState::other) ++seen.otherLike;
  }
  return seen;
}

bool wrapSeen(const AliasDistances& distances) {
  return std::any_of(distances.begin(), distances.end(),
                     [](const std::set<std::uint64_t>& round) { return !round.empty(); });
}

void noteAlias(std::uint64_t at, const CellReading& cell, AliasDistances* aliases) {
  if (cell.round < 1 || cell.round > kReserveRound) return;
  const std::uint64_t distance = cell.address > at ? cell.address - at : at - cell.address;
  if (distance != 0) (*aliases)[cell.round].insert(distance);
}

bool holdsCellsOfThisRun(std::uint64_t key, std::uint64_t address, const unsigned char* bytes, std::uint64_t length,
                         AliasDistances* aliases) {
  bool found = false;
  for (std::uint64_t at = 0; at + kCellBytes <= length; at += kCellBytes) {
    const CellReading cell = readCell(key, address + at, bytes + at);
    if (cell.kind == CellKind::alias) noteAlias(address + at, cell, aliases);
    found = found || cell.kind == CellKind::alias || cell.kind == CellKind::ours;
  }
  return found;
}

std::optional<std::uint64_t> agreedWrapPeriod(const AliasDistances& distances, std::uint64_t diskBytes) {
  std::array<std::uint64_t, kReserveRound + 1> wraps = {};
  std::uint64_t size = 0;
  for (std::uint32_t round = 1; round <= kReserveRound; ++round) {
    wraps[round] = std::accumulate(distances[round].begin(), distances[round].end(), std::uint64_t{0},
                                   [](std::uint64_t g, std::uint64_t value) { return std::gcd(g, value); });
    size = std::gcd(size, wraps[round]);
  }
  if (wraps[1] == 0 || wraps[2] == 0) return std::nullopt;
  if (std::find(wraps.begin() + 1, wraps.end(), size) == wraps.end() || size >= diskBytes) return std::nullopt;
  return size;
}

std::optional<Verdict> agreedDrop(const RoundView& one, const RoundView& two, bool wrapSeen, std::uint64_t cacheBytes) {
  if (!one.settled || !two.settled) return std::nullopt;
  const std::uint64_t low = std::max(one.goodEnd, two.goodEnd);
  const std::uint64_t high = std::min(one.firstBad, two.firstBad);
  if (low > high) return std::nullopt;
  Verdict found;
  found.verdict = ProbeVerdict::counterfeit;
  found.kind = one.dropLike + two.dropLike >= one.otherLike + two.otherLike ? FakeKind::drop : FakeKind::other;
  if (wrapSeen) found.kind = FakeKind::wrap;
  found.realBytes = low;
  found.cacheKnown = one.refused + two.refused < one.bad + two.bad;
  found.cacheBytes = found.cacheKnown ? cacheBytes : 0;
  return found;
}

ReserveSays judgeReserve(const RoundView& cold, const std::vector<Unit>& units, std::uint64_t unitBytes) {
  // Where the reserve reads good up to one place and wrong past it, and
  // the rounds agree (no unit of theirs wrong below that place, and every
  // unit past it that reads good was kept alive by the rounds' own reads),
  // the disk keeps data up to that place only. Where the reserve reads
  // good past places it reads wrong, the disk loses data in places.
  if (!cold.settled) return cold.allGood ? ReserveSays::allGood : ReserveSays::keepsNot;
  for (const Unit& unit : units) {
    if (unit.tag || !unit.written || unit.round == kReserveRound) continue;
    const bool good = unit.state == UnitState::good;
    if (!good && unit.address < cold.goodEnd) return ReserveSays::unclear;
    if (good && !unit.keptAlive && unit.address + unitBytes > cold.firstBad) return ReserveSays::unclear;
  }
  return ReserveSays::counterfeit;
}

Verdict reserveVerdict(const RoundView& cold) {
  Verdict found;
  found.verdict = ProbeVerdict::counterfeit;
  found.kind = cold.dropLike >= cold.otherLike ? FakeKind::drop : FakeKind::other;
  found.realBytes = cold.goodEnd;
  found.cacheKnown = false;  // reads kept the units alive: its size is not known
  return found;
}

Verdict lastVerdict(const LastLook& look, const std::vector<Unit>& units) {
  Verdict found;
  if (look.one.allGood && look.two.allGood && look.reserve == ReserveSays::allGood) {
    found.verdict = ProbeVerdict::genuine;
    return found;
  }
  // Units read back good below a place and some wrong past it, where
  // units past it that read back good may be held by a cache that reads
  // kept alive: a counterfeit's pattern or a failing disk's, and which one
  // cannot be told without more data moved than the probe may write.
  if (!look.wrapSeen && !look.errors) {
    std::optional<std::uint64_t> lowestBad = look.reserveFirstBad;
    for (const RoundView& round : {look.one, look.two}) {
      if (!round.allGood) lowestBad = std::min(lowestBad.value_or(round.firstBad), round.firstBad);
    }
    const bool keptPast = lowestBad && std::any_of(units.begin(), units.end(), [&lowestBad](const Unit& unit) {
      return unit.keptAlive && unit.address >= *lowestBad;
    });
    if (keptPast && look.reserve != ReserveSays::keepsNot) {
      found.verdict = ProbeVerdict::error;
      found.failure = ProbeFailure::keptByReads;
      found.goodBelow = *lowestBad;
      return found;
    }
  }
  // No counterfeit's pattern, but reads or writes failed, or units read
  // back other than written where others above them keep theirs: a disk
  // that does not keep data, whatever its size.
  if (!look.wrapSeen && (look.errors || !look.one.allGood || !look.two.allGood || look.reserveFirstBad)) {
    found.verdict = ProbeVerdict::failing;
    return found;
  }
  found.verdict = ProbeVerdict::error;
  found.failure = ProbeFailure::roundsDisagree;
  return found;
}

void noteLostUnits(const std::vector<Unit>& units, std::uint64_t unitBytes, DiskTrouble* trouble) {
  // A disk that loses writes in stripes shows each stripe.
  bool inSpan = false;
  for (const Unit& unit : units) {
    if (unit.tag || !unit.written || unit.writeFailed || unit.keptAlive) continue;
    if (unit.state == UnitState::good) {
      inSpan = false;
      continue;
    }
    if (trouble->lost.failed++ == 0) trouble->lost.first = unit.address;
    trouble->lostLast = unit.address;
    if (inSpan) {
      trouble->lostSpans.back() = extentBetween(trouble->lostSpans.back().start, unit.address + unitBytes);
    } else if (trouble->lostSpans.size() < kMostLostSpans) {
      trouble->lostSpans.push_back(Extent{unit.address, unitBytes});
      inSpan = true;
    } else {
      trouble->lostSpansCut = true;
    }
  }
}

}  // namespace probe
