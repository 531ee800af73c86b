// A journal left by a probe that was cut short (the process killed, the
// power gone, the disk pulled): found by the disk it was written for, not by
// the name the disk had then, and its writes put back.
#pragma once

#include <string>

#include "probe/journal.h"
#include "probe/probe_disk.h"
#include "probe/restore.h"

namespace probe {

enum class RecoveryOutcome {
  otherDisk,    // the journal was written for another disk: nothing touched
  restored,     // every pending write is back; the journal can go
  notRestored,  // some are not (tally says how many): the journal stays
  unreadable,   // the disk's first MiB cannot be read, so it is not known whose it is
};

struct Recovery {
  RecoveryOutcome outcome = RecoveryOutcome::otherDisk;
  RestoreTally tally;
};

// Puts back the pending writes of a journal read back when it belongs to
// this disk: same size, same identity and, once the journal's original
// bytes are laid over it, the first MiB the journal recorded.
[[nodiscard]] Recovery recoverJournal(ProbeDisk& disk, const std::string& identity, const JournalContent& content);

}  // namespace probe
