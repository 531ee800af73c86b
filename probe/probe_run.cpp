#include "probe/probe_run.h"

#include <algorithm>
#include <chrono>
#include <optional>
#include <random>

#include "probe/cell.h"
#include "probe/disk_writer.h"
#include "probe/extent.h"
#include "probe/journal.h"
#include "probe/judge.h"
#include "probe/mover.h"
#include "probe/restore.h"
#include "probe/unit_plan.h"
#include "probe/unit_reader.h"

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
      : disk_(disk), writer_(disk, sink), options_(options), random_(options.seed) {}

  ProbeResult run();

 private:
  const ProbeLimits& limits() const { return options_.limits; }
  bool beginJournal();
  void writeRound(std::uint32_t round);
  void moveThrough(std::uint64_t target);
  void checkUnits(bool last);
  void scan(bool whole);
  void apply(const Verdict& verdict);
  bool decide(bool last);
  void restoreAll();
  void report(std::size_t stage);
  bool pollStop();
  void noteIo(DiskIo io) {
    if (io == DiskIo::gone) abort_.gone = true;
  }
  void noteHalt(Halt halt) {
    switch (halt) {
      case Halt::diskGone: abort_.gone = true; break;
      case Halt::journalFailed: abort_.journal = true; break;
      case Halt::stopped: abort_.stop = true; break;
      case Halt::none: break;
    }
  }
  std::uint64_t moved() const { return mover_ ? mover_->moved() : 0; }

  ProbeDisk& disk_;
  DiskWriter writer_;
  const ProbeOptions& options_;
  std::mt19937_64 random_;
  Clock::time_point start_ = Clock::now();
  RunConstants run_;
  UnitPlan plan_;
  // Both once the units' places are known.
  std::optional<Mover> mover_;
  std::optional<UnitReader> reader_;
  std::size_t unitsWritten_ = 0;
  std::size_t stage_ = 0;
  AbortReason abort_;
  ProbeResult result_;
};

ProbeResult Prober::run() {
  run_.diskBytes = disk_.bytes();
  const std::uint64_t diskBytes = run_.diskBytes;
  result_.claimedBytes = diskBytes;
  const std::uint64_t sector = std::max<std::uint64_t>(disk_.sectorBytes(), kCellBytes);
  std::uint64_t unitBytes = std::max<std::uint64_t>(limits().unitBytes, sector);
  unitBytes = (unitBytes + sector - 1) / sector * sector;
  run_.unitBytes = unitBytes;
  run_.tagBytes = sector;
  run_.key = random_() | 1;
  if (sector % kCellBytes != 0 || diskBytes < 64 * unitBytes || diskBytes % sector != 0) {
    result_.failure = ProbeFailure::unsupportedDisk;
    return result_;
  }
  plan_ = planUnits(diskBytes, unitBytes, run_.tagBytes, limits(), random_);
  mover_.emplace(disk_, writer_, limits(), random_, plan_.unitStarts, unitBytes, diskBytes, plan_.slots);
  reader_.emplace(disk_, writer_, plan_, options_, random_, run_);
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
  const std::vector<std::uint64_t>& stages = limits().stages;
  for (stage_ = 1; stage_ <= stages.size() && !abort_.any() && !decided; ++stage_) {
    moveThrough(stages[stage_ - 1]);
    if (abort_.any()) break;
    const bool last = stage_ == stages.size();
    checkUnits(last);
    if (abort_.any()) break;
    const bool scanNow = last || std::find(limits().scanAfter.begin(), limits().scanAfter.end(), stage_ - 1) !=
                                     limits().scanAfter.end();
    // The scan only where the units have not decided already.
    decided = decide(last && !scanNow);
    if (decided || !scanNow) continue;
    scan(last);
    if (abort_.any()) break;
    decided = decide(last);
  }
  if (!decided && !abort_.any() && stages.empty()) decided = decide(true);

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
  result_.trouble.reads = reader_->readings().reads;
  result_.trouble.writes = writer_.writeErrors();
  result_.movedBytes = moved();
  result_.writtenBytes = writer_.writtenBytes();
  result_.units = unitsWritten_;
  result_.seconds = std::chrono::duration<double>(Clock::now() - start_).count();
  return result_;
}


bool Prober::beginJournal() {
  JournalHeader header;
  header.diskBytes = run_.diskBytes;
  header.sectorBytes = disk_.sectorBytes();
  header.key = run_.key;
  header.name = options_.name;
  header.identity = options_.identity;
  std::vector<unsigned char> head(static_cast<std::size_t>(std::min(run_.diskBytes, kFirstBytesHashed)));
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
  progress.stages = limits().stages.size();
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
  Readings& readings = reader_->readings();
  std::vector<Unit*> taken;
  std::vector<JournalWrite> originals;
  for (Unit* unit : chosen) {
    const std::uint64_t length = unit->tag ? run_.tagBytes : run_.unitBytes;
    JournalWrite place{0, unit->address, std::vector<unsigned char>(length)};
    const DiskIo io = disk_.read(unit->address, place.original.data(), length);
    noteIo(io);
    if (abort_.any()) return;
    if (io != DiskIo::ok) continue;  // a place that cannot be read is not written either
    if (holdsCellsOfThisRun(run_.key, unit->address, place.original.data(), length, &readings.aliases)) continue;
    originals.push_back(std::move(place));
    taken.push_back(unit);
  }
  if (!writer_.save(&originals)) {
    abort_.journal = true;
    return;
  }
  std::vector<unsigned char> cells(run_.unitBytes);
  for (std::size_t i = 0; i < taken.size(); ++i) {
    Unit* unit = taken[i];
    makeCells(run_.key, round, unit->address, cells.data(), originals[i].original.size());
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
  readings.movedAtWrite[round] = moved();
  report(stage_);
}

void Prober::moveThrough(std::uint64_t target) {
  Readings& readings = reader_->readings();
  MoveWatch watch;
  watch.key = run_.key;
  watch.aliases = &readings.aliases;
  watch.reads = &readings.reads;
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
  noteHalt(reader_->check(last, moved()));
  if (abort_.any()) return;
  report(stage_);
}

void Prober::scan(bool whole) {
  noteHalt(reader_->scan(whole, moved()));
  if (abort_.any()) return;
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
  UnitReader& reader = *reader_;
  const Readings& seen = reader.readings();
  if (const std::optional<std::uint64_t> period = agreedWrapPeriod(seen.aliases, run_.diskBytes)) {
    std::optional<std::uint64_t> real;
    noteHalt(reader.wrapRealSize(*period, last, moved(), &real));
    if (abort_.any()) return false;
    if (!real) return false;  // asked again after more data has moved
    Verdict wrap;
    wrap.verdict = ProbeVerdict::counterfeit;
    wrap.kind = FakeKind::wrap;
    wrap.realBytes = *real;
    apply(wrap);
    return true;
  }
  const bool wrapped = wrapSeen(seen.aliases);
  const RoundView one = reader.view(1);
  const RoundView two = reader.view(2);
  // The cache's size is the data moved once every unit past the real size
  // reads back wrong, not when the first does: a cache kept by address
  // lets each unit go when the moves reach its slot, and the first slot
  // reached may lie anywhere in it; a cache by age lets them all go at
  // about the same time.
  if (const std::optional<Verdict> drop = agreedDrop(one, two, wrapped, moved() - seen.movedAtWrite[1])) {
    apply(*drop);
    return true;
  }
  if (!last) return false;
  LastLook look;
  look.one = one;
  look.two = two;
  look.wrapSeen = wrapped;
  look.errors = seen.reads.failed > 0 || writer_.writeErrors().failed > 0;
  // The reserve too before any answer that is not a counterfeit's: no
  // "no sign" while units that no read kept alive say otherwise. The
  // rounds turned bad but did not settle: the reserve is what no read has
  // kept alive.
  if (!wrapped && !look.errors) {
    noteHalt(reader.readReserve(moved()));
    if (abort_.any()) return false;
    const RoundView cold = reader.view(kReserveRound, true);
    look.reserve = judgeReserve(cold, plan_.units, run_.unitBytes);
    if (look.reserve == ReserveSays::counterfeit) {
      apply(reserveVerdict(cold));
      return true;
    }
  }
  look.reserveFirstBad = seen.reserveFirstBad;
  const Verdict verdict = lastVerdict(look, plan_.units);
  if (verdict.verdict == ProbeVerdict::failing) noteLostUnits(plan_.units, run_.unitBytes, &result_.trouble);
  apply(verdict);
  return true;
}

void Prober::restoreAll() {
  const RestoreTally tally = writer_.restorePending(run_.key);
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
