// The judge's rules on units, rounds and verdicts written by hand: each
// table holds the readings a disk may give and what the probe must make of
// them.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "probe/judge.h"

namespace {

using probe::CellKind;
using probe::CellSeen;
using probe::FakeKind;
using probe::ProbeFailure;
using probe::ProbeVerdict;
using probe::ReserveSays;
using probe::RoundView;
using probe::Unit;
using probe::UnitState;

constexpr std::uint64_t kUnit = 4096;
constexpr std::uint64_t kStep = 1u << 20;  // units of a pattern lie a MiB apart
constexpr std::uint64_t kGiB = 1u << 30;

// Cells from a pattern, one letter a cell: o this round's, 2 another
// round's, a an alias, z zeros, f 0xFF, x another run's, b the old bytes,
// r anything else.
std::vector<CellSeen> cells(const std::string& pattern) {
  std::vector<CellSeen> out;
  for (char c : pattern) {
    switch (c) {
      case 'o': out.push_back(CellSeen{CellKind::ours, 1, false}); break;
      case '2': out.push_back(CellSeen{CellKind::ours, 2, false}); break;
      case 'a': out.push_back(CellSeen{CellKind::alias, 1, false}); break;
      case 'z': out.push_back(CellSeen{CellKind::zeros, 0, false}); break;
      case 'f': out.push_back(CellSeen{CellKind::ones, 0, false}); break;
      case 'x': out.push_back(CellSeen{CellKind::foreign, 0, false}); break;
      case 'b': out.push_back(CellSeen{CellKind::other, 0, true}); break;
      default: out.push_back(CellSeen{CellKind::other, 0, false}); break;
    }
  }
  return out;
}

struct UnitCase {
  const char* cells;
  UnitState state;
};

TEST(Judge, ClassifiesAUnitByItsCells) {
  const UnitCase cases[] = {
      {"oooooooo", UnitState::good},
      {"ooooooo2", UnitState::drop},   // one cell of the other round: not this unit
      {"zzzzzzzz", UnitState::drop},
      {"ffffffff", UnitState::drop},
      {"xxxxxxxx", UnitState::drop},   // a cell of an earlier run
      {"bbbbbbbb", UnitState::drop},   // the place kept its old bytes
      {"ooooooor", UnitState::other},  // one cell of noise, the rest good
      {"rrrrrrrr", UnitState::other},
      {"zzzzrrrr", UnitState::drop},   // as many like a drop as not
      {"zzzrrrrr", UnitState::other},
      {"oooooooa", UnitState::alias},  // one cell written elsewhere shows the wrap
      {"arrrrrrr", UnitState::alias},
  };
  for (const UnitCase& c : cases) EXPECT_EQ(probe::classifyUnit(1, cells(c.cells)), c.state) << c.cells;
  EXPECT_EQ(probe::classifyUnit(2, cells("22222222")), UnitState::good);
  EXPECT_EQ(probe::classifyUnit(2, cells("oooooooo")), UnitState::drop);
}

// Units of one round from a pattern, one letter a unit kMiB apart: G good,
// K good but held alive by reads, D drop, O other, A alias, - not written.
std::vector<Unit> units(const std::string& pattern, std::uint32_t round = 1, std::uint64_t offset = 0) {
  std::vector<Unit> out;
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    Unit unit;
    unit.address = i * kStep + offset;
    unit.round = round;
    unit.written = pattern[i] != '-';
    unit.keptAlive = pattern[i] == 'K';
    switch (pattern[i]) {
      case 'D': unit.state = UnitState::drop; break;
      case 'O': unit.state = UnitState::other; break;
      case 'A': unit.state = UnitState::alias; break;
      default: unit.state = UnitState::good; break;
    }
    out.push_back(unit);
  }
  return out;
}

struct ViewCase {
  const char* units;
  bool leaveKeptOut;
  bool allGood, settled;
  std::uint64_t goodEnd, firstBad;  // in units, settled or not all good
  std::size_t dropLike, otherLike;
};

TEST(Judge, ViewsARoundFromItsUnits) {
  const ViewCase cases[] = {
      {"GGGG", false, true, false, 0, 0, 0, 0},
      {"GGDD", false, false, true, 2, 2, 2, 0},
      {"GGDO", false, false, true, 2, 2, 1, 1},
      {"DDDD", false, false, true, 0, 0, 4, 0},
      {"GDGD", false, false, false, 1, 1, 2, 0},   // good above bad: not settled
      {"GDKD", false, false, false, 1, 1, 2, 0},
      {"GDKD", true, false, true, 1, 1, 2, 0},     // without the unit reads kept alive
      {"G-GD", false, false, true, 3, 3, 1, 0},    // a unit never written tells nothing
      {"GGAD", false, false, true, 2, 2, 1, 0},
  };
  for (const ViewCase& c : cases) {
    const RoundView seen = probe::viewRound(units(c.units), 1, kUnit, c.leaveKeptOut);
    SCOPED_TRACE(c.units);
    EXPECT_TRUE(seen.written);
    EXPECT_EQ(seen.allGood, c.allGood);
    EXPECT_EQ(seen.settled, c.settled);
    if (!c.allGood) {
      EXPECT_EQ(seen.goodEnd, c.goodEnd == 0 ? 0 : (c.goodEnd - 1) * kStep + kUnit);
      EXPECT_EQ(seen.firstBad, c.firstBad * kStep);
    }
    EXPECT_EQ(seen.dropLike, c.dropLike);
    EXPECT_EQ(seen.otherLike, c.otherLike);
  }
  // Another round's units, and the comb's, are not this round's.
  std::vector<Unit> mixed = units("GGDD", 2);
  mixed[0].round = 1;
  mixed[0].state = UnitState::drop;
  mixed[1].tag = true;
  mixed[1].state = UnitState::drop;
  const RoundView two = probe::viewRound(mixed, 2, kUnit);
  EXPECT_FALSE(two.allGood);
  EXPECT_EQ(two.goodEnd, 0u);
  EXPECT_EQ(two.firstBad, 2 * kStep);
  EXPECT_FALSE(probe::viewRound(units("----"), 1, kUnit).written);
}

struct WrapCase {
  const char* name;
  std::vector<std::uint64_t> one, two, reserve;
  std::uint64_t period;  // 0: none
};

TEST(Judge, AWrapNeedsBothRoundsToAgreeOnItsSize) {
  const std::uint64_t g = kGiB;
  const WrapCase cases[] = {
      {"both rounds, one size", {g}, {g}, {}, g},
      {"multiples of one size", {g, 2 * g}, {3 * g}, {}, g},
      {"one round alone", {g}, {}, {}, 0},
      {"one round and the reserve", {g}, {}, {g}, 0},
      {"sizes that share no set", {2 * g}, {3 * g}, {}, 0},
      {"the reserve joins the rounds", {2 * g}, {2 * g}, {g}, g},
      {"not below the claim", {4 * g}, {4 * g}, {}, 0},
  };
  for (const WrapCase& c : cases) {
    probe::AliasDistances distances;
    distances[1].insert(c.one.begin(), c.one.end());
    distances[2].insert(c.two.begin(), c.two.end());
    distances[probe::kReserveRound].insert(c.reserve.begin(), c.reserve.end());
    const std::optional<std::uint64_t> period = probe::agreedWrapPeriod(distances, 4 * g);
    EXPECT_EQ(period.value_or(0), c.period) << c.name;
    EXPECT_TRUE(probe::wrapSeen(distances)) << c.name;
  }
  EXPECT_FALSE(probe::wrapSeen(probe::AliasDistances{}));
}

TEST(Judge, ADropIsWhereBothRoundsTurnBadAtPlacesThatAgree) {
  const RoundView one = probe::viewRound(units("GGGDDD"), 1, kUnit);
  const RoundView two = probe::viewRound(units("GGGDDD", 2, kUnit), 2, kUnit);  // a unit above each of round 1
  const std::optional<probe::Verdict> drop = probe::agreedDrop(one, two, false, 7 * kStep);
  ASSERT_TRUE(drop);
  EXPECT_EQ(drop->verdict, ProbeVerdict::counterfeit);
  EXPECT_EQ(drop->kind, FakeKind::drop);
  EXPECT_EQ(drop->realBytes, 2 * kStep + 2 * kUnit);  // the higher of the good ends
  EXPECT_TRUE(drop->cacheKnown);
  EXPECT_EQ(drop->cacheBytes, 7 * kStep);
  // Other when most bad units read like neither a drop nor a wrap; a wrap
  // where units were seen elsewhere.
  const RoundView noisy = probe::viewRound(units("GGOOOO"), 1, kUnit);
  EXPECT_EQ(probe::agreedDrop(noisy, noisy, false, 0)->kind, FakeKind::other);
  EXPECT_EQ(probe::agreedDrop(one, two, true, 0)->kind, FakeKind::wrap);
  // Places that do not agree: one round bad where the other is good.
  const RoundView late = probe::viewRound(units("GGGGGD"), 1, kUnit);
  const RoundView early = probe::viewRound(units("GDDDDD"), 1, kUnit);
  EXPECT_FALSE(probe::agreedDrop(late, early, false, 0));
  // A round not settled decides nothing.
  EXPECT_FALSE(probe::agreedDrop(one, probe::viewRound(units("GGDGDD"), 1, kUnit), false, 0));
}

struct ReserveCase {
  const char* name;
  const char* reserve;  // the reserve's units
  const char* rounds;   // round 1's units, at the same places
  ReserveSays says;
};

TEST(Judge, TheReserveDecidesWhereReadsKeptTheRoundsAlive) {
  const ReserveCase cases[] = {
      {"all good", "GGGGGG", "GGGGGG", ReserveSays::allGood},
      {"good past bad", "GGDGDG", "GGGGGG", ReserveSays::keepsNot},
      {"rounds kept alive past the end", "GGGDDD", "GGGKKD", ReserveSays::counterfeit},
      {"rounds bad past the end too", "GGGDDD", "GGGDDD", ReserveSays::counterfeit},
      {"a round bad below the end", "GGGDDD", "DGGDDD", ReserveSays::unclear},
      {"a round good past the end, not kept alive", "GGGDDD", "GGGGKD", ReserveSays::unclear},
  };
  for (const ReserveCase& c : cases) {
    std::vector<Unit> all = units(c.reserve, probe::kReserveRound);
    for (const Unit& unit : units(c.rounds, 1, kUnit)) all.push_back(unit);  // each above a unit of the reserve
    std::sort(all.begin(), all.end(), [](const Unit& a, const Unit& b) { return a.address < b.address; });
    const RoundView cold = probe::viewRound(all, probe::kReserveRound, kUnit, true);
    EXPECT_EQ(probe::judgeReserve(cold, all, kUnit), c.says) << c.name;
  }
  const RoundView cold = probe::viewRound(units("GGOOOD", probe::kReserveRound), probe::kReserveRound, kUnit, true);
  const probe::Verdict verdict = probe::reserveVerdict(cold);
  EXPECT_EQ(verdict.verdict, ProbeVerdict::counterfeit);
  EXPECT_EQ(verdict.kind, FakeKind::other);
  EXPECT_EQ(verdict.realBytes, kStep + kUnit);
  EXPECT_FALSE(verdict.cacheKnown);
}

struct LastCase {
  const char* name;
  const char* one;
  const char* two;
  bool wrapSeen, errors;
  ReserveSays reserve;
  std::uint64_t reserveFirstBad;  // in units; 0: none
  ProbeVerdict verdict;
  ProbeFailure failure;
  std::uint64_t goodBelow;  // in units
};

TEST(Judge, TheLastWordWhenNoPatternDecided) {
  const LastCase cases[] = {
      {"all good", "GGGG", "GGGG", false, false, ReserveSays::allGood, 0, ProbeVerdict::genuine,
       ProbeFailure::none, 0},
      {"read errors on good units", "GGGG", "GGGG", false, true, ReserveSays::unclear, 0, ProbeVerdict::failing,
       ProbeFailure::none, 0},
      {"the reserve lost units", "GGGG", "GGGG", false, false, ReserveSays::keepsNot, 3, ProbeVerdict::failing,
       ProbeFailure::none, 0},
      {"bad under units reads kept alive", "GGDK", "GGKD", false, false, ReserveSays::unclear, 0,
       ProbeVerdict::error, ProbeFailure::keptByReads, 2},
      {"the reserve's bad unit lowest", "GGDK", "GGKD", false, false, ReserveSays::unclear, 1,
       ProbeVerdict::error, ProbeFailure::keptByReads, 1},
      {"kept alive but the reserve loses data in places", "GGDK", "GGKD", false, false, ReserveSays::keepsNot, 0,
       ProbeVerdict::failing, ProbeFailure::none, 0},
      {"bad in places, none kept alive", "GDGD", "GGGD", false, false, ReserveSays::unclear, 0,
       ProbeVerdict::failing, ProbeFailure::none, 0},
      {"a wrap the rounds did not agree on", "GDGD", "GGGD", true, false, ReserveSays::unclear, 0,
       ProbeVerdict::error, ProbeFailure::roundsDisagree, 0},
  };
  for (const LastCase& c : cases) {
    std::vector<Unit> all = units(c.one);
    for (const Unit& unit : units(c.two, 2, kUnit)) all.push_back(unit);
    std::sort(all.begin(), all.end(), [](const Unit& a, const Unit& b) { return a.address < b.address; });
    probe::LastLook look;
    look.one = probe::viewRound(all, 1, kUnit);
    look.two = probe::viewRound(all, 2, kUnit);
    look.wrapSeen = c.wrapSeen;
    look.errors = c.errors;
    look.reserve = c.reserve;
    if (c.reserveFirstBad != 0) look.reserveFirstBad = c.reserveFirstBad * kStep;
    const probe::Verdict verdict = probe::lastVerdict(look, all);
    EXPECT_EQ(verdict.verdict, c.verdict) << c.name;
    EXPECT_EQ(verdict.failure, c.failure) << c.name;
    EXPECT_EQ(verdict.goodBelow, c.goodBelow * kStep) << c.name;
  }
}

// A disk that loses data in stripes: each stripe of neighbouring units
// read back wrong is one span; units reads kept alive or whose write
// failed are not counted as lost.
TEST(Judge, LostUnitsAreNamedInSpans) {
  std::vector<Unit> all = units("GDDGKDGOD");
  all[2].writeFailed = true;
  probe::DiskTrouble trouble;
  probe::noteLostUnits(all, kUnit, &trouble);
  EXPECT_EQ(trouble.lost.failed, 4u);
  EXPECT_EQ(trouble.lost.first, 1 * kStep);
  EXPECT_EQ(trouble.lostLast, 8 * kStep);
  const std::vector<probe::Extent> spans = {probe::Extent{1 * kStep, kUnit}, probe::Extent{5 * kStep, kUnit},
                                            probe::extentBetween(7 * kStep, 8 * kStep + kUnit)};
  EXPECT_EQ(trouble.lostSpans, spans);
  EXPECT_FALSE(trouble.lostSpansCut);

  std::string stripes;
  for (std::size_t i = 0; i <= probe::kMostLostSpans; ++i) stripes += "DG";
  probe::DiskTrouble many;
  probe::noteLostUnits(units(stripes), kUnit, &many);
  EXPECT_EQ(many.lostSpans.size(), probe::kMostLostSpans);
  EXPECT_TRUE(many.lostSpansCut);
  EXPECT_EQ(many.lost.failed, probe::kMostLostSpans + 1);
}

}  // namespace
