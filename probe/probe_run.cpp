#include "probe/probe_run.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <numeric>
#include <optional>
#include <random>
#include <set>

#include "probe/cell.h"
#include "probe/disk_writer.h"
#include "probe/extent.h"
#include "probe/journal.h"
#include "probe/judge.h"
#include "probe/mover.h"
#include "probe/unit_plan.h"
#include "probe/restore.h"

namespace probe {
namespace {

using Clock = std::chrono::steady_clock;

struct AbortReason {
  bool stop = false;
  bool gone = false;
  bool journal = false;
  bool any() const { return stop || gone || journal; }
};

class Prober {
 public:
  Prober(ProbeDisk& disk, JournalSink& sink, const ProbeOptions& options)
      : disk_(disk), writer_(disk, sink), options_(options), limits_(options.limits), random_(options.seed) {}

  ProbeResult run();

 private:
  bool beginJournal();
  void writeRound(std::uint32_t round);
  void moveThrough(std::uint64_t target);
  void checkUnits(bool last);
  void readUnits(std::uint32_t round, bool highestOnly);
  void scan(bool whole);
  RoundView view(std::uint32_t round, bool leaveKeptOut = false) const {
    return viewRound(plan_.units, round, unitBytes_, leaveKeptOut);
  }
  ReserveSays judgeByReserve();
  void apply(const Verdict& verdict);
  bool decide(bool last);
  std::optional<std::uint64_t> wrapRealSize(std::uint64_t period, bool last);
  void restoreAll();
  void report(std::size_t stage);
  bool pollStop();
  void noteIo(DiskIo io) {
    if (io == DiskIo::gone) abort_.gone = true;
  }
  std::uint64_t moved() const { return mover_ ? mover_->moved() : 0; }

  ProbeDisk& disk_;
  DiskWriter writer_;
  const ProbeOptions& options_;
  const ProbeLimits& limits_;
  std::mt19937_64 random_;
  Clock::time_point start_ = Clock::now();

  std::uint64_t diskBytes_ = 0;
  std::uint64_t unitBytes_ = 0;
  // A comb unit is one sector: the scan needs a single cell of it, and a
  // comb has up to mostTags of them in each round, each written and put
  // back. Its place is still unitBytes_ wide, so that nothing else lands
  // on the rest.
  std::uint64_t tagBytes_ = 0;
  std::uint64_t key_ = 0;
  UnitPlan plan_;
  std::size_t earlyScans_ = 0;
  std::optional<Mover> mover_;  // once the units' places are known
  std::size_t unitsWritten_ = 0;
  std::size_t stage_ = 0;
  std::uint64_t movedAtWrite_[kReserveRound + 1] = {};
  bool everBad_[kRounds + 1] = {};
  AliasDistances aliasDistances_;
  std::optional<std::uint64_t> reserveFirstBad_;  // the reserve was read and some unit read back wrong
  AbortReason abort_;
  DiskTrouble trouble_;
  ProbeResult result_;
};

ProbeResult Prober::run() {
  diskBytes_ = disk_.bytes();
  result_.claimedBytes = diskBytes_;
  const std::uint64_t sector = std::max<std::uint64_t>(disk_.sectorBytes(), kCellBytes);
  unitBytes_ = std::max<std::uint64_t>(limits_.unitBytes, sector);
  unitBytes_ = (unitBytes_ + sector - 1) / sector * sector;
  tagBytes_ = sector;
  key_ = random_() | 1;
  if (sector % kCellBytes != 0 || diskBytes_ < 64 * unitBytes_ || diskBytes_ % sector != 0) {
    result_.failure = ProbeFailure::unsupportedDisk;
    return result_;
  }
  plan_ = planUnits(diskBytes_, unitBytes_, tagBytes_, limits_, random_);
  mover_.emplace(disk_, writer_, limits_, random_, plan_.unitStarts, unitBytes_, diskBytes_, plan_.slots);
  if (plan_.units.empty()) {
    result_.failure = ProbeFailure::noRoom;
    return result_;
  }
  if (!beginJournal()) {
    result_.seconds = std::chrono::duration<double>(Clock::now() - start_).count();
    return result_;
  }

  bool decided = false;
  // Both rounds before any data is moved: each must see more than the
  // largest cache pass, and every MiB moved costs the same for both.
  writeRound(1);
  if (!abort_.any()) writeRound(2);
  // The reserve last: a wrap that lands it on a unit of the rounds shows
  // as their cells at its address, and the rounds' cells are what a wrap
  // is judged by.
  if (!abort_.any()) writeRound(kReserveRound);
  if (!abort_.any() && writer_.writeErrors().succeeded == 0 && writer_.writeErrors().failed > 0) {
    result_.verdict = ProbeVerdict::writeProtected;  // nothing reached the disk: nothing to learn from it
    decided = true;
  }
  if (!abort_.any() && !decided) checkUnits(false);
  for (stage_ = 1; stage_ <= limits_.stages.size() && !abort_.any() && !decided; ++stage_) {
    moveThrough(limits_.stages[stage_ - 1]);
    if (abort_.any()) break;
    const bool last = stage_ == limits_.stages.size();
    checkUnits(last);
    if (abort_.any()) break;
    const bool scanNow = last || std::find(limits_.scanAfter.begin(), limits_.scanAfter.end(), stage_ - 1) !=
                                     limits_.scanAfter.end();
    // The scan only where the units have not decided already.
    decided = decide(last && !scanNow);
    if (decided || !scanNow) continue;
    scan(last);
    if (abort_.any()) break;
    decided = decide(last);
  }
  if (!decided && !abort_.any() && limits_.stages.empty()) decided = decide(true);

  if (abort_.stop) {
    result_.verdict = ProbeVerdict::stopped;
  } else if (abort_.gone) {
    result_.verdict = ProbeVerdict::error;
    result_.diskGone = true;
    result_.failure = ProbeFailure::diskGone;
  } else if (abort_.journal) {
    result_.verdict = ProbeVerdict::error;
    result_.failure = ProbeFailure::journalFailed;
  }
  restoreAll();
  result_.trouble = trouble_;
  result_.trouble.writes = writer_.writeErrors();
  result_.movedBytes = moved();
  result_.writtenBytes = writer_.writtenBytes();
  result_.units = unitsWritten_;
  result_.seconds = std::chrono::duration<double>(Clock::now() - start_).count();
  return result_;
}


bool Prober::beginJournal() {
  JournalHeader header;
  header.diskBytes = diskBytes_;
  header.sectorBytes = disk_.sectorBytes();
  header.key = key_;
  header.name = options_.name;
  header.identity = options_.identity;
  std::vector<unsigned char> head(static_cast<std::size_t>(std::min(diskBytes_, kFirstBytesHashed)));
  const DiskIo io = disk_.read(0, head.data(), head.size());
  if (io != DiskIo::ok) {
    result_.diskGone = io == DiskIo::gone;
    result_.failure = io == DiskIo::gone ? ProbeFailure::diskGone : ProbeFailure::firstMiBUnreadable;
    return false;
  }
  header.firstMiBHash = firstBytesHash(head.data(), head.size());
  if (!writer_.begin(header)) {
    result_.failure = ProbeFailure::journalFailed;
    return false;
  }
  return true;
}

bool Prober::pollStop() {
  if (!abort_.stop && options_.stopRequested && options_.stopRequested()) abort_.stop = true;
  return abort_.any();
}

void Prober::report(std::size_t stage) {
  if (!options_.progress) return;
  ProbeProgress progress;
  progress.stage = stage;
  progress.stages = limits_.stages.size();
  progress.units = unitsWritten_;
  progress.movedBytes = moved();
  progress.seconds = std::chrono::duration<double>(Clock::now() - start_).count();
  options_.progress(progress);
}

void Prober::writeRound(std::uint32_t round) {
  if (pollStop()) return;
  std::vector<Unit*> chosen;
  for (Unit& unit : plan_.units) {
    if (unit.round == round) chosen.push_back(&unit);
  }
  // In a random order: a cache that lets units go in the order they came
  // then leaves no tidy edge that could pass for the real size.
  std::shuffle(chosen.begin(), chosen.end(), random_);
  std::vector<Unit*> taken;
  std::vector<JournalWrite> originals;
  for (Unit* unit : chosen) {
    const std::uint64_t length = unit->tag ? tagBytes_ : unitBytes_;
    JournalWrite place{0, unit->address, std::vector<unsigned char>(length)};
    const DiskIo io = disk_.read(unit->address, place.original.data(), length);
    noteIo(io);
    if (abort_.any()) return;
    if (io != DiskIo::ok) continue;  // a place that cannot be read is not written either
    if (holdsCellsOfThisRun(key_, unit->address, place.original.data(), length, &aliasDistances_)) continue;
    originals.push_back(std::move(place));
    taken.push_back(unit);
  }
  if (!writer_.save(&originals)) {
    abort_.journal = true;
    return;
  }
  std::vector<unsigned char> cells(unitBytes_);
  for (std::size_t i = 0; i < taken.size(); ++i) {
    Unit* unit = taken[i];
    makeCells(key_, round, unit->address, cells.data(), originals[i].original.size());
    const DiskIo io = writer_.writeOver(std::move(originals[i]), cells.data());
    noteIo(io);
    if (abort_.gone) return;
    unit->written = true;
    unit->writeFailed = io != DiskIo::ok;
    ++unitsWritten_;
    if (unitsWritten_ % 64 == 0) {
      report(stage_);
      if (pollStop()) return;
    }
  }
  movedAtWrite_[round] = moved();
  report(stage_);
}

void Prober::moveThrough(std::uint64_t target) {
  MoveWatch watch;
  watch.key = key_;
  watch.aliases = &aliasDistances_;
  watch.reads = &trouble_.reads;
  watch.betweenBatches = [this] {
    report(stage_);
    return pollStop();
  };
  switch (mover_->moveThrough(target, watch)) {
    case Halt::diskGone: abort_.gone = true; break;
    case Halt::journalFailed: abort_.journal = true; break;
    case Halt::stopped:  // pollStop noted it
    case Halt::none: break;
  }
}

void Prober::checkUnits(bool last) {
  // Until the first round's highest unit turns bad it is the only unit
  // read back: a round names a real size only when it reads back wrong from
  // one place to its end, that unit included, and a verdict needs both
  // rounds. From then on, once a unit or the scan has shown a wrap, and at
  // the last stage, every unit of both rounds is read. A stage before costs
  // one read, not a few hundred.
  bool all = last || wrapSeen(aliasDistances_) || everBad_[1];
  if (!all) {
    readUnits(1, true);
    if (abort_.any()) return;
    all = !view(1).allGood;
  }
  if (all) {
    readUnits(1, false);
    if (abort_.any()) return;
    readUnits(2, false);
    if (abort_.any()) return;
  }
  for (std::uint32_t round = 1; round <= kRounds; ++round) {
    const RoundView seen = view(round);
    if (seen.written && !seen.allGood) everBad_[round] = true;
  }
  report(stage_);
}

void Prober::readUnits(std::uint32_t round, bool highestOnly) {
  std::vector<Unit*> chosen;
  for (Unit& unit : plan_.units) {
    if (unit.written && !unit.tag && unit.round == round) chosen.push_back(&unit);
  }
  if (highestOnly && chosen.size() > 1) chosen.erase(chosen.begin(), chosen.end() - 1);  // plan_.units go by address
  std::shuffle(chosen.begin(), chosen.end(), random_);
  std::vector<unsigned char> bytes(unitBytes_);
  std::size_t count = 0;
  for (Unit* unit : chosen) {
    if (++count % 64 == 0 && pollStop()) return;
    if (unit->writeFailed) {
      unit->state = UnitState::drop;
      continue;
    }
    const bool mayBeKept = unit->everRead && unit->lastGood && moved() - unit->lastRead < limits_.largestCache;
    unit->everRead = true;
    unit->lastRead = moved();
    unit->lastGood = false;
    unit->keptAlive = false;
    const DiskIo io = disk_.read(unit->address, bytes.data(), unitBytes_);
    noteIo(io);
    noteOutcome(&trouble_.reads, io, unit->address);
    if (abort_.gone) return;
    if (io != DiskIo::ok) {
      unit->state = UnitState::other;
      continue;
    }
    const JournalWrite* original = writer_.pendingAt(unit->address, unitBytes_);
    std::vector<CellSeen> cells;
    for (std::uint64_t offset = 0; offset < unitBytes_; offset += kCellBytes) {
      const CellReading cell = readCell(key_, unit->address + offset, bytes.data() + offset);
      if (cell.kind == CellKind::alias) noteAlias(unit->address + offset, cell, &aliasDistances_);
      const bool asBefore = cell.kind == CellKind::other && original &&
                            std::memcmp(original->original.data() + offset, bytes.data() + offset, kCellBytes) == 0;
      cells.push_back(CellSeen{cell.kind, cell.round, asBefore});
    }
    unit->state = classifyUnit(unit->round, cells);
    if (unit->state == UnitState::good) {
      unit->lastGood = true;
      unit->keptAlive = mayBeKept;
    }
  }
}

void Prober::scan(bool whole) {
  // An early scan reads one window in earlyScanParts, the next early scan
  // the next ones, so that between them they read every window: a wrap is
  // seen by the second at the latest, and mostly by the first, as it shows
  // in a window for every multiple of its size below the claimed size. On
  // a drive that does not wrap these scans find nothing, now at half the
  // cost.
  const std::size_t parts = whole ? 1 : std::max<std::size_t>(limits_.earlyScanParts, 1);
  const std::size_t part = earlyScans_++ % parts;
  std::vector<unsigned char> bytes;
  std::vector<std::size_t> chosen;
  for (std::size_t i = part; i < plan_.windows.size(); i += parts) chosen.push_back(i);
  if (plan_.topWindow && (chosen.empty() || chosen.back() != plan_.windows.size() - 1)) chosen.push_back(plan_.windows.size() - 1);
  for (const std::size_t i : chosen) {
    const Extent& window = plan_.windows[i];
    if (pollStop()) return;
    bytes.resize(window.length);
    const DiskIo io = disk_.read(window.start, bytes.data(), window.length);
    noteIo(io);
    noteOutcome(&trouble_.reads, io, window.start);
    if (abort_.gone) return;
    if (io != DiskIo::ok) continue;
    // Units in the window were read too: a cache that reads keep alive
    // holds them on.
    const std::uint64_t firstStart = window.start >= unitBytes_ ? window.start - unitBytes_ + 1 : 0;
    auto it = std::lower_bound(plan_.unitStarts.begin(), plan_.unitStarts.end(), firstStart);
    for (; it != plan_.unitStarts.end() && *it < window.end(); ++it) {
      Unit& unit = plan_.units[static_cast<std::size_t>(it - plan_.unitStarts.begin())];
      if (!unit.written || unit.tag) continue;
      unit.everRead = true;
      unit.lastGood = true;
      unit.lastRead = moved();
    }
    for (std::uint64_t at = 0; at + kCellBytes <= window.length; at += kCellBytes) {
      const CellReading cell = readCell(key_, window.start + at, bytes.data() + at);
      if (cell.kind == CellKind::alias) noteAlias(window.start + at, cell, &aliasDistances_);
    }
  }
  report(stage_);
}

void Prober::apply(const Verdict& verdict) {
  result_.verdict = verdict.verdict;
  result_.kind = verdict.kind;
  result_.realBytes = verdict.realBytes;
  result_.cacheKnown = verdict.cacheKnown;
  result_.cacheBytes = verdict.cacheBytes;
  result_.failure = verdict.failure;
  result_.goodBelow = verdict.goodBelow;
}

bool Prober::decide(bool last) {
  if (const std::optional<std::uint64_t> period = agreedWrapPeriod(aliasDistances_, diskBytes_)) {
    const std::optional<std::uint64_t> real = wrapRealSize(*period, last);
    if (abort_.any()) return false;
    if (!real) return false;  // asked again after more data has moved
    Verdict wrap;
    wrap.verdict = ProbeVerdict::counterfeit;
    wrap.kind = FakeKind::wrap;
    wrap.realBytes = *real;
    apply(wrap);
    return true;
  }
  const bool wrapped = wrapSeen(aliasDistances_);
  const RoundView one = view(1);
  const RoundView two = view(2);
  // The cache's size is the data moved once every unit past the real size
  // reads back wrong, not when the first does: a cache kept by address
  // lets each unit go when the moves reach its slot, and the first slot
  // reached may lie anywhere in it; a cache by age lets them all go at
  // about the same time.
  if (const std::optional<Verdict> drop = agreedDrop(one, two, wrapped, moved() - movedAtWrite_[1])) {
    apply(*drop);
    return true;
  }
  if (!last) return false;
  LastLook look;
  look.one = one;
  look.two = two;
  look.wrapSeen = wrapped;
  look.errors = trouble_.reads.failed > 0 || writer_.writeErrors().failed > 0;
  // The reserve too before any answer that is not a counterfeit's: no
  // "no sign" while units that no read kept alive say otherwise.
  look.reserve = !wrapped && !look.errors ? judgeByReserve() : ReserveSays::unclear;
  if (abort_.any()) return false;
  if (look.reserve == ReserveSays::counterfeit) return true;
  look.reserveFirstBad = reserveFirstBad_;
  const Verdict verdict = lastVerdict(look, plan_.units);
  if (verdict.verdict == ProbeVerdict::failing) noteLostUnits(plan_.units, unitBytes_, &trouble_);
  apply(verdict);
  return true;
}

ReserveSays Prober::judgeByReserve() {
  // The rounds turned bad but did not settle: read the reserve, which no
  // read has kept alive.
  readUnits(kReserveRound, false);
  if (abort_.any()) return ReserveSays::unclear;
  const RoundView cold = view(kReserveRound, true);
  reserveFirstBad_ = cold.allGood ? std::nullopt : std::optional<std::uint64_t>(cold.firstBad);
  const ReserveSays says = judgeReserve(cold, plan_.units, unitBytes_);
  if (says == ReserveSays::counterfeit) apply(reserveVerdict(cold));
  return says;
}

std::optional<std::uint64_t> Prober::wrapRealSize(std::uint64_t period, bool last) {
  // Some disks keep their first bytes apart and wrap onto the rest: a write
  // past the real size R lands at H + (address - R) % period, R = H +
  // period. A comb unit at t shows up `period` further on exactly when t >=
  // H; the first one that does tells where the wrap lands. The comb goes by
  // address, so a search in halves finds it in a dozen pairs of reads of a
  // sector. A tag's place may since hold a unit that landed on it: what
  // counts is that both addresses read back the same cell of this run.
  std::vector<const Unit*> tags;
  for (const Unit& unit : plan_.units) {
    if (unit.tag && unit.written && !unit.writeFailed && unit.address + period + tagBytes_ <= diskBytes_) {
      tags.push_back(&unit);
    }
  }
  std::vector<unsigned char> here(tagBytes_), further(tagBytes_);
  // Whether tags[i] shows `distance` further on; nothing where a read
  // fails, or a cache still answers for a write of ours at that address.
  const auto showsAt = [&](std::size_t i, std::uint64_t distance) -> std::optional<bool> {
    const std::uint64_t at = tags[i]->address;
    DiskIo io = disk_.read(at, here.data(), here.size());
    noteIo(io);
    if (io != DiskIo::ok) return std::nullopt;
    io = disk_.read(at + distance, further.data(), further.size());
    noteIo(io);
    if (io != DiskIo::ok) return std::nullopt;
    const CellKind kind = readCell(key_, at, here.data()).kind;
    if (kind != CellKind::ours && kind != CellKind::alias) return std::nullopt;
    if (readCell(key_, at + distance, further.data()).kind == CellKind::ours) return std::nullopt;
    return here == further;
  };
  const auto showsFurtherOn = [&](std::size_t i) { return showsAt(i, period); };
  // The distances the rounds saw are multiples of the period, and their
  // greatest common divisor may be one too: a disk wrapping every 1024 MiB
  // whose units happened to show up only 2048 MiB away. A tag that shows
  // `period` further on shows at every multiple of the true period: the
  // smallest divisor of `period` at which it shows is the period.
  const auto smallestPeriodShownBy = [&](std::size_t i) {
    std::uint64_t smallest = period;
    for (std::uint64_t parts = 2; period / parts >= kMiB && !abort_.any(); ++parts) {
      if (period % parts != 0) continue;
      if (showsAt(i, period / parts) == std::optional<bool>(true)) smallest = period / parts;
    }
    return smallest;
  };
  // Most disks wrap onto their start: a tag in the first smallestGap bytes
  // that shows further on puts the real size within the precision wanted
  // of the period.
  for (std::size_t i = 0; i < tags.size() && tags[i]->address < limits_.smallestGap && !abort_.any(); ++i) {
    if (showsFurtherOn(i) == std::optional<bool>(true)) return smallestPeriodShownBy(i);
  }
  // Otherwise the tags must have left every cache before their places can
  // be told from the places further on.
  if (!last && moved() - movedAtWrite_[kRounds] < limits_.largestCache) return std::nullopt;
  // tags[*low] does not show further on (its place there is the disk's
  // own); tags[high] does, or high is past the comb. Between them, the
  // search takes the tag nearest the middle that gives an answer.
  std::optional<std::size_t> low;
  std::size_t high = tags.size();
  while (!abort_.any()) {
    const std::size_t from = low ? *low + 1 : 0;
    if (from >= high) break;
    const std::size_t middle = from + (high - from) / 2;
    std::optional<std::size_t> asked;
    std::optional<bool> shows;
    for (std::size_t step = 0; !shows && !abort_.any() && (middle + step < high || middle >= from + step); ++step) {
      for (const std::size_t i : {middle + step, middle - step}) {
        if (shows || i < from || i >= high || (step == 0 && i != middle)) continue;
        shows = showsFurtherOn(i);
        asked = i;
      }
    }
    if (!shows) break;
    if (*shows) {
      high = *asked;
    } else {
      low = *asked;
    }
  }
  const std::uint64_t wrapPeriod = high < tags.size() ? smallestPeriodShownBy(high) : period;
  // Everything below the place where tags[*low] would have shown keeps
  // its own bytes: the real size is at least that.
  return low ? tags[*low]->address + wrapPeriod + tagBytes_ : wrapPeriod;
}

void Prober::restoreAll() {
  const RestoreTally tally = writer_.restorePending(key_);
  result_.unrestored = tally.failed;
  result_.notKept = tally.notKept;
  if (tally.gone) result_.diskGone = true;
}

}  // namespace


ProbeResult runProbe(ProbeDisk& disk, JournalSink& journal, const ProbeOptions& options) {
  Prober prober(disk, journal, options);
  return prober.run();
}

}  // namespace probe
