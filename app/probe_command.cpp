#include "app/probe_command.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <random>
#include <vector>

#include "messages/catalogue.h"
#include "messages/console_output.h"
#include "platform/platform.h"
#include "platform/raw_device.h"
#include "probe/journal.h"
#include "probe/probe_run.h"
#include "probe/raw_disk.h"
#include "probe/recovery.h"
#include "probe/restore.h"

namespace {

// A line on standard error, after what standard output has so far.
template <typename... Arguments>
void notice(MessageId n, Arguments... arguments) {
  printNotice(messageString(n, arguments...).c_str());
}

// Why a probe or a restore cannot go on: the user reads it in their
// language, the report keeps it in English.
struct Reason {
  std::string shown;
  std::string english;
};

template <typename... Arguments>
Reason reasonOf(MessageId n, Arguments... arguments) {
  return Reason{messageString(n, arguments...), englishString(n, arguments...)};
}

MessageId refusalReason(platform::RawRefusal refusal) {
  switch (refusal) {
    case platform::RawRefusal::notFound: return kMsgDiskNotFound;
    case platform::RawRefusal::notWholeDevice: return kMsgDiskNotWhole;
    case platform::RawRefusal::mounted: return kMsgDiskMounted;
    case platform::RawRefusal::inUse: return kMsgDiskInUse;
    case platform::RawRefusal::systemDisk: return kMsgDiskHoldsSystem;
    case platform::RawRefusal::notPermitted: return kMsgDiskNeedsRoot;
    case platform::RawRefusal::failed:
    case platform::RawRefusal::none: break;
  }
  return kMsgDiskNotOpened;
}

Reason refusalText(const platform::RawOpen& open) {
  Reason why = reasonOf(refusalReason(open.refusal));
  if (!open.detail.empty()) {
    why.shown += " (" + open.detail + ")";
    why.english += " (" + open.detail + ")";
  }
  return why;
}

// The journals' folder, made when missing; or why there is none.
bool findJournalFolder(std::string* folder, Reason* why) {
  const platform::JournalFolder found = platform::probeStateFolder();
  *folder = found.path;
  if (!found.path.empty()) return true;
  if (found.wanted.empty()) {
    *why = reasonOf(kMsgJournalNoFolder);
  } else if (found.readOnly) {
    *why = reasonOf(kMsgJournalFolderReadOnly, found.wanted.c_str());
  } else {
    *why = reasonOf(kMsgJournalFolderNotMade, found.wanted.c_str());
  }
  return false;
}

// The journal's file for a disk: its name made a file name.
std::string journalPath(const std::string& folder, const std::string& device) {
  std::string name = device;
  if (name.rfind("/dev/", 0) == 0) name.erase(0, 5);
  for (char& c : name) {
    if (c == '/' || c == '\\' || c == ':' || c == '?' || c == '*') c = '_';
  }
  const char separator = folder.find('\\') != std::string::npos ? '\\' : '/';
  return folder + separator + "probe-" + name + ".journal";
}

// A name for a new journal of this disk that no journal left in the folder
// has: one of another disk that once had this disk's name stays as it is.
std::string freshJournalPath(const std::string& folder, const std::string& device,
                             const std::vector<std::string>& left) {
  const std::string plain = journalPath(folder, device);
  const auto taken = [&left](const std::string& path) { return std::find(left.begin(), left.end(), path) != left.end(); };
  if (!taken(plain)) return plain;
  const std::string stem = plain.substr(0, plain.size() - std::string(".journal").size());
  for (int n = 2;; ++n) {
    const std::string path = stem + "-" + std::to_string(n) + ".journal";
    if (!taken(path)) return path;
  }
}

std::uint64_t mibOf(std::uint64_t bytes) { return bytes >> 20; }
unsigned long long mibShown(std::uint64_t bytes) { return static_cast<unsigned long long>(mibOf(bytes)); }

void printPlacesNotKept(const probe::PlacesNotKept& places) {
  if (places.count == 0) return;
  writeMessage(stdout, kMsgProbePlacesNotKept, static_cast<unsigned long long>(places.count), mibShown(places.lowest),
               mibShown(places.highest));
}

// The most a journal holds: the original bytes of every place the probe
// writes, which its budget keeps under 300 MiB, with the records around them.
constexpr std::uint64_t kJournalBytesAtMost = 300 * probe::kMiB;

// Opens the disk, or says why not on standard error (cannot: the line
// that says for what) and in why.
std::unique_ptr<probe::RawDisk> openDisk(const std::string& name, MessageId cannot, Reason* why) {
  const platform::RawOpen open = platform::openRawDevice(name.c_str());
  if (open.device == nullptr) {
    *why = refusalText(open);
    notice(cannot, name.c_str(), why->shown.c_str());
    return nullptr;
  }
  return std::make_unique<probe::RawDisk>(open.device);
}

enum class JournalOutcome { none, restored, refused, notRestored };

// Every journal an earlier probe of this disk left, found by the disk it
// was written for, whatever the disk was called then: its writes put back
// and the journal removed. Journals of other disks stay as they are.
JournalOutcome recoverLeftJournals(probe::RawDisk& disk, const std::string& folder) {
  const platform::RawFacts& facts = disk.facts();
  JournalOutcome outcome = JournalOutcome::none;
  const std::string ownName = journalPath(folder, facts.name);
  for (const std::string& path : platform::journalsIn(folder)) {
    std::string text;
    probe::JournalContent content;
    if (!platform::readJournal(path, &text) || !probe::parseJournal(text, &content)) {
      // Whose it is cannot be told; under this disk's own name it may be
      // this disk's, so nothing is written over it.
      if (path != ownName) continue;
      notice(kMsgJournalUnreadableLeft, path.c_str());
      return JournalOutcome::refused;
    }
    const probe::Recovery recovery = probe::recoverJournal(disk, facts.identity, content);
    switch (recovery.outcome) {
      case probe::RecoveryOutcome::otherDisk:
        continue;
      case probe::RecoveryOutcome::unreadable:
        notice(kMsgJournalFirstMiBUnreadable, facts.name.c_str(), path.c_str());
        return JournalOutcome::notRestored;
      case probe::RecoveryOutcome::notRestored:
        notice(kMsgJournalNotRestored, static_cast<unsigned long long>(recovery.tally.failed),
               facts.name.c_str(), path.c_str(), facts.name.c_str());
        return JournalOutcome::notRestored;
      case probe::RecoveryOutcome::restored:
        break;
    }
    if (!platform::removeJournal(path)) {
      notice(kMsgJournalNotRemoved, path.c_str());
    }
    writeMessage(stdout, kMsgRestoreDone, static_cast<unsigned long long>(recovery.tally.restored),
                 facts.name.c_str());
    printPlacesNotKept(recovery.tally.notKept);
    outcome = JournalOutcome::restored;
  }
  return outcome;
}

const char* verdictWord(probe::ProbeVerdict verdict) {
  switch (verdict) {
    case probe::ProbeVerdict::genuine: return "genuine";
    case probe::ProbeVerdict::counterfeit: return "counterfeit";
    case probe::ProbeVerdict::failing: return "failing";
    case probe::ProbeVerdict::writeProtected: return "write-protected";
    case probe::ProbeVerdict::stopped: return "stopped";
    case probe::ProbeVerdict::error: break;
  }
  return "error";
}

const char* kindWord(probe::FakeKind kind) {
  switch (kind) {
    case probe::FakeKind::wrap: return "wrap";
    case probe::FakeKind::drop: return "drop";
    case probe::FakeKind::other: return "other";
    case probe::FakeKind::none: break;
  }
  return "";
}

MessageId kindLine(probe::FakeKind kind) {
  switch (kind) {
    case probe::FakeKind::wrap: return kMsgProbeKindWrap;
    case probe::FakeKind::drop: return kMsgProbeKindDrop;
    case probe::FakeKind::other:
    case probe::FakeKind::none: break;
  }
  return kMsgProbeKindOther;
}

MessageId failureText(probe::ProbeFailure failure) {
  switch (failure) {
    case probe::ProbeFailure::unsupportedDisk: return kMsgProbeTooSmall;
    case probe::ProbeFailure::noRoom: return kMsgProbeNoRoom;
    case probe::ProbeFailure::diskGone: return kMsgProbeDiskGone;
    case probe::ProbeFailure::journalFailed: return kMsgProbeJournalFailed;
    case probe::ProbeFailure::firstMiBUnreadable: return kMsgProbeFirstMiBUnreadable;
    case probe::ProbeFailure::roundsDisagree:
    case probe::ProbeFailure::none: break;
  }
  return kMsgProbeRoundsDisagree;
}

void printVerdict(const probe::ProbeResult& result, const std::string& name, const probe::ProbeLimits& limits) {
  const unsigned long long claimed = mibShown(result.claimedBytes);
  writeMessage(stdout, kMsgProbeDisk, name.c_str(), claimed);
  switch (result.verdict) {
    case probe::ProbeVerdict::genuine:
      writeMessage(stdout, kMsgProbeNoSign);
      writeMessage(stdout, kMsgProbeAssumptions, mibShown(limits.largestCache));
      writeMessage(stdout, kMsgProbeCacheNotSeen);
      break;
    case probe::ProbeVerdict::counterfeit: {
      const unsigned long long real = mibShown(result.realBytes);
      writeMessage(stdout, kMsgProbeCounterfeit, real, claimed);
      writeMessage(stdout, kMsgProbeRealSize, real);
      writeMessage(stdout, kindLine(result.kind));
      if (result.cacheKnown) {
        writeMessage(stdout, kMsgProbeCacheSize, mibShown(result.cacheBytes));
      } else {
        writeMessage(stdout, kMsgProbeCacheNotMeasured);
      }
      break;
    }
    case probe::ProbeVerdict::failing:
      writeMessage(stdout, kMsgProbeFailing);
      break;
    case probe::ProbeVerdict::writeProtected:
      writeMessage(stdout, kMsgProbeWriteProtected);
      break;
    case probe::ProbeVerdict::stopped:
      writeMessage(stdout, kMsgProbeStopped);
      break;
    case probe::ProbeVerdict::error:
      writeMessage(stdout, kMsgProbeNoAnswer, messageString(failureText(result.failure)).c_str());
      break;
  }
  // Failed requests and lost data are facts whatever the verdict.
  const probe::DiskTrouble& trouble = result.trouble;
  if (trouble.reads.failed > 0 && result.verdict != probe::ProbeVerdict::writeProtected) {
    writeMessage(stdout, kMsgProbeReadErrors, static_cast<unsigned long long>(trouble.reads.failed),
                 mibShown(trouble.reads.first));
  }
  if (trouble.writes.failed > 0 && result.verdict != probe::ProbeVerdict::writeProtected) {
    writeMessage(stdout, kMsgProbeWriteErrors, static_cast<unsigned long long>(trouble.writes.failed),
                 mibShown(trouble.writes.first));
  }
  if (trouble.lost.failed > 0) {
    writeMessage(stdout, kMsgProbeDataLost, static_cast<unsigned long long>(trouble.lost.failed),
                 mibShown(trouble.lost.first), mibShown(trouble.lostLast));
  }
  printPlacesNotKept(result.notKept);
  // Places that keep nothing are not put back: "every byte put back" is
  // said only where every place the probe wrote to is.
  const unsigned long long written = mibShown(result.writtenBytes + (1u << 20) - 1);
  const bool allBack = result.unrestored == 0 && result.notKept.count == 0;
  writeMessage(stdout, allBack ? kMsgProbeTimeAllBack : kMsgProbeTime, result.seconds, written);
}

void fillProbeRecord(const probe::ProbeResult& result, ProbeRecord* record) {
  record->verdict = verdictWord(result.verdict);
  record->claimedMiB = mibOf(result.claimedBytes);
  if (result.verdict == probe::ProbeVerdict::counterfeit) {
    record->realMiB = mibOf(result.realBytes);
    record->kind = kindWord(result.kind);
  }
  if (result.cacheKnown) record->cacheMiB = mibOf(result.cacheBytes);
  record->seconds = result.seconds;
  record->writtenMiB = mibOf(result.writtenBytes + (1u << 20) - 1);
}

RunVerdict runVerdictOf(probe::ProbeVerdict verdict) {
  switch (verdict) {
    case probe::ProbeVerdict::genuine: return RunVerdict::pass;
    case probe::ProbeVerdict::counterfeit:
    case probe::ProbeVerdict::failing:
    case probe::ProbeVerdict::writeProtected: return RunVerdict::fail;
    case probe::ProbeVerdict::stopped: return RunVerdict::stopped;
    case probe::ProbeVerdict::error: break;
  }
  return RunVerdict::error;
}

// A probe refused or failed before it began: the report says why.
int endRefused(RunExtras* extras, const std::string& reason, int status) {
  if (extras) {
    extras->record.probe.emplace();
    extras->runRefused(reason);
  }
  return status;
}

// The progress line, rewritten in place; at most a few times a second.
class ProgressLine {
 public:
  void show(const probe::ProbeProgress& progress) {
    const auto now = std::chrono::steady_clock::now();
    if (shown_ && now - last_ < std::chrono::milliseconds(200)) return;
    last_ = now;
    shown_ = true;
    writeMessage(stdout, kMsgProbeProgress, static_cast<unsigned>(progress.stage),
                 static_cast<unsigned>(progress.stages), static_cast<unsigned>(progress.units),
                 mibShown(progress.movedBytes), progress.seconds);
  }
  void end() {
    if (shown_) writeText(stdout, "\n");
    shown_ = false;
  }

 private:
  bool shown_ = false;
  std::chrono::steady_clock::time_point last_;
};

}  // namespace

int runProbeCommand(const std::string& device, RunExtras* extras) {
  platform::catchStopRequests();
  if (extras) {
    extras->record.probe.emplace();
    extras->record.drive.device = device;
    saveRunFiles(*extras);
  }
  std::string folder;
  Reason why;
  if (!findJournalFolder(&folder, &why)) {
    notice(kMsgProbeCannotProbe, device.c_str(), why.shown.c_str());
    return endRefused(extras, why.english, kProbeRefused);
  }
  const std::unique_ptr<probe::RawDisk> disk = openDisk(device, kMsgProbeCannotProbe, &why);
  if (!disk) return endRefused(extras, "the disk was refused: " + why.english, kProbeRefused);
  const platform::RawFacts& facts = disk->facts();
  if (extras) {
    extras->record.drive.device = facts.name;
    extras->record.drive.totalBytes = static_cast<double>(facts.bytes);
    extras->record.drive.product = facts.identity;
    extras->record.probe->claimedMiB = mibOf(facts.bytes);
    saveRunFiles(*extras);
  }
  if (!disk->ready()) {
    why = reasonOf(kMsgProbeNoBufferMemory);
    notice(kMsgProbeCannotProbe, facts.name.c_str(), why.shown.c_str());
    return endRefused(extras, why.english, kProbeFailed);
  }
  switch (recoverLeftJournals(*disk, folder)) {
    case JournalOutcome::refused:
      return endRefused(extras, "a file in the journal folder that cannot be read is in the way", kProbeRefused);
    case JournalOutcome::notRestored:
      return endRefused(extras, "a journal of an earlier probe could not be put back", kProbeNotRestored);
    case JournalOutcome::none:
    case JournalOutcome::restored:
      break;
  }
  // The journal is checked for room before the first write: a folder
  // found full halfway would stop the probe with bytes to put back.
  const platform::FolderRoom room = platform::journalFolderRoom(folder);
  if (room.readOnly || room.freeBytes < kJournalBytesAtMost) {
    why = room.readOnly ? reasonOf(kMsgJournalFolderReadOnly, folder.c_str())
                        : reasonOf(kMsgJournalFolderFull, folder.c_str(), mibShown(room.freeBytes),
                                   mibShown(kJournalBytesAtMost));
    notice(kMsgProbeCannotProbe, facts.name.c_str(), why.shown.c_str());
    return endRefused(extras, why.english, kProbeRefused);
  }
  const std::string path = freshJournalPath(folder, facts.name, platform::journalsIn(folder));
  probe::FileJournal journal(platform::createJournal(path));
  if (!journal.isOpen()) {
    why = reasonOf(kMsgJournalNotMade, path.c_str());
    notice(kMsgProbeCannotProbe, facts.name.c_str(), why.shown.c_str());
    return endRefused(extras, why.english, kProbeFailed);
  }
  probe::ProbeOptions options;
  std::random_device entropy;
  options.seed = (static_cast<std::uint64_t>(entropy()) << 32) ^ entropy() ^
                 static_cast<std::uint64_t>(std::chrono::system_clock::now().time_since_epoch().count());
  options.name = facts.name;
  options.identity = facts.identity;
  options.stopRequested = [] { return platform::stopRequested(); };
  ProgressLine progress;
  options.progress = [&progress](const probe::ProbeProgress& now) { progress.show(now); };

  writeMessage(stdout, kMsgProbeStart, facts.name.c_str(), facts.identity.c_str(), path.c_str());
  const probe::ProbeResult result = probe::runProbe(*disk, journal, options);
  progress.end();
  journal.close();
  if (result.unrestored == 0 && !platform::removeJournal(path)) notice(kMsgJournalNotRemoved, path.c_str());
  printVerdict(result, facts.name, options.limits);

  int status = kProbeFailed;
  if (result.verdict == probe::ProbeVerdict::genuine) status = kProbeGenuine;
  if (result.verdict == probe::ProbeVerdict::counterfeit) status = kProbeCounterfeit;
  if (result.verdict == probe::ProbeVerdict::failing || result.verdict == probe::ProbeVerdict::writeProtected) {
    status = kProbeFailingDisk;
  }
  if (result.unrestored != 0) {
    notice(kMsgProbeNotRestored, static_cast<unsigned long long>(result.unrestored), facts.name.c_str(),
           path.c_str(), facts.name.c_str());
    status = kProbeNotRestored;
  }
  if (extras) {
    fillProbeRecord(result, &*extras->record.probe);
    if (result.verdict == probe::ProbeVerdict::error) {
      extras->record.verdict = RunVerdict::error;
      extras->record.errorReason = messageText(Language::English, failureText(result.failure));
    }
    extras->runEnds(runVerdictOf(result.verdict));
  }
  return status;
}

namespace {

// korvel --restore without a disk: the journals left, and whose they are.
int listLeftJournals(const std::string& folder) {
  const std::vector<std::string> paths = platform::journalsIn(folder);
  std::size_t listed = 0;
  for (const std::string& path : paths) {
    std::string text;
    probe::JournalContent content;
    if (!platform::readJournal(path, &text) || !probe::parseJournal(text, &content)) {
      notice(kMsgJournalUnreadable, path.c_str());
      continue;
    }
    writeMessage(stdout, kMsgJournalLeft, path.c_str(), content.header.name.c_str(),
                 content.header.identity.c_str(), mibShown(content.header.diskBytes),
                 static_cast<unsigned long long>(probe::pendingWrites(content).size()));
    ++listed;
  }
  if (listed == 0) {
    writeMessage(stdout, kMsgNoJournalLeft, folder.c_str());
  } else {
    writeMessage(stdout, kMsgJournalHowToRestore);
  }
  return 0;
}

}  // namespace

int runRestoreCommand(const std::string& device) {
  platform::catchStopRequests();
  std::string folder;
  Reason why;
  if (!findJournalFolder(&folder, &why)) {
    if (device.empty()) {
      notice(kMsgProbeNotice, why.shown.c_str());
    } else {
      notice(kMsgProbeCannotRestore, device.c_str(), why.shown.c_str());
    }
    return kProbeRefused;
  }
  if (device.empty()) return listLeftJournals(folder);
  const std::unique_ptr<probe::RawDisk> disk = openDisk(device, kMsgProbeCannotRestore, &why);
  if (!disk) return kProbeRefused;
  const platform::RawFacts& facts = disk->facts();
  if (!disk->ready()) {
    notice(kMsgProbeCannotRestore, facts.name.c_str(), messageString(kMsgProbeNoBufferMemory).c_str());
    return kProbeFailed;
  }
  switch (recoverLeftJournals(*disk, folder)) {
    case JournalOutcome::none:
      writeMessage(stdout, kMsgRestoreNothing, folder.c_str(), facts.name.c_str());
      return 0;
    case JournalOutcome::restored:
      return 0;
    case JournalOutcome::refused:
      return kProbeRefused;
    case JournalOutcome::notRestored:
      break;
  }
  return kProbeNotRestored;
}

int probeExitStatus(int probeStatus, bool reportFailed) {
  if (!reportFailed) return probeStatus;
  if (probeStatus == kProbeGenuine) return kProbeGenuineUnreported;
  if (probeStatus == kProbeCounterfeit) return kProbeCounterfeitUnreported;
  return probeStatus;
}
