#include "probe/unit_reader.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "probe/cell.h"

namespace probe {

Halt UnitReader::check(bool last, std::uint64_t moved) {
  // Until the first round's highest unit turns bad it is the only unit
  // read back: a round names a real size only when it reads back wrong from
  // one place to its end, that unit included, and a verdict needs both
  // rounds. From then on, once a unit or the scan has shown a wrap, and at
  // the last stage, every unit of both rounds is read. A stage before costs
  // one read, not a few hundred.
  bool all = last || wrapSeen(readings_.aliases) || readings_.everBad[1];
  if (!all) {
    if (const Halt halt = readRound(1, true, moved); halt != Halt::none) return halt;
    all = !view(1).allGood;
  }
  if (all) {
    if (const Halt halt = readRound(1, false, moved); halt != Halt::none) return halt;
    if (const Halt halt = readRound(2, false, moved); halt != Halt::none) return halt;
  }
  for (std::uint32_t round = 1; round <= kRounds; ++round) {
    const RoundView seen = view(round);
    if (seen.written && !seen.allGood) readings_.everBad[round] = true;
  }
  return Halt::none;
}

Halt UnitReader::readRound(std::uint32_t round, bool highestOnly, std::uint64_t moved) {
  std::vector<Unit*> chosen;
  for (Unit& unit : plan_.units) {
    if (unit.written && !unit.tag && unit.round == round) chosen.push_back(&unit);
  }
  if (highestOnly && chosen.size() > 1) chosen.erase(chosen.begin(), chosen.end() - 1);  // the units go by address
  std::shuffle(chosen.begin(), chosen.end(), random_);
  const std::uint64_t unitBytes = run_.unitBytes;
  std::vector<unsigned char> bytes(unitBytes);
  std::size_t count = 0;
  for (Unit* unit : chosen) {
    if (++count % 64 == 0 && stopAsked()) return Halt::stopped;
    if (unit->writeFailed) {
      unit->state = UnitState::drop;
      continue;
    }
    const bool mayBeKept = unit->everRead && unit->lastGood && moved - unit->lastRead < options_.limits.largestCache;
    unit->everRead = true;
    unit->lastRead = moved;
    unit->lastGood = false;
    unit->keptAlive = false;
    const DiskIo io = disk_.read(unit->address, bytes.data(), unitBytes);
    noteOutcome(&readings_.reads, io, unit->address);
    if (io == DiskIo::gone) return Halt::diskGone;
    if (io != DiskIo::ok) {
      unit->state = UnitState::other;
      continue;
    }
    const JournalWrite* original = writer_.pendingAt(unit->address, unitBytes);
    std::vector<CellSeen> cells;
    for (std::uint64_t offset = 0; offset < unitBytes; offset += kCellBytes) {
      const CellReading cell = readCell(run_.key, unit->address + offset, bytes.data() + offset);
      if (cell.kind == CellKind::alias) noteAlias(unit->address + offset, cell, &readings_.aliases);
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
  return Halt::none;
}

Halt UnitReader::readReserve(std::uint64_t moved) {
  if (const Halt halt = readRound(kReserveRound, false, moved); halt != Halt::none) return halt;
  const RoundView cold = view(kReserveRound, true);
  readings_.reserveFirstBad = cold.allGood ? std::nullopt : std::optional<std::uint64_t>(cold.firstBad);
  return Halt::none;
}

Halt UnitReader::scan(bool whole, std::uint64_t moved) {
  // An early scan reads one window in earlyScanParts, the next early scan
  // the next ones, so that between them they read every window: a wrap is
  // seen by the second at the latest, and mostly by the first, as it shows
  // in a window for every multiple of its size below the claimed size. On
  // a drive that does not wrap these scans find nothing, now at half the
  // cost.
  const std::size_t parts = whole ? 1 : std::max<std::size_t>(options_.limits.earlyScanParts, 1);
  const std::size_t part = readings_.earlyScans++ % parts;
  const std::vector<Extent>& windows = plan_.windows;
  std::vector<std::size_t> chosen;
  for (std::size_t i = part; i < windows.size(); i += parts) chosen.push_back(i);
  if (plan_.topWindow && (chosen.empty() || chosen.back() != windows.size() - 1)) chosen.push_back(windows.size() - 1);
  return readWindows(chosen, moved);
}

Halt UnitReader::scanForWrapBetween(std::uint64_t low, std::uint64_t high, std::uint64_t moved) {
  // A disk that wraps at R onto its start shows the tag at t when read at
  // R + t; the tags lie in the first `windowStride` bytes, so one window
  // starts in [R, R + windowStride) where the claim goes on that far, and
  // the window at the disk's end shows it where it does not.
  const std::vector<Extent>& windows = plan_.windows;
  std::vector<std::size_t> chosen;
  for (std::size_t i = 0; i < windows.size(); ++i) {
    const bool top = plan_.topWindow && i + 1 == windows.size();
    if (top || (windows[i].start >= low && windows[i].start < high + plan_.windowStride)) chosen.push_back(i);
  }
  return readWindows(chosen, moved);
}

Halt UnitReader::readWindows(const std::vector<std::size_t>& chosen, std::uint64_t moved) {
  std::vector<unsigned char> bytes;
  for (const std::size_t i : chosen) {
    const Extent& window = plan_.windows[i];
    if (stopAsked()) return Halt::stopped;
    bytes.resize(window.length);
    const DiskIo io = disk_.read(window.start, bytes.data(), window.length);
    noteOutcome(&readings_.reads, io, window.start);
    if (io == DiskIo::gone) return Halt::diskGone;
    if (io != DiskIo::ok) continue;
    // Units in the window were read too: a cache that reads keep alive
    // holds them on.
    const std::uint64_t firstStart = window.start >= run_.unitBytes ? window.start - run_.unitBytes + 1 : 0;
    auto it = std::lower_bound(plan_.unitStarts.begin(), plan_.unitStarts.end(), firstStart);
    for (; it != plan_.unitStarts.end() && *it < window.end(); ++it) {
      Unit& unit = plan_.units[static_cast<std::size_t>(it - plan_.unitStarts.begin())];
      if (!unit.written || unit.tag) continue;
      unit.everRead = true;
      unit.lastGood = true;
      unit.lastRead = moved;
    }
    for (std::uint64_t at = 0; at + kCellBytes <= window.length; at += kCellBytes) {
      const CellReading cell = readCell(run_.key, window.start + at, bytes.data() + at);
      if (cell.kind == CellKind::alias) noteAlias(window.start + at, cell, &readings_.aliases);
    }
  }
  return Halt::none;
}

Halt UnitReader::wrapRealSize(std::uint64_t period, bool last, std::uint64_t moved,
                              std::optional<std::uint64_t>* realBytes) {
  // Some disks keep their first bytes apart and wrap onto the rest: a write
  // past the real size R lands at H + (address - R) % period, R = H +
  // period. A comb unit at t shows up `period` further on exactly when t >=
  // H; the first one that does tells where the wrap lands. The comb goes by
  // address, so a search in halves finds it in a dozen pairs of reads of a
  // sector. A tag's place may since hold a unit that landed on it: what
  // counts is that both addresses read back the same cell of this run.
  *realBytes = std::nullopt;
  const std::uint64_t tagBytes = run_.tagBytes;
  std::vector<const Unit*> tags;
  for (const Unit& unit : plan_.units) {
    if (unit.tag && unit.written && !unit.writeFailed && unit.address + period + tagBytes <= run_.diskBytes) {
      tags.push_back(&unit);
    }
  }
  std::vector<unsigned char> here(tagBytes), further(tagBytes);
  // Every search below ends at the first read that finds the disk gone.
  Halt halt = Halt::none;
  // Whether tags[i] shows `distance` further on; nothing where a read
  // fails, or a cache still answers for a write of ours at that address.
  const auto showsAt = [&](std::size_t i, std::uint64_t distance) -> std::optional<bool> {
    const std::uint64_t at = tags[i]->address;
    DiskIo io = disk_.read(at, here.data(), here.size());
    if (io == DiskIo::gone) halt = Halt::diskGone;
    if (io != DiskIo::ok) return std::nullopt;
    io = disk_.read(at + distance, further.data(), further.size());
    if (io == DiskIo::gone) halt = Halt::diskGone;
    if (io != DiskIo::ok) return std::nullopt;
    const CellKind kind = readCell(run_.key, at, here.data()).kind;
    if (kind != CellKind::ours && kind != CellKind::alias) return std::nullopt;
    if (readCell(run_.key, at + distance, further.data()).kind == CellKind::ours) return std::nullopt;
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
    for (std::uint64_t parts = 2; period / parts >= kMiB && halt == Halt::none; ++parts) {
      if (period % parts != 0) continue;
      if (showsAt(i, period / parts) == std::optional<bool>(true)) smallest = period / parts;
    }
    return smallest;
  };
  // Most disks wrap onto their start: a tag in the first smallestGap bytes
  // that shows further on puts the real size within the precision wanted
  // of the period.
  for (std::size_t i = 0; i < tags.size() && tags[i]->address < options_.limits.smallestGap && halt == Halt::none; ++i) {
    if (showsFurtherOn(i) == std::optional<bool>(true)) {
      const std::uint64_t smallest = smallestPeriodShownBy(i);
      if (halt == Halt::none) *realBytes = smallest;
      return halt;
    }
  }
  if (halt != Halt::none) return halt;
  // Otherwise the tags must have left every cache before their places can
  // be told from the places further on.
  if (!last && moved - readings_.movedAtWrite[kRounds] < options_.limits.largestCache) return Halt::none;
  // tags[*low] does not show further on (its place there is the disk's
  // own); tags[high] does, or high is past the comb. Between them, the
  // search takes the tag nearest the middle that gives an answer.
  std::optional<std::size_t> low;
  std::size_t high = tags.size();
  while (halt == Halt::none) {
    const std::size_t from = low ? *low + 1 : 0;
    if (from >= high) break;
    const std::size_t middle = from + (high - from) / 2;
    std::optional<std::size_t> asked;
    std::optional<bool> shows;
    for (std::size_t step = 0; !shows && halt == Halt::none && (middle + step < high || middle >= from + step);
         ++step) {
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
  if (halt != Halt::none) return halt;
  const std::uint64_t wrapPeriod = high < tags.size() ? smallestPeriodShownBy(high) : period;
  if (halt != Halt::none) return halt;
  // Everything below the place where tags[*low] would have shown keeps
  // its own bytes: the real size is at least that.
  *realBytes = low ? tags[*low]->address + wrapPeriod + tagBytes : wrapPeriod;
  return Halt::none;
}

}  // namespace probe
