/*
 * Runs the quick probe of a whole disk and the restore of what earlier probes left, and ranks
 * their exit statuses. runProbeCommand finds the journal folder and opens the disk through
 * startProbe, which first puts back any journals an earlier probe of the disk left. It then checks
 * that the folder has room for one journal. probeOpenedDisk creates a fresh journal, runs
 * probe::runProbe, and removes the journal only when nothing is left unrestored. runRestoreCommand
 * shares openDisk and putBackLeftJournals, or lists the journals when no disk is named. When
 * extras is given, each refusal or result is recorded there.
 */
#include "app/probe_command.h"

#include <chrono>
#include <memory>
#include <random>

#include "app/probe_output.h"
#include "platform/platform.h"
#include "platform/raw_device.h"
#include "probe/left_journals.h"
#include "probe/probe_run.h"
#include "probe/raw_disk.h"

namespace {

// Opens the disk, or says why not on standard error (cannot: the line
// that says for what) and in why.
std::unique_ptr<probe::RawDisk> openDisk(const std::string& name, MessageId cannot, Reason* why) {
  // On failure, why is filled from refusalReason(open), and its shown text goes into the notice.
  const platform::RawOpen open = platform::openRawDevice(name.c_str());
  if (open.device == nullptr) {
    *why = refusalReason(open);
    probeNotice(cannot, name.c_str(), why->shown.c_str());
    return nullptr;
  }
  // The opened device is handed to RawDisk, which the returned pointer owns.
  return std::make_unique<probe::RawDisk>(open.device);
}

// Every journal an earlier probe of this disk left, put back and told.
probe::LeftJournalsOutcome putBackLeftJournals(probe::RawDisk& disk, const std::string& folder) {
  const platform::RawFacts& facts = disk.facts();
  // The disk's identity and name are passed along with the folder; the outcome is returned after
  // tellLeftJournals has printed what happened.
  const probe::LeftJournals left = probe::recoverLeftJournals(disk, facts.identity, facts.name, folder);
  tellLeftJournals(left, facts.name);
  return left.outcome;
}

// A probe refused or failed before it began: the report says why.
int endRefused(RunExtras* extras, const std::string& reason, int status) {
  if (extras) {
    // The record gets a probe section before runRefused, so the report belongs to a probe even
    // when no disk was opened.
    extras->record.probe.emplace();
    extras->runRefused(reason);
  }
  return status;
}

}  // namespace

ProbeStart startProbe(const std::string& device, const std::string& folder, RunExtras* extras) {
  ProbeStart start;
  start.disk = openDisk(device, kMsgProbeCannotProbe, &start.why);
  if (!start.disk) {
    // A disk that cannot be opened gives kProbeRefused, and the English form of the reason goes to
    // the report.
    start.status = endRefused(extras, "the disk was refused: " + start.why.english, kProbeRefused);
    return start;
  }
  const platform::RawFacts& facts = start.disk->facts();
  // The device, its size, its identity and the claimed MiB are saved as soon as they are known,
  // before any journal is touched.
  if (extras) {
    extras->record.drive.device = facts.name;
    extras->record.drive.totalBytes = static_cast<double>(facts.bytes);
    extras->record.drive.product = facts.identity;
    extras->record.probe->claimedMiB = mibOf(facts.bytes);
    saveRunFiles(*extras);
  }
  // A RawDisk that is not ready lacks buffer memory; this ends with kProbeFailed, not
  // kProbeRefused.
  if (!start.disk->ready()) {
    start.why = reasonOf(kMsgProbeNoBufferMemory);
    probeNotice(kMsgProbeCannotProbe, facts.name.c_str(), start.why.shown.c_str());
    start.status = endRefused(extras, start.why.english, kProbeFailed);
  } else {
    // Only none and restored return with the disk open; refused and notRestored set a status and
    // fall through to the reset below.
    switch (putBackLeftJournals(*start.disk, folder)) {
      case probe::LeftJournalsOutcome::refused:
        start.why = reasonOf(kMsgProbeJournalInTheWay);
        start.status = endRefused(extras, start.why.english, kProbeRefused);
        break;
      case probe::LeftJournalsOutcome::notRestored:
        start.why = reasonOf(kMsgProbeEarlierNotRestored);
        start.status = endRefused(extras, start.why.english, kProbeNotRestored);
        break;
      case probe::LeftJournalsOutcome::none:
      case probe::LeftJournalsOutcome::restored:
        return start;
    }
  }
  // The disk is released on every failed start, so callers only need to test start.disk.
  start.disk.reset();
  return start;
}

bool journalFolderHasRoom(const std::string& folder, std::size_t disks, Reason* why) {
  const platform::FolderRoom room = platform::journalFolderRoom(folder);
  // Needs room for one bounded journal per disk: three disks need three times kJournalBytesAtMost.
  const std::uint64_t needed = disks * probe::kJournalBytesAtMost;
  // A read-only folder is refused whatever its free space. Otherwise the message gives the free
  // and the needed space in MiB.
  if (!room.readOnly && room.freeBytes >= needed) return true;
  *why = room.readOnly ? reasonOf(kMsgJournalFolderReadOnly, folder.c_str())
                       : reasonOf(kMsgJournalFolderFull, folder.c_str(),
                                  static_cast<unsigned long long>(mibOf(room.freeBytes)),
                                  static_cast<unsigned long long>(mibOf(needed)));
  return false;
}

ProbeEnd probeOpenedDisk(probe::RawDisk& disk, const std::string& folder, RunExtras* extras,
                         const std::function<void(const probe::ProbeProgress&)>& progress) {
  ProbeEnd end;
  const platform::RawFacts& facts = disk.facts();
  const std::string path = probe::newJournalPath(folder, facts.name);
  // The journal must exist before the probe writes anything; if it cannot be made, the probe ends
  // with kProbeFailed and the disk untouched.
  probe::FileJournal journal(platform::createJournal(path));
  if (!journal.isOpen()) {
    end.why = reasonOf(kMsgJournalNotMade, path.c_str());
    probeNotice(kMsgProbeCannotProbe, facts.name.c_str(), end.why.shown.c_str());
    end.status = endRefused(extras, end.why.english, kProbeFailed);
    return end;
  }
  probe::ProbeOptions options;
  std::random_device entropy;
  // Two 32-bit draws, one shifted into the high half, are mixed with the clock's tick count.
  options.seed = (static_cast<std::uint64_t>(entropy()) << 32) ^ entropy() ^
                 static_cast<std::uint64_t>(std::chrono::system_clock::now().time_since_epoch().count());
  options.name = facts.name;
  options.identity = facts.identity;
  // Stops caught by catchStopRequests reach the probe through this callback.
  options.stopRequested = [] { return platform::stopRequested(); };
  ProgressLine progressLine;
  if (progress) {
    options.progress = progress;
  } else {
    // Without a caller's callback, progress goes to the console line, which progressLine.end()
    // closes after the run.
    options.progress = [&progressLine](const probe::ProbeProgress& now) { progressLine.show(now); };
  }

  writeMessage(stdout, kMsgProbeStart, facts.name.c_str(), facts.identity.c_str(), path.c_str());
  const probe::ProbeResult result = probe::runProbe(disk, journal, options);
  progressLine.end();
  // The journal is closed before any attempt to remove its file.
  journal.close();
  // The journal is removed only when nothing is left unrestored; otherwise it stays, and the
  // notice below gives the count and the journal's path.
  if (result.unrestored == 0 && !platform::removeJournal(path)) probeNotice(kMsgJournalNotRemoved, path.c_str());
  printVerdict(result, facts.name, options.limits);
  if (result.unrestored != 0) {
    probeNotice(kMsgProbeNotRestored, static_cast<unsigned long long>(result.unrestored), facts.name.c_str(),
                path.c_str(), facts.name.c_str());
  }
  recordProbeAnswer(result, extras);
  // The result is recorded in extras before its status is returned.
  end.status = probeAnswerStatus(result);
  end.result = result;
  return end;
}

int runProbeCommand(const std::string& device, RunExtras* extras) {
  // Stop requests are caught first, so a stop during the probe is seen by the callback.
  platform::catchStopRequests();
  if (extras) {
    // The device is recorded before the folder is searched, so even an early refusal names it.
    extras->record.probe.emplace();
    extras->record.drive.device = device;
    saveRunFiles(*extras);
  }
  std::string folder;
  Reason why;
  if (!findJournalFolder(&folder, &why)) {
    probeNotice(kMsgProbeCannotProbe, device.c_str(), why.shown.c_str());
    return endRefused(extras, why.english, kProbeRefused);
  }
  const ProbeStart start = startProbe(device, folder, extras);
  // startProbe has already printed and recorded why it gave no disk.
  if (!start.disk) return start.status;
  // The journal is checked for room before the first write: a folder
  // found full halfway would stop the probe with bytes to put back.
  if (!journalFolderHasRoom(folder, 1, &why)) {
    probeNotice(kMsgProbeCannotProbe, start.disk->facts().name.c_str(), why.shown.c_str());
    return endRefused(extras, why.english, kProbeRefused);
  }
  return probeOpenedDisk(*start.disk, folder, extras, nullptr).status;
}

int runRestoreCommand(const std::string& device) {
  platform::catchStopRequests();
  std::string folder;
  Reason why;
  if (!findJournalFolder(&folder, &why)) {
    // An empty device is the bare --restore, which only lists the journals, so the notice names no
    // disk.
    if (device.empty()) {
      probeNotice(kMsgProbeNotice, why.shown.c_str());
    } else {
      probeNotice(kMsgProbeCannotRestore, device.c_str(), why.shown.c_str());
    }
    return kProbeRefused;
  }
  if (device.empty()) {
    listLeftJournals(folder);
    return 0;
  }
  const std::unique_ptr<probe::RawDisk> disk = openDisk(device, kMsgProbeCannotRestore, &why);
  if (!disk) return kProbeRefused;
  const platform::RawFacts& facts = disk->facts();
  if (!disk->ready()) {
    probeNotice(kMsgProbeCannotRestore, facts.name.c_str(), messageString(kMsgProbeNoBufferMemory).c_str());
    return kProbeFailed;
  }
  // none prints that nothing was left and ends with 0; restored also ends with 0; refused ends
  // with kProbeRefused; notRestored ends with kProbeNotRestored.
  switch (putBackLeftJournals(*disk, folder)) {
    case probe::LeftJournalsOutcome::none:
      writeMessage(stdout, kMsgRestoreNothing, folder.c_str(), facts.name.c_str());
      return 0;
    case probe::LeftJournalsOutcome::restored:
      return 0;
    case probe::LeftJournalsOutcome::refused:
      return kProbeRefused;
    case probe::LeftJournalsOutcome::notRestored:
      break;
  }
  return kProbeNotRestored;
}

// The status with the higher rank wins, and a tie keeps a. For example,
// worseProbeStatus(kProbeCounterfeit, kProbeRefused) gives kProbeRefused. Any status not listed
// ranks with kProbeNotRestored.
int worseProbeStatus(int a, int b) {
  const auto rank = [](int status) {
    switch (status) {
      case kProbeGenuine: return 0;
      case kProbeCounterfeit: return 1;
      case kProbeFailingDisk: return 2;
      case kProbeRefused: return 3;
      case kProbeFailed: return 4;
      default: return 5;  // kProbeNotRestored
    }
  };
  return rank(a) >= rank(b) ? a : b;
}

// Only genuine and counterfeit have variants for an unwritten report; every other status passes
// unchanged.
int probeExitStatus(int probeStatus, bool reportFailed) {
  if (!reportFailed) return probeStatus;
  if (probeStatus == kProbeGenuine) return kProbeGenuineUnreported;
  if (probeStatus == kProbeCounterfeit) return kProbeCounterfeitUnreported;
  return probeStatus;
}
