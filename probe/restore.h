// Putting the disk's own bytes back: write records in the reverse order of
// writing (on a disk that wraps, a later write landed on an earlier place),
// each one read back and compared.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "probe/journal.h"
#include "probe/probe_disk.h"

namespace probe {

// Places that keep nothing written to them: after the original bytes were
// written back they read back neither those nor anything this probe wrote
// there (past the real size of a counterfeit that loses writes and reads
// back random bytes). Nothing written there can be put back, and nothing
// the disk keeps was changed.
struct PlacesNotKept {
  std::size_t count = 0;
  std::uint64_t lowest = 0;   // count > 0: the address of the lowest
  std::uint64_t highest = 0;  // ... and of the highest
};

struct RestoreTally {
  std::size_t restored = 0;
  // Not back: the place still holds what the probe wrote (the disk kept
  // that and refuses the original), or it could not be read.
  std::size_t failed = 0;
  PlacesNotKept notKept;
  bool gone = false;          // the disk stopped answering: the rest was not tried
  std::uint64_t writtenBytes = 0;
};

// Restores the writes given (in the order they were written) from last to
// first; key is the run's (the journal header's), to know the probe's own
// cells. A restore counts when the disk reads back the original bytes, also
// where the write itself was refused (a place that never kept our data).
// With marks, a restore record is appended for each one done.
[[nodiscard]] RestoreTally restoreWrites(ProbeDisk& disk, std::uint64_t key,
                                         const std::vector<const JournalWrite*>& writes, JournalWriter* marks);

// The writes of a journal read back that have no restore record, in order.
[[nodiscard]] std::vector<const JournalWrite*> pendingWrites(const JournalContent& content);

// Whether the disk is the one the journal was written for: same size and
// identity, and its first MiB as it was before the probe once the journal's
// original bytes are laid over it (where a disk that wraps put a cell
// written elsewhere, over it too).
[[nodiscard]] bool journalFitsDisk(const JournalContent& content, std::uint64_t diskBytes, const std::string& identity,
                                   const unsigned char* firstBytes, std::size_t length);

}  // namespace probe
