/*
 * Puts back, on this disk, the journals an earlier probe left in the state folder, and picks a
 * free file name for a new journal. recoverLeftJournals walks the files platform::journalsIn
 * lists, parses each and hands it to recoverJournal, removing those it restored; it stops at the
 * first that is not restored, or that cannot be read under this disk's own name.
 */
#include "probe/left_journals.h"

#include <algorithm>

#include "platform/raw_device.h"
#include "probe/journal.h"

namespace probe {
namespace {

// The journal's file for a disk: its name made a file name.
std::string journalPath(const std::string& folder, const std::string& diskName) {
  std::string name = diskName;
  // A name such as "/dev/sdb" becomes "sdb", giving "probe-sdb.journal" in the folder.
  if (name.rfind("/dev/", 0) == 0) name.erase(0, 5);
  for (char& c : name) {
    if (c == '/' || c == '\\' || c == ':' || c == '?' || c == '*') c = '_';
  }
  // A folder holding a backslash is taken to use backslashes, so the joined path keeps one kind.
  const char separator = folder.find('\\') != std::string::npos ? '\\' : '/';
  return folder + separator + "probe-" + name + ".journal";
}

}  // namespace

std::string newJournalPath(const std::string& folder, const std::string& diskName) {
  const std::vector<std::string> left = platform::journalsIn(folder);
  const std::string plain = journalPath(folder, diskName);
  const auto taken = [&left](const std::string& path) { return std::find(left.begin(), left.end(), path) != left.end(); };
  if (!taken(plain)) return plain;
  const std::string stem = plain.substr(0, plain.size() - std::string(".journal").size());
  // Counts from 2 ("probe-sdb-2.journal", then "-3"), and ends because the list of names left is
  // finite.
  for (int n = 2;; ++n) {
    const std::string path = stem + "-" + std::to_string(n) + ".journal";
    if (!taken(path)) return path;
  }
}

LeftJournals recoverLeftJournals(ProbeDisk& disk, const std::string& identity, const std::string& diskName,
                                 const std::string& folder) {
  LeftJournals left;
  const std::string ownName = journalPath(folder, diskName);
  for (const std::string& path : platform::journalsIn(folder)) {
    LeftJournal journal;
    journal.path = path;
    std::string text;
    JournalContent content;
    if (!platform::readJournal(path, &text) || !parseJournal(text, &content)) {
      // Whose it is cannot be told; under this disk's own name it may be
      // this disk's, so nothing is written over it.
      if (path != ownName) continue;
      journal.unreadable = true;
      left.journals.push_back(journal);
      left.outcome = LeftJournalsOutcome::refused;
      return left;
    }
    journal.recovery = recoverJournal(disk, identity, content);
    // Another disk's journal is neither listed nor touched, and the search goes on.
    if (journal.recovery.outcome == RecoveryOutcome::otherDisk) continue;
    if (journal.recovery.outcome != RecoveryOutcome::restored) {
      left.journals.push_back(journal);
      left.outcome = LeftJournalsOutcome::notRestored;
      return left;
    }
    // A failed removal still leaves the outcome restored; removed records it.
    journal.removed = platform::removeJournal(path);
    left.journals.push_back(journal);
    left.outcome = LeftJournalsOutcome::restored;
  }
  return left;
}

}  // namespace probe
