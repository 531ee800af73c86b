#include "probe/restore.h"

#include <algorithm>
#include <cstring>
#include <set>

#include "probe/cell.h"

namespace probe {
namespace {

enum class PutBack { back, differs, unread, gone };

// Writes the original bytes and reads them back into scratch.
PutBack putBack(ProbeDisk& disk, const JournalWrite& write, std::vector<unsigned char>* scratch,
                std::uint64_t* writtenBytes) {
  const std::size_t length = write.original.size();
  scratch->resize(length);
  const DiskIo wrote = disk.write(write.address, write.original.data(), length);
  if (wrote == DiskIo::gone) return PutBack::gone;
  if (wrote == DiskIo::ok) *writtenBytes += length;
  const DiskIo read = disk.read(write.address, scratch->data(), length);
  if (read == DiskIo::gone) return PutBack::gone;
  if (read != DiskIo::ok) return PutBack::unread;
  return std::memcmp(scratch->data(), write.original.data(), length) == 0 ? PutBack::back : PutBack::differs;
}

// Whether bytes read at address hold any cell this run wrote, there or
// elsewhere: a place that still shows the probe's data has kept a write.
bool holdsCellOfRun(std::uint64_t key, std::uint64_t address, const std::vector<unsigned char>& bytes) {
  for (std::size_t at = 0; at + kCellBytes <= bytes.size(); at += kCellBytes) {
    const CellKind kind = readCell(key, address + at, bytes.data() + at).kind;
    if (kind == CellKind::ours || kind == CellKind::alias) return true;
  }
  return false;
}

void noteNotKept(PlacesNotKept* places, std::uint64_t address) {
  if (places->count++ == 0) {
    places->lowest = places->highest = address;
    return;
  }
  places->lowest = std::min(places->lowest, address);
  places->highest = std::max(places->highest, address);
}

}  // namespace

RestoreTally restoreWrites(ProbeDisk& disk, std::uint64_t key, const std::vector<const JournalWrite*>& writes,
                           JournalWriter* marks) {
  RestoreTally tally;
  std::vector<unsigned char> scratch;
  for (auto it = writes.rbegin(); it != writes.rend(); ++it) {
    const JournalWrite& write = **it;
    PutBack outcome = putBack(disk, write, &scratch, &tally.writtenBytes);
    // A second try for a transfer that failed once; a disk that is gone is
    // not asked again.
    if (outcome == PutBack::differs || outcome == PutBack::unread) {
      outcome = putBack(disk, write, &scratch, &tally.writtenBytes);
    }
    switch (outcome) {
      case PutBack::gone:
        tally.gone = true;
        tally.failed += static_cast<std::size_t>(writes.rend() - it);
        break;
      case PutBack::back:
        ++tally.restored;
        if (marks) (void)marks->recordRestored(write.number);
        continue;
      case PutBack::differs:
        // Read back, twice, as neither the original nor the probe's data:
        // the place keeps nothing written to it. One that still shows the
        // probe's data kept that, and refuses the original.
        if (holdsCellOfRun(key, write.address, scratch)) {
          ++tally.failed;
        } else {
          noteNotKept(&tally.notKept, write.address);
        }
        continue;
      case PutBack::unread:
        ++tally.failed;
        continue;
    }
    break;
  }
  // A restore record that did not reach the journal only means the place
  // is put back once more later, to the same bytes.
  if (marks) (void)marks->sync();
  return tally;
}

std::vector<const JournalWrite*> pendingWrites(const JournalContent& content) {
  const std::set<std::uint64_t> restored(content.restored.begin(), content.restored.end());
  std::vector<const JournalWrite*> pending;
  for (const JournalWrite& write : content.writes) {
    if (!restored.count(write.number)) pending.push_back(&write);
  }
  return pending;
}

bool journalFitsDisk(const JournalContent& content, std::uint64_t diskBytes, const std::string& identity,
                     const unsigned char* firstBytes, std::size_t length) {
  const JournalHeader& header = content.header;
  if (header.diskBytes != diskBytes || header.identity != identity) return false;
  if (length != std::min<std::uint64_t>(diskBytes, kFirstBytesHashed)) return false;
  // The head as it was: each place the probe wrote to gets the bytes kept
  // for it, the earliest record last.
  std::vector<unsigned char> before(firstBytes, firstBytes + length);
  for (auto it = content.writes.rbegin(); it != content.writes.rend(); ++it) {
    const std::uint64_t start = it->address;
    if (start >= length) continue;
    const std::size_t count = static_cast<std::size_t>(std::min<std::uint64_t>(it->original.size(), length - start));
    std::memcpy(before.data() + start, it->original.data(), count);
  }
  // On a disk that wraps, a cell written far away may sit in the head: the
  // bytes kept for its own address are the ones it covered. Those may be a
  // cell of an earlier write again, so a few times over.
  for (int pass = 0; pass < 4; ++pass) {
    bool replaced = false;
    for (std::size_t at = 0; at + kCellBytes <= length; at += kCellBytes) {
      const CellReading cell = readCell(header.key, at, before.data() + at);
      if (cell.kind != CellKind::alias) continue;
      for (const JournalWrite& write : content.writes) {
        if (cell.address >= write.address && cell.address + kCellBytes <= write.address + write.original.size()) {
          std::memcpy(before.data() + at, write.original.data() + (cell.address - write.address), kCellBytes);
          replaced = true;
          break;
        }
      }
    }
    if (!replaced) break;
  }
  return firstBytesHash(before.data(), before.size()) == header.firstMiBHash;
}

}  // namespace probe
