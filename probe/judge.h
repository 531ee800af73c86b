// The probe's judge: what a unit read back as, what a round's units show
// together, and the verdict drawn from them. Free of the disk: each rule
// works on what was read, so that it can be tried on cases written by hand.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <vector>

#include "probe/cell.h"
#include "probe/probe_run.h"

namespace probe {

constexpr std::uint32_t kRounds = 2;
// A third set of units, written after the two rounds and read only when
// they have not decided by the end: a cache that reads keep alive holds
// every unit of the rounds that was read while it held it, and only units
// read for the first time after more than the largest cache has moved
// tell what the medium keeps.
constexpr std::uint32_t kReserveRound = 3;

// What reading a unit back showed.
enum class UnitState { good, alias, drop, other };

struct Unit {
  std::uint64_t address = 0;
  std::uint32_t round = 0;    // 1, 2 or kReserveRound
  bool tag = false;           // one of the low comb, looked for by the scan only
  bool written = false;
  bool writeFailed = false;   // the disk refused the write
  UnitState state = UnitState::good;
  // A cache that reads keep alive holds a unit as long as less than its
  // size has moved since the unit was last read. A unit that read back
  // good, or was read by a scan, and reads back good again before
  // largestCache has moved since may only be held by such a cache: it
  // tells nothing about the medium (keptAlive).
  bool everRead = false;
  bool lastGood = false;       // the last read showed it good, or was a scan's
  std::uint64_t lastRead = 0;  // data moved at the last read
  bool keptAlive = false;
};

// One cell of a unit as read back. asBefore: the bytes are the ones the
// place held before the unit was written over them.
struct CellSeen {
  CellKind kind = CellKind::other;
  std::uint32_t round = 0;  // ours, alias: the round that wrote it
  bool asBefore = false;
};

// A unit of `round` is good when every cell is its own; it shows a wrap
// when any cell was written elsewhere; otherwise it reads like a drop
// (zeros, ones, another run's or another round's cells, the old bytes) or
// like something else, whichever most cells are.
UnitState classifyUnit(std::uint32_t round, const std::vector<CellSeen>& cells);

// One round as the latest reading shows it.
struct RoundView {
  bool written = false;
  bool allGood = true;
  bool settled = false;         // bad units, and all of them above the good ones
  std::uint64_t goodEnd = 0;    // settled: end of the last good unit below the first bad
  std::uint64_t firstBad = 0;
  std::size_t dropLike = 0;
  std::size_t otherLike = 0;
  std::size_t refused = 0;      // of the bad units, those the disk refused to write
  std::size_t bad = 0;
};

// The written spread units of `round` (sorted by address, as `units` is);
// leaveKeptOut: without those a cache that reads keep alive may hold.
RoundView viewRound(const std::vector<Unit>& units, std::uint32_t round, std::uint64_t unitBytes,
                    bool leaveKeptOut = false);

// The distances at which each round's cells were found from where they
// were written, by round (index 0 unused).
using AliasDistances = std::array<std::set<std::uint64_t>, kReserveRound + 1>;

bool wrapSeen(const AliasDistances& distances);

// A cell of this run read at `at` that was written elsewhere: its distance
// joins its round's.
void noteAlias(std::uint64_t at, const CellReading& cell, AliasDistances* aliases);

// Whether bytes read at `address` hold cells this run wrote (noting those
// written elsewhere). No unit lies where another unit or a moved piece
// goes: a cell of this run found there was written elsewhere and landed
// here, which shows a wrap. Such a place is not written: its bytes are
// ours, not the disk's, and a cache that lets writes reach the medium out
// of order could lay them over the original once that is put back.
bool holdsCellsOfThisRun(std::uint64_t key, std::uint64_t address, const unsigned char* bytes, std::uint64_t length,
                         AliasDistances* aliases);

// A wrap: both rounds found their own units at other addresses, and the
// distances agree on one size below the claim: one set's distances are all
// multiples of another's. The reserve's findings join theirs (a unit of
// the reserve that lands on a tag can take its place), but never stand for
// a round: a round that has seen only some multiples of the size would
// name the wrong one. The size the disk wraps at, if so.
std::optional<std::uint64_t> agreedWrapPeriod(const AliasDistances& distances, std::uint64_t diskBytes);

// What a verdict sets in the result.
struct Verdict {
  ProbeVerdict verdict = ProbeVerdict::error;
  FakeKind kind = FakeKind::none;
  std::uint64_t realBytes = 0;
  bool cacheKnown = false;
  std::uint64_t cacheBytes = 0;
  ProbeFailure failure = ProbeFailure::none;
  std::uint64_t goodBelow = 0;
};

// Drop or other: both rounds turned bad from one place on, and the places
// agree. cacheBytes: data moved since the first round was written; not
// known where the disk refused every write past that place (a refusal
// passes through no cache).
std::optional<Verdict> agreedDrop(const RoundView& one, const RoundView& two, bool wrapSeen,
                                  std::uint64_t cacheBytes);

// What the reserve says, read after the rounds turned bad without
// settling. `cold` is its view without the units reads kept alive.
enum class ReserveSays { allGood, counterfeit, keepsNot, unclear };
ReserveSays judgeReserve(const RoundView& cold, const std::vector<Unit>& units, std::uint64_t unitBytes);
// judgeReserve said counterfeit: the verdict.
Verdict reserveVerdict(const RoundView& cold);

// What is known at the last stage when neither a wrap nor a drop both
// rounds agree on has decided.
struct LastLook {
  RoundView one, two;
  bool wrapSeen = false;
  bool errors = false;  // reads or writes failed
  ReserveSays reserve = ReserveSays::unclear;
  std::optional<std::uint64_t> reserveFirstBad;  // the reserve's lowest unit read back wrong
};
Verdict lastVerdict(const LastLook& look, const std::vector<Unit>& units);

// Every unit that read back other than written, and the spans of
// neighbouring units (both rounds, by address) that all did, into `trouble`.
void noteLostUnits(const std::vector<Unit>& units, std::uint64_t unitBytes, DiskTrouble* trouble);

}  // namespace probe
