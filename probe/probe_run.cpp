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

class Prober {
 public:
  Prober(ProbeDisk& disk, JournalSink& sink, const ProbeOptions& options)
      : disk_(disk), writer_(disk, sink), options_(options), random_(options.seed) {}

  ProbeResult run();

 private:
  const ProbeLimits& limits() const { return options_.limits; }
  [[nodiscard]] bool layOut();
  [[nodiscard]] bool beginJournal();
  [[nodiscard]] Halt probe();
  [[nodiscard]] Halt writeRound(std::uint32_t round);
  [[nodiscard]] Halt moveThrough(std::uint64_t target);
  [[nodiscard]] Halt readBack(bool last);
  [[nodiscard]] Halt scan(bool whole);
  [[nodiscard]] Halt decide(bool last, bool* decided);
  [[nodiscard]] Halt decideWrap(bool last, bool* decided);
  void apply(const Verdict& verdict);
  void noteHalt(Halt halt);
  void restoreAll();
  void report(std::size_t stage);
  bool stopAsked() const { return options_.stopRequested && options_.stopRequested(); }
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
  ProbeResult result_;
};

ProbeResult Prober::run() {
  if (!layOut()) return result_;
  if (!beginJournal()) {
    result_.seconds = std::chrono::duration<double>(Clock::now() - start_).count();
    return result_;
  }
  noteHalt(probe());
  restoreAll();
  result_.trouble.reads = reader_->readings().reads;
  result_.trouble.writes = writer_.writeErrors();
  result_.movedBytes = moved();
  result_.writtenBytes = writer_.writtenBytes();
  result_.units = unitsWritten_;
  result_.seconds = std::chrono::duration<double>(Clock::now() - start_).count();
  return result_;
}

// The units written, then data moved through the disk in growing stages,
// the units read back after each and the disk scanned after some, until
// what was read decides. A halt ends it at once, with every byte written
// still to be put back.
Halt Prober::probe() {
  // Both rounds before any data is moved: each must see more than the
  // largest cache pass, and every MiB moved costs the same for both. The
  // reserve last: a wrap that lands it on a unit of the rounds shows as
  // their cells at its address, and the rounds' cells are what a wrap is
  // judged by.
  for (const std::uint32_t round : {1u, 2u, kReserveRound}) {
    if (const Halt halt = writeRound(round); halt != Halt::none) return halt;
  }
  if (writer_.writeErrors().succeeded == 0 && writer_.writeErrors().failed > 0) {
    result_.verdict = ProbeVerdict::writeProtected;  // nothing reached the disk: nothing to learn from it
    return Halt::none;
  }
  if (const Halt halt = readBack(false); halt != Halt::none) return halt;
  const std::vector<std::uint64_t>& stages = limits().stages;
  const std::vector<std::size_t>& scanAfter = limits().scanAfter;
  bool decided = false;
  if (stages.empty()) return decide(true, &decided);
  for (stage_ = 1; stage_ <= stages.size(); ++stage_) {
    if (const Halt halt = moveThrough(stages[stage_ - 1]); halt != Halt::none) return halt;
    const bool last = stage_ == stages.size();
    if (const Halt halt = readBack(last); halt != Halt::none) return halt;
    const bool scanNow = last || std::find(scanAfter.begin(), scanAfter.end(), stage_ - 1) != scanAfter.end();
    // The scan only where the units have not decided already.
    if (const Halt halt = decide(last && !scanNow, &decided); halt != Halt::none || decided) return halt;
    if (!scanNow) continue;
    if (const Halt halt = scan(last); halt != Halt::none) return halt;
    if (const Halt halt = decide(last, &decided); halt != Halt::none || decided) return halt;
  }
  return Halt::none;
}

void Prober::noteHalt(Halt halt) {
  switch (halt) {
    case Halt::none: break;
    case Halt::stopped: result_.verdict = ProbeVerdict::stopped; break;
    case Halt::diskGone:
      result_.verdict = ProbeVerdict::error;
      result_.diskGone = true;
      result_.failure = ProbeFailure::diskGone;
      break;
    case Halt::journalFailed:
      result_.verdict = ProbeVerdict::error;
      result_.failure = ProbeFailure::journalFailed;
      break;
  }
}

// The run's key and sizes, and where its units lie; false where the disk
// cannot be probed (result_ says why).
bool Prober::layOut() {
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
    return false;
  }
  plan_ = planUnits(diskBytes, unitBytes, run_.tagBytes, limits(), random_);
  mover_.emplace(disk_, writer_, limits(), random_, plan_.unitStarts, unitBytes, diskBytes, plan_.slots);
  reader_.emplace(disk_, writer_, plan_, options_, random_, run_);
  if (plan_.units.empty()) {
    result_.failure = ProbeFailure::noRoom;
    return false;
  }
  return true;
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

Halt Prober::writeRound(std::uint32_t round) {
  if (stopAsked()) return Halt::stopped;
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
    if (io == DiskIo::gone) return Halt::diskGone;
    if (io != DiskIo::ok) continue;  // a place that cannot be read is not written either
    if (holdsCellsOfThisRun(run_.key, unit->address, place.original.data(), length, &readings.aliases)) continue;
    originals.push_back(std::move(place));
    taken.push_back(unit);
  }
  if (!writer_.save(&originals)) return Halt::journalFailed;
  std::vector<unsigned char> cells(run_.unitBytes);
  for (std::size_t i = 0; i < taken.size(); ++i) {
    Unit* unit = taken[i];
    makeCells(run_.key, round, unit->address, cells.data(), originals[i].original.size());
    const DiskIo io = writer_.writeOver(std::move(originals[i]), cells.data());
    if (io == DiskIo::gone) return Halt::diskGone;
    unit->written = true;
    unit->writeFailed = io != DiskIo::ok;
    ++unitsWritten_;
    if (unitsWritten_ % 64 == 0) {
      report(stage_);
      if (stopAsked()) return Halt::stopped;
    }
  }
  readings.movedAtWrite[round] = moved();
  report(stage_);
  return Halt::none;
}

Halt Prober::moveThrough(std::uint64_t target) {
  Readings& readings = reader_->readings();
  MoveWatch watch;
  watch.key = run_.key;
  watch.aliases = &readings.aliases;
  watch.reads = &readings.reads;
  watch.betweenBatches = [this] {
    report(stage_);
    return stopAsked();
  };
  return mover_->moveThrough(target, watch);
}

Halt Prober::readBack(bool last) {
  if (const Halt halt = reader_->check(last, moved()); halt != Halt::none) return halt;
  report(stage_);
  return Halt::none;
}

Halt Prober::scan(bool whole) {
  if (const Halt halt = reader_->scan(whole, moved()); halt != Halt::none) return halt;
  report(stage_);
  return Halt::none;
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

// A wrap both rounds agree on, once where it lands is known.
Halt Prober::decideWrap(bool last, bool* decided) {
  *decided = false;
  const std::optional<std::uint64_t> period = agreedWrapPeriod(reader_->readings().aliases, run_.diskBytes);
  if (!period) return Halt::none;
  std::optional<std::uint64_t> real;
  if (const Halt halt = reader_->wrapRealSize(*period, last, moved(), &real); halt != Halt::none) return halt;
  if (!real) return Halt::none;  // asked again after more data has moved
  Verdict wrap;
  wrap.verdict = ProbeVerdict::counterfeit;
  wrap.kind = FakeKind::wrap;
  wrap.realBytes = *real;
  apply(wrap);
  *decided = true;
  return Halt::none;
}

Halt Prober::decide(bool last, bool* decided) {
  *decided = false;
  UnitReader& reader = *reader_;
  const Readings& seen = reader.readings();
  if (agreedWrapPeriod(seen.aliases, run_.diskBytes)) return decideWrap(last, decided);
  bool wrapped = wrapSeen(seen.aliases);
  const RoundView one = reader.view(1);
  const RoundView two = reader.view(2);
  // The cache's size is the data moved once every unit past the real size
  // reads back wrong, not when the first does: a cache kept by address
  // lets each unit go when the moves reach its slot, and the first slot
  // reached may lie anywhere in it; a cache by age lets them all go at
  // about the same time.
  std::optional<Verdict> drop = agreedDrop(one, two, wrapped, moved() - seen.movedAtWrite[1]);
  if (drop && !wrapped) {
    // A disk that wraps at nearly its claimed size lands the units past
    // its real size in the head the data is moved through. Behind a cache
    // the moves write the head's own bytes over them there before the
    // cache lets them go, so they read back as a drop's would; the tags
    // in the head are never moved, and show where such a wrap would put
    // them.
    const std::uint64_t low = std::max(one.goodEnd, two.goodEnd);
    const std::uint64_t high = std::min(one.firstBad, two.firstBad);
    if (const Halt halt = reader.scanForWrapBetween(low, high, moved()); halt != Halt::none) return halt;
    report(stage_);
    if (agreedWrapPeriod(seen.aliases, run_.diskBytes)) return decideWrap(last, decided);
    wrapped = wrapSeen(seen.aliases);
    drop = agreedDrop(one, two, wrapped, moved() - seen.movedAtWrite[1]);
  }
  if (drop) {
    apply(*drop);
    *decided = true;
    return Halt::none;
  }
  if (!last) return Halt::none;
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
    if (const Halt halt = reader.readReserve(moved()); halt != Halt::none) return halt;
    const RoundView cold = reader.view(kReserveRound, true);
    look.reserve = judgeReserve(cold, plan_.units, run_.unitBytes);
    if (look.reserve == ReserveSays::counterfeit) {
      apply(reserveVerdict(cold));
      *decided = true;
      return Halt::none;
    }
  }
  look.reserveFirstBad = seen.reserveFirstBad;
  const Verdict verdict = lastVerdict(look, plan_.units);
  if (verdict.verdict == ProbeVerdict::failing) noteLostUnits(plan_.units, run_.unitBytes, &result_.trouble);
  apply(verdict);
  *decided = true;
  return Halt::none;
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

const char* verdictWord(ProbeVerdict verdict) {
  switch (verdict) {
    case ProbeVerdict::genuine: return "genuine";
    case ProbeVerdict::counterfeit: return "counterfeit";
    case ProbeVerdict::failing: return "failing";
    case ProbeVerdict::writeProtected: return "write-protected";
    case ProbeVerdict::stopped: return "stopped";
    case ProbeVerdict::error: break;
  }
  return "error";
}

const char* kindWord(FakeKind kind) {
  switch (kind) {
    case FakeKind::wrap: return "wrap";
    case FakeKind::drop: return "drop";
    case FakeKind::other: return "other";
    case FakeKind::none: break;
  }
  return "";
}

}  // namespace probe
