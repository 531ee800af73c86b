// The journals in the state folder: the name a new one gets, and those an
// earlier probe left (killed, the power gone, the disk pulled) put back on
// the disk they were written for, whatever that disk was called then.
#pragma once

#include <string>
#include <vector>

#include "probe/probe_disk.h"
#include "probe/recovery.h"

namespace probe {

// A path in the folder for a new journal of the disk named: its name made
// a file name, numbered where a journal left there (of another disk that
// once had this name) already has it.
[[nodiscard]] std::string newJournalPath(const std::string& folder, const std::string& diskName);

// One journal of this disk, or one that may be: what became of it.
struct LeftJournal {
  std::string path;
  // The file cannot be read as a journal and has this disk's name: whose
  // it is cannot be told, so nothing was written and it stays.
  bool unreadable = false;
  Recovery recovery;     // unless unreadable
  bool removed = false;  // restored: the journal is gone
};

enum class LeftJournalsOutcome {
  none,         // no journal of this disk
  restored,     // each one put back and removed (or to be removed by hand)
  refused,      // a journal under this disk's name cannot be read
  notRestored,  // one was not put back (whole): it stays
};

struct LeftJournals {
  LeftJournalsOutcome outcome = LeftJournalsOutcome::none;
  std::vector<LeftJournal> journals;  // of this disk, in order; the last one ended the search unless restored
};

// Puts back the journals left in the folder for this disk (identity, as
// its journals record it; name, as it is called now), in the order of
// their names, until one cannot be; journals of other disks stay as they
// are.
[[nodiscard]] LeftJournals recoverLeftJournals(ProbeDisk& disk, const std::string& identity,
                                               const std::string& diskName, const std::string& folder);

}  // namespace probe
