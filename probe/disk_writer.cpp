#include "probe/disk_writer.h"

namespace probe {

void noteOutcome(ProbeErrors* errors, DiskIo io, std::uint64_t address) {
  if (io == DiskIo::ok) {
    ++errors->succeeded;
  } else if (io == DiskIo::failed) {
    // The lowest address, not the first in time: units and moves go in a
    // random order, and where the errors begin is what tells the disk.
    if (errors->failed++ == 0 || address < errors->first) errors->first = address;
  }
}

bool DiskWriter::begin(const JournalHeader& header) { return journal_.begin(header) && journal_.sync(); }

bool DiskWriter::save(std::vector<JournalWrite>* places) {
  return journal_.recordWrites(places) && journal_.sync();
}

DiskIo DiskWriter::write(JournalWrite saved, const unsigned char* bytes) {
  const std::uint64_t address = saved.address;
  const std::size_t length = saved.original.size();
  const DiskIo io = disk_.write(address, bytes, length);
  noteOutcome(&errors_, io, address);
  if (io == DiskIo::ok) written_ += length;
  pendingByAddress_.emplace(address, saved.number);
  pending_.emplace(saved.number, std::move(saved));
  return io;
}

DiskIo DiskWriter::writeOver(JournalWrite saved, const unsigned char* bytes) { return write(std::move(saved), bytes); }

DiskIo DiskWriter::writeBack(JournalWrite saved) {
  const unsigned char* original = saved.original.data();  // stays where it is as `saved` moves
  return write(std::move(saved), original);
}

const JournalWrite* DiskWriter::pending(std::uint64_t number) const {
  const auto found = pending_.find(number);
  return found == pending_.end() ? nullptr : &found->second;
}

void DiskWriter::settle(const std::vector<std::uint64_t>& numbers) {
  // A restore record that does not reach the journal only means that the
  // place is put back once more by a later restore, to the same bytes.
  (void)journal_.recordRestored(numbers);
  for (const std::uint64_t number : numbers) {
    const auto found = pending_.find(number);
    if (found == pending_.end()) continue;
    const auto [from, to] = pendingByAddress_.equal_range(found->second.address);
    for (auto it = from; it != to; ++it) {
      if (it->second == number) {
        pendingByAddress_.erase(it);
        break;
      }
    }
    pending_.erase(found);
  }
}

const JournalWrite* DiskWriter::pendingAt(std::uint64_t address, std::uint64_t length) const {
  const JournalWrite* latest = nullptr;
  const auto [from, to] = pendingByAddress_.equal_range(address);
  for (auto it = from; it != to; ++it) {
    const JournalWrite& write = pending_.find(it->second)->second;  // every number here is pending
    if (write.original.size() == length && (!latest || write.number > latest->number)) latest = &write;
  }
  return latest;
}

RestoreTally DiskWriter::restorePending(std::uint64_t key) {
  std::vector<const JournalWrite*> writes;
  for (const auto& [number, write] : pending_) writes.push_back(&write);
  const RestoreTally tally = restoreWrites(disk_, key, writes, &journal_);
  written_ += tally.writtenBytes;
  return tally;
}

}  // namespace probe
