#include "probe/recovery.h"

#include <algorithm>
#include <vector>

namespace probe {

Recovery recoverJournal(ProbeDisk& disk, const std::string& identity, const JournalContent& content) {
  Recovery recovery;
  // A journal of another size or identity is not this disk's; its first
  // MiB need not be read for that.
  if (content.header.diskBytes != disk.bytes() || content.header.identity != identity) return recovery;
  std::vector<unsigned char> head(static_cast<std::size_t>(std::min(disk.bytes(), kFirstBytesHashed)));
  if (disk.read(0, head.data(), head.size()) != DiskIo::ok) {
    recovery.outcome = RecoveryOutcome::unreadable;
    return recovery;
  }
  if (!journalFitsDisk(content, disk.bytes(), identity, head.data(), head.size())) return recovery;
  recovery.tally = restoreWrites(disk, content.header.key, pendingWrites(content), nullptr);
  const bool complete = recovery.tally.failed == 0 && !recovery.tally.gone;
  recovery.outcome = complete ? RecoveryOutcome::restored : RecoveryOutcome::notRestored;
  return recovery;
}

}  // namespace probe
