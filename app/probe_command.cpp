#include "app/probe_command.h"

#include <chrono>
#include <cstdio>
#include <random>

#include "messages/catalogue.h"
#include "messages/console_output.h"
#include "platform/platform.h"
#include "platform/raw_device.h"
#include "probe/journal.h"
#include "probe/probe_run.h"
#include "probe/raw_disk.h"
#include "probe/restore.h"

namespace {

void line(std::FILE* to, const std::string& text) {
  std::fputs(platform::consoleText(to, text + "\n").c_str(), to);
  std::fflush(to);
}

std::string refusalText(const platform::RawOpen& open) {
  std::string why;
  switch (open.refusal) {
    case platform::RawRefusal::notFound: why = "there is no such disk"; break;
    case platform::RawRefusal::notWholeDevice: why = "it is not a whole disk (give the disk, not a partition)"; break;
    case platform::RawRefusal::mounted: why = "it is mounted"; break;
    case platform::RawRefusal::inUse: why = "another program is using it"; break;
    case platform::RawRefusal::systemDisk: why = "it holds the running system"; break;
    case platform::RawRefusal::notPermitted: why = "this needs root (administrator on Windows)"; break;
    case platform::RawRefusal::failed:
    case platform::RawRefusal::none: why = "it could not be opened"; break;
  }
  if (!open.detail.empty()) why += " (" + open.detail + ")";
  return why;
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

std::uint64_t mibOf(std::uint64_t bytes) { return bytes >> 20; }

// The disk opened for the probe or for restoring, closed with it.
struct OpenDisk {
  platform::RawDevice* device = nullptr;
  platform::RawFacts facts;
  ~OpenDisk() { platform::closeRawDevice(device); }
};

// Opens the disk, or says why not on standard error.
bool openDisk(const std::string& name, const char* what, OpenDisk* disk) {
  const platform::RawOpen open = platform::openRawDevice(name.c_str());
  if (open.device == nullptr) {
    line(stderr, "korvel: cannot " + std::string(what) + " " + name + ": " + refusalText(open));
    return false;
  }
  disk->device = open.device;
  disk->facts = platform::rawDeviceFacts(open.device);
  return true;
}

enum class JournalOutcome { none, restored, refused, notRestored };

// A journal an earlier probe of this disk left behind: its writes put back
// (after checking that it is this disk) and the journal removed.
JournalOutcome restoreLeftJournal(probe::RawDisk& disk, const OpenDisk& open, const std::string& path) {
  std::string text;
  if (!platform::readJournal(path, &text)) return JournalOutcome::none;
  probe::JournalContent content;
  if (!probe::parseJournal(text, &content)) {
    line(stderr, "korvel: " + path + " is no probe journal; it was left as it is");
    return JournalOutcome::refused;
  }
  std::vector<unsigned char> head(static_cast<std::size_t>(std::min(disk.bytes(), probe::kFirstBytesHashed)));
  const probe::DiskIo read = disk.read(0, head.data(), head.size());
  if (read != probe::DiskIo::ok) {
    line(stderr, "korvel: the first MiB of " + open.facts.name + " cannot be read; the journal " + path +
                     " stays");
    return JournalOutcome::notRestored;
  }
  if (!probe::journalFitsDisk(content, disk.bytes(), open.facts.identity, head.data(), head.size())) {
    line(stderr, "korvel: the journal " + path + " was written for another disk (" + content.header.name + ", " +
                     content.header.identity + "); it was left as it is");
    return JournalOutcome::refused;
  }
  const std::vector<const probe::JournalWrite*> pending = probe::pendingWrites(content);
  const probe::RestoreTally tally = probe::restoreWrites(disk, pending, nullptr);
  if (tally.failed != 0 || tally.gone) {
    line(stderr, "korvel: " + std::to_string(tally.failed) + " places of " + open.facts.name +
                     " could not be put back; the journal " + path + " keeps them: run korvel --restore " +
                     open.facts.name + " again once the disk answers");
    return JournalOutcome::notRestored;
  }
  platform::removeJournal(path);
  writeMessage(stdout, kMsgRestoreDone, static_cast<unsigned long long>(tally.restored), open.facts.name.c_str());
  return JournalOutcome::restored;
}

const char* verdictWord(probe::ProbeVerdict verdict) {
  switch (verdict) {
    case probe::ProbeVerdict::genuine: return "genuine";
    case probe::ProbeVerdict::counterfeit: return "counterfeit";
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

unsigned long long mibShown(std::uint64_t bytes) { return static_cast<unsigned long long>(mibOf(bytes)); }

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
    case probe::ProbeVerdict::stopped:
      writeMessage(stdout, kMsgProbeStopped);
      break;
    case probe::ProbeVerdict::error:
      writeMessage(stdout, kMsgProbeNoAnswer, messageString(failureText(result.failure)).c_str());
      break;
  }
  const unsigned long long written = mibShown(result.writtenBytes + (1u << 20) - 1);
  writeMessage(stdout, result.unrestored == 0 ? kMsgProbeTimeAllBack : kMsgProbeTime, result.seconds, written);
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
    case probe::ProbeVerdict::counterfeit: return RunVerdict::fail;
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
  const std::string folder = platform::probeStateFolder();
  if (folder.empty()) {
    const std::string reason = "no folder for the probe's journal (set HOME or XDG_STATE_HOME)";
    line(stderr, "korvel: cannot probe " + device + ": " + reason);
    return endRefused(extras, reason, kProbeRefused);
  }
  OpenDisk open;
  if (!openDisk(device, "probe", &open)) return endRefused(extras, "the disk was refused", kProbeRefused);
  if (extras) {
    extras->record.drive.device = open.facts.name;
    extras->record.drive.totalBytes = static_cast<double>(open.facts.bytes);
    extras->record.drive.product = open.facts.identity;
    extras->record.probe->claimedMiB = mibOf(open.facts.bytes);
    saveRunFiles(*extras);
  }
  probe::RawDisk disk(open.device);
  if (!disk.ready()) {
    line(stderr, "korvel: no memory for the probe's buffer");
    return endRefused(extras, "no memory for the probe's buffer", kProbeFailed);
  }
  const std::string path = journalPath(folder, open.facts.name);
  switch (restoreLeftJournal(disk, open, path)) {
    case JournalOutcome::refused:
      return endRefused(extras, "a journal of another disk is in the way", kProbeRefused);
    case JournalOutcome::notRestored:
      return endRefused(extras, "a journal of an earlier probe could not be put back", kProbeNotRestored);
    case JournalOutcome::none:
    case JournalOutcome::restored:
      break;
  }
  platform::JournalFile* file = platform::createJournal(path);
  if (file == nullptr) {
    line(stderr, "korvel: cannot probe " + open.facts.name + ": the journal " + path + " cannot be made");
    return endRefused(extras, "the journal cannot be made", kProbeFailed);
  }
  probe::FileJournal journal(file);
  probe::ProbeOptions options;
  std::random_device entropy;
  options.seed = (static_cast<std::uint64_t>(entropy()) << 32) ^ entropy() ^
                 static_cast<std::uint64_t>(std::chrono::system_clock::now().time_since_epoch().count());
  options.name = open.facts.name;
  options.identity = open.facts.identity;
  options.stopRequested = [] { return platform::stopRequested(); };
  ProgressLine progress;
  options.progress = [&progress](const probe::ProbeProgress& now) { progress.show(now); };

  writeMessage(stdout, kMsgProbeStart, open.facts.name.c_str(), open.facts.identity.c_str(), path.c_str());
  const probe::ProbeResult result = probe::runProbe(disk, journal, options);
  progress.end();
  platform::closeJournal(file);
  if (result.unrestored == 0) platform::removeJournal(path);
  printVerdict(result, open.facts.name, options.limits);

  int status = kProbeFailed;
  if (result.verdict == probe::ProbeVerdict::genuine) status = kProbeGenuine;
  if (result.verdict == probe::ProbeVerdict::counterfeit) status = kProbeCounterfeit;
  if (result.unrestored != 0) {
    line(stderr, "korvel: " + std::to_string(result.unrestored) + " places of " + open.facts.name +
                     " could not be put back; the journal " + path + " keeps them: run korvel --restore " +
                     open.facts.name);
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

int runRestoreCommand(const std::string& device) {
  platform::catchStopRequests();
  const std::string folder = platform::probeStateFolder();
  if (folder.empty()) {
    line(stderr, "korvel: no folder for probe journals (set HOME or XDG_STATE_HOME)");
    return kProbeRefused;
  }
  OpenDisk open;
  if (!openDisk(device, "restore", &open)) return kProbeRefused;
  probe::RawDisk disk(open.device);
  if (!disk.ready()) {
    line(stderr, "korvel: no memory for the buffer");
    return kProbeFailed;
  }
  const std::string path = journalPath(folder, open.facts.name);
  switch (restoreLeftJournal(disk, open, path)) {
    case JournalOutcome::none:
      writeMessage(stdout, kMsgRestoreNothing, path.c_str());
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
