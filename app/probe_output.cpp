/*
 * Turns the outcomes of probes and restores into what the user and the report see. Refusals and a
 * missing journals' folder become a Reason that holds both the user's language and English.
 * Verdicts are printed line by line on standard output, and journals left by earlier probes are
 * told or listed. The helpers in the anonymous namespace map probe enums to message ids and fill
 * the report's probe record, so printVerdict and recordProbeAnswer read one ProbeResult for the
 * screen and the report alike. Sizes are whole MiB, rounded down except for the amount written,
 * which is rounded up.
 */
#include "app/probe_output.h"

#include <cstdio>
#include <string>
#include <vector>

#include "app/probe_command.h"
#include "messages/catalogue.h"
#include "probe/journal.h"

namespace {

// Whole MiB as unsigned long long, the type every size passed to writeMessage in this file has.
unsigned long long mibShown(std::uint64_t bytes) { return static_cast<unsigned long long>(mibOf(bytes)); }

void printPlacesNotKept(const probe::PlacesNotKept& places) {
  // Nothing is printed when every place kept what was written to it.
  if (places.count == 0) return;
  writeMessage(stdout, kMsgProbePlacesNotKept, static_cast<unsigned long long>(places.count), mibShown(places.lowest),
               mibShown(places.highest));
}

// Maps each refusal to its own message; failed, none and any value outside the enum fall through
// to the general "not opened" message.
MessageId refusalMessage(platform::RawRefusal refusal) {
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

// other, none and any unlisted kind share the "other" line after the switch.
MessageId kindLine(probe::FakeKind kind) {
  switch (kind) {
    case probe::FakeKind::wrap: return kMsgProbeKindWrap;
    case probe::FakeKind::drop: return kMsgProbeKindDrop;
    case probe::FakeKind::other:
    case probe::FakeKind::none: break;
  }
  return kMsgProbeKindOther;
}

// roundsDisagree, none and any unlisted failure share the message after the switch.
MessageId failureText(probe::ProbeFailure failure) {
  switch (failure) {
    case probe::ProbeFailure::unsupportedDisk: return kMsgProbeTooSmall;
    case probe::ProbeFailure::noRoom: return kMsgProbeNoRoom;
    case probe::ProbeFailure::diskGone: return kMsgProbeDiskGone;
    case probe::ProbeFailure::journalFailed: return kMsgProbeJournalFailed;
    case probe::ProbeFailure::firstMiBUnreadable: return kMsgProbeFirstMiBUnreadable;
    case probe::ProbeFailure::keptByReads: return kMsgProbeKeptByReads;
    case probe::ProbeFailure::roundsDisagree:
    case probe::ProbeFailure::none: break;
  }
  return kMsgProbeRoundsDisagree;
}

// Why a counterfeit's cache was not measured: a wrap is found by units at
// other addresses before any has to leave a cache; a drop without a size
// either refused the writes past its real size (no cache holds a refusal)
// or was told by the reserve, whose units reads had not kept alive while
// the rounds' were (the reserve is read only where no request failed).
MessageId cacheLine(const probe::ProbeResult& result) {
  if (result.cacheKnown) return kMsgProbeCacheSize;
  if (result.kind == probe::FakeKind::wrap) return kMsgProbeCacheNotMeasured;
  return result.trouble.writes.failed > 0 ? kMsgProbeCacheNotMeasuredRefused : kMsgProbeCacheNotMeasuredKeptByReads;
}

// Fills only what the answer bears: the real size and kind only for a counterfeit, the cache only
// when it was measured, and each error group only when at least one request in it failed. Fields
// not filled are left as they were.
void fillProbeRecord(const probe::ProbeResult& result, ProbeRecord* record) {
  record->verdict = probe::verdictWord(result.verdict);
  record->claimedMiB = mibOf(result.claimedBytes);
  if (result.verdict == probe::ProbeVerdict::counterfeit) {
    record->realMiB = mibOf(result.realBytes);
    record->kind = probe::kindWord(result.kind);
  }
  if (result.cacheKnown) record->cacheMiB = mibOf(result.cacheBytes);
  const probe::DiskTrouble& trouble = result.trouble;
  if (trouble.reads.failed > 0) {
    record->readErrors = ProbeErrorsSeen{trouble.reads.failed, mibOf(trouble.reads.first)};
  }
  if (trouble.writes.failed > 0) {
    record->writeErrors = ProbeErrorsSeen{trouble.writes.failed, mibOf(trouble.writes.first)};
  }
  if (trouble.lost.failed > 0) {
    ProbeLostSeen lost{trouble.lost.failed, mibOf(trouble.lost.first), mibOf(trouble.lostLast), {}, trouble.lostSpansCut};
    // Each span is stored as the MiB of its first and last byte; end() - 1 is the last byte, so a
    // span of bytes 0 to 1048575 gives 0-0, not 0-1.
    for (const probe::Extent& span : trouble.lostSpans) lost.placesMiB.emplace_back(mibOf(span.start), mibOf(span.end() - 1));
    record->lost = lost;
  }
  if (result.failure == probe::ProbeFailure::keptByReads) record->goodBelowMiB = mibOf(result.goodBelow);
  record->seconds = result.seconds;
  // Adding 2^20 - 1 before the shift rounds up: 1 byte written counts as 1 MiB, and 1048577 bytes
  // count as 2.
  record->writtenMiB = mibOf(result.writtenBytes + (1u << 20) - 1);
}

// Counterfeit, failing and write-protected all fail the run in the report; error and any unlisted
// verdict end as error.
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

}  // namespace

// The refusal's message, with the platform's detail appended in parentheses to both texts when the
// detail is not empty.
Reason refusalReason(const platform::RawOpen& open) {
  Reason why = reasonOf(refusalMessage(open.refusal));
  if (!open.detail.empty()) {
    why.shown += " (" + open.detail + ")";
    why.english += " (" + open.detail + ")";
  }
  return why;
}

// Rounds down: 1048575 bytes give 0 MiB and 1048576 give 1.
std::uint64_t mibOf(std::uint64_t bytes) { return bytes >> 20; }

// *folder is assigned even on failure, when it receives the empty path. The reason depends on
// whether no folder was wanted at all, the wanted folder is read-only, or it could not be made.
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

// Journals that cannot be read go to standard error, and those of another disk are passed over in
// silence. A restore is told on standard output, followed by the places that did not keep data. A
// journal left behind after its restore is noticed on standard error before the line that says it
// was done.
void tellLeftJournals(const probe::LeftJournals& left, const std::string& diskName) {
  for (const probe::LeftJournal& journal : left.journals) {
    const char* path = journal.path.c_str();
    if (journal.unreadable) {
      probeNotice(kMsgJournalUnreadableLeft, path);
      continue;
    }
    const probe::Recovery& recovery = journal.recovery;
    switch (recovery.outcome) {
      case probe::RecoveryOutcome::otherDisk:
        break;
      case probe::RecoveryOutcome::unreadable:
        probeNotice(kMsgJournalFirstMiBUnreadable, diskName.c_str(), path);
        break;
      case probe::RecoveryOutcome::notRestored:
        probeNotice(kMsgJournalNotRestored, static_cast<unsigned long long>(recovery.tally.failed),
                    diskName.c_str(), path, diskName.c_str());
        break;
      case probe::RecoveryOutcome::restored:
        if (!journal.removed) probeNotice(kMsgJournalNotRemoved, path);
        writeMessage(stdout, kMsgRestoreDone, static_cast<unsigned long long>(recovery.tally.restored),
                     diskName.c_str());
        printPlacesNotKept(recovery.tally.notKept);
        break;
    }
  }
}

// Journals that cannot be read or parsed go to standard error and are not counted, so a folder
// holding only those is reported as having no journal left. The restore hint is printed once,
// after the list.
void listLeftJournals(const std::string& folder) {
  const std::vector<std::string> paths = platform::journalsIn(folder);
  std::size_t listed = 0;
  for (const std::string& path : paths) {
    std::string text;
    probe::JournalContent content;
    if (!platform::readJournal(path, &text) || !probe::parseJournal(text, &content)) {
      probeNotice(kMsgJournalUnreadable, path.c_str());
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
}

// Prints the disk line, then the lines of the verdict, then the trouble met, which holds whatever
// the verdict was, and last the time line.
void printVerdict(const probe::ProbeResult& result, const std::string& name, const probe::ProbeLimits& limits) {
  const unsigned long long claimed = mibShown(result.claimedBytes);
  writeMessage(stdout, kMsgProbeDisk, name.c_str(), claimed);
  switch (result.verdict) {
    case probe::ProbeVerdict::genuine:
      writeMessage(stdout, kMsgProbeNoSign);
      writeMessage(stdout, kMsgProbeAssumptions, mibShown(limits.largestCache));
      writeMessage(stdout, kMsgProbeSectorsBetweenUnits);
      writeMessage(stdout, kMsgProbeCacheNotSeen);
      break;
    case probe::ProbeVerdict::counterfeit: {
      const unsigned long long real = mibShown(result.realBytes);
      writeMessage(stdout, kMsgProbeCounterfeit, real, claimed);
      writeMessage(stdout, kMsgProbeRealSize, real);
      writeMessage(stdout, kindLine(result.kind));
      // cacheBytes is passed whichever of the cache messages cacheLine picks.
      writeMessage(stdout, cacheLine(result), mibShown(result.cacheBytes));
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
      // The failure's message is loaded as a string and passed in as an argument of the no-answer
      // line.
      writeMessage(stdout, kMsgProbeNoAnswer, messageString(failureText(result.failure)).c_str());
      // Even without an answer, keptByReads tells how far the disk proved good and advises the
      // full test.
      if (result.failure == probe::ProbeFailure::keptByReads) {
        writeMessage(stdout, kMsgProbeGoodBelow, mibShown(result.goodBelow));
        writeMessage(stdout, kMsgProbeRunFullTest);
      }
      break;
  }
  // Failed requests and lost data are facts whatever the verdict.
  const probe::DiskTrouble& trouble = result.trouble;
  // Read and write errors are left out for a write-protected disk; lost data is shown for every
  // verdict.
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
  if (!trouble.lostSpans.empty()) {
    std::string spans;
    for (const probe::Extent& span : trouble.lostSpans) {
      // Spans are joined as first-last MiB with commas: two spans give "0-3, 10-10", and ", ..."
      // marks a list that was cut short.
      spans += (spans.empty() ? "" : ", ") + std::to_string(mibOf(span.start)) + "-" + std::to_string(mibOf(span.end() - 1));
    }
    if (trouble.lostSpansCut) spans += ", ...";
    writeMessage(stdout, kMsgProbeLostPlaces, spans.c_str());
  }
  printPlacesNotKept(result.notKept);
  // Places that keep nothing are not put back: "every byte put back" is
  // said only where every place the probe wrote to is.
  const unsigned long long written = mibShown(result.writtenBytes + (1u << 20) - 1);
  const bool allBack = result.unrestored == 0 && result.notKept.count == 0;
  writeMessage(stdout, allBack ? kMsgProbeTimeAllBack : kMsgProbeTime, result.seconds, written);
}

// Unrestored writes outrank every verdict, so even a genuine answer gives kProbeNotRestored when
// any write is not back. Stopped, error and any unlisted verdict give kProbeFailed.
int probeAnswerStatus(const probe::ProbeResult& result) {
  if (result.unrestored != 0) return kProbeNotRestored;
  switch (result.verdict) {
    case probe::ProbeVerdict::genuine: return kProbeGenuine;
    case probe::ProbeVerdict::counterfeit: return kProbeCounterfeit;
    case probe::ProbeVerdict::failing:
    case probe::ProbeVerdict::writeProtected: return kProbeFailingDisk;
    case probe::ProbeVerdict::stopped:
    case probe::ProbeVerdict::error: break;
  }
  return kProbeFailed;
}

std::string probeFailureText(probe::ProbeFailure failure) { return messageString(failureText(failure)); }

// Does nothing without extras. Otherwise extras->record.probe is dereferenced, so it must already
// hold a value. A verdict of error also sets the record's verdict and keeps the failure's reason
// in English, and then the mapped verdict is passed to runEnds.
void recordProbeAnswer(const probe::ProbeResult& result, RunExtras* extras) {
  if (!extras) return;
  fillProbeRecord(result, &*extras->record.probe);
  if (result.verdict == probe::ProbeVerdict::error) {
    extras->record.verdict = RunVerdict::error;
    extras->record.errorReason = messageText(Language::English, failureText(result.failure));
  }
  extras->runEnds(runVerdictOf(result.verdict));
}

void ProgressLine::show(const probe::ProbeProgress& progress) {
  const auto now = std::chrono::steady_clock::now();
  // The first update is always shown; after that, any update within 200 ms of the last one shown
  // is dropped. For example, updates at 0, 150 and 210 ms show only the first and the third.
  if (shown_ && now - last_ < std::chrono::milliseconds(200)) return;
  last_ = now;
  shown_ = true;
  writeMessage(stdout, kMsgProbeProgress, static_cast<unsigned>(progress.stage),
               static_cast<unsigned>(progress.stages), static_cast<unsigned>(progress.units),
               mibShown(progress.movedBytes), progress.seconds);
}

void ProgressLine::end() {
  // A line feed is written only if a progress line was shown; resetting shown_ lets the next
  // show() print at once.
  if (shown_) writeText(stdout, "\n");
  shown_ = false;
}
