// The probe's one way to write to the disk: the original bytes of every
// place go to the journal, the journal is synced, and only then are the
// places written. Each place written stays pending, to be put back at the
// end, until it is known to hold its own bytes again.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "probe/journal.h"
#include "probe/probe_disk.h"
#include "probe/probe_run.h"
#include "probe/restore.h"

namespace probe {

// Counts one request's outcome; a request the disk answered neither way
// (it went away) is not counted.
void noteOutcome(ProbeErrors* errors, DiskIo io, std::uint64_t address);

class DiskWriter {
 public:
  DiskWriter(ProbeDisk& disk, JournalSink& sink) : disk_(disk), journal_(&sink) {}

  // The journal's header, synced.
  [[nodiscard]] bool begin(const JournalHeader& header);
  // Records the original bytes of every place (address and original) in
  // the journal, in order, numbers them, and syncs the journal. False when
  // the journal could not take them: nothing may be written then.
  [[nodiscard]] bool save(std::vector<JournalWrite>* places);
  // Writes `bytes` (as long as the original) over a place save() took. The
  // place is pending from then on, also where the disk refused the write
  // or went away during it: part of it may have reached the medium.
  [[nodiscard]] DiskIo writeOver(JournalWrite saved, const unsigned char* bytes);
  // Writes a place's original bytes back over it, as data moved through
  // the disk; pending as writeOver's until settled.
  [[nodiscard]] DiskIo writeBack(JournalWrite saved);
  // Pending places (by journal number) hold their original bytes again:
  // not put back at the end. Their restore records go to the journal in
  // one append.
  void settle(const std::vector<std::uint64_t>& numbers);
  // A pending place by its journal number.
  [[nodiscard]] const JournalWrite* pending(std::uint64_t number) const;
  // The original bytes of the latest pending place at `address` that is
  // `length` bytes long, if any.
  [[nodiscard]] const JournalWrite* pendingAt(std::uint64_t address, std::uint64_t length) const;
  // Puts back every pending place, the latest first; key is the run's.
  [[nodiscard]] RestoreTally restorePending(std::uint64_t key);

  std::uint64_t writtenBytes() const { return written_; }
  const ProbeErrors& writeErrors() const { return errors_; }

 private:
  [[nodiscard]] DiskIo write(JournalWrite saved, const unsigned char* bytes);

  ProbeDisk& disk_;
  JournalWriter journal_;
  std::map<std::uint64_t, JournalWrite> pending_;  // by journal number
  std::multimap<std::uint64_t, std::uint64_t> pendingByAddress_;  // address: journal number
  std::uint64_t written_ = 0;                      // writes the disk took, restores included
  ProbeErrors errors_;
};

}  // namespace probe
