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

struct RestoreTally {
  std::size_t restored = 0;
  std::size_t failed = 0;     // written back, but the disk does not give them back
  bool gone = false;          // the disk stopped answering: the rest was not tried
  std::uint64_t writtenBytes = 0;
};

// Restores the writes given (in the order they were written) from last to
// first. A restore counts when the disk reads back the original bytes, also
// where the write itself was refused (a place that never kept our data).
// With marks, a restore record is appended for each one done.
[[nodiscard]] RestoreTally restoreWrites(ProbeDisk& disk, const std::vector<const JournalWrite*>& writes,
                           JournalWriter* marks);

// The writes of a journal read back that have no restore record, in order.
[[nodiscard]] std::vector<const JournalWrite*> pendingWrites(const JournalContent& content);

// Whether the disk is the one the journal was written for: same size and
// identity, and its first MiB as it was before the probe once the journal's
// original bytes are laid over it (where a disk that wraps put a cell
// written elsewhere, over it too).
[[nodiscard]] bool journalFitsDisk(const JournalContent& content, std::uint64_t diskBytes, const std::string& identity,
                     const unsigned char* firstBytes, std::size_t length);

}  // namespace probe
