#include "run/fill_pass.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>

#include "messages/catalogue.h"
#include "messages/console_output.h"
#include "messages/message_ids.h"
#include "run/data_set.h"
#include "run/progress_meter.h"
#include "stream/pattern.h"

namespace {

// Free bytes the caller may use. The counts are multiplied in double
// precision since their product easily exceeds 32 bits; a failed query
// leaves them at zero, which reads as a full drive.
double freeBytes(const char* driveRoot) {
  platform::DiskCounts counts;
  platform::diskFreeSpace(driveRoot, &counts);
  return static_cast<double>(counts.sectorsPerCluster) * static_cast<double>(counts.bytesPerSector) *
         static_cast<double>(counts.freeClusters);
}

// The room a fill leaves free on the volume the running system lives on,
// so that the system and its programs can still write there: the larger of
// 1 GiB and 2% of the volume, in whole MiB. 0 on every other drive, which
// is filled to its end.
std::uint32_t systemReserveMiB(const char* driveRoot) {
  if (!platform::isSystemVolume(driveRoot)) return 0;
  platform::DiskCounts counts;
  platform::diskFreeSpace(driveRoot, &counts);
  const std::uint64_t total = std::uint64_t{counts.sectorsPerCluster} * counts.bytesPerSector * counts.totalClusters;
  // 2% is a fiftieth, rounded up to whole MiB in integers.
  const std::uint64_t fiftieth = 50 * std::uint64_t{kBlockBytes};
  const std::uint64_t twoPercent = (total + fiftieth - 1) / fiftieth;
  return static_cast<std::uint32_t>(std::max<std::uint64_t>(1024, twoPercent));
}

// A write or a new file refused other than as full. The drive refusing it
// (an I/O error, a volume turned read-only) is the end of what it holds:
// the failure is told, and the fill ends as at a full drive so that what
// was written is verified and the refused block counts as missing. Any
// other failure ends the fill only where the listener takes it so.
bool endsAtRefusal(const RunSettings& settings, bool refusedByDrive, MessageId message, std::uint32_t fileIndex,
                   RunListener& listener) {
  const bool listenerEnds = listener.fillRefusalEndsFill();
  if (!refusedByDrive) return listenerEnds;
  printMessage(message, testFileName(settings.driveRoot, fileIndex).text);
  return true;
}

}  // namespace

bool runFillPass(const RunSettings& settings, Transfer* transfer, RunListener& listener,
                 std::uint32_t* confirmedBlocks) {
  PatternGenerator generator;
  seedForPass(&generator);
  transfer->resetCompletions();

  const std::uint32_t reserveMiB = systemReserveMiB(settings.driveRoot);
  const double reserveBytes = static_cast<double>(reserveMiB) * static_cast<double>(kBlockBytes);
  if (reserveMiB != 0) {
    char notice[160];
    std::snprintf(notice, sizeof notice, "Drive %s holds the running system: the fill leaves %u MB of it free.\n",
                  settings.driveRoot, static_cast<unsigned>(reserveMiB));
    printNotice(notice);
  }

  printMessage(kMsgColumnHeader);

  fillBlock(&generator, transfer->selected().buffer.get());

  ProgressMeter meter;
  meterBegin(&meter, platform::tickCount(), kMsgFillProgress);
  DataSetCursor cursor;
  std::uint32_t confirmed = 0;  // blocks confirmed in the pass
  bool writeOutstanding = false;
  bool refusedBlock = false;  // the fill ended at a write the drive refused
  listener.fillBegins(settings.driveRoot, meter.startTick);

  for (;;) {
    double free = freeBytes(settings.driveRoot) - reserveBytes;
    // On the system's volume, going on commits two more blocks (the one in
    // flight or about to be written, and the one requested once it is
    // confirmed): both must fit above the reserve.
    if (reserveMiB != 0 ? free < 2.0 * static_cast<double>(kBlockBytes) : free <= static_cast<double>(kBlockBytes))
      break;
    double remaining = free / static_cast<double>(kBlockBytes);

    if (needsNextFile(cursor)) {
      moveToNextFile(&cursor);
      transfer->closeFile();
      bool refusedAsFull = false;
      bool refusedByDrive = false;
      transfer->useFile(openTestFile(settings.driveRoot, cursor.fileIndex, platform::FileAccess::Fill,
                                     &refusedAsFull, &refusedByDrive));
      if (transfer->file() == platform::kNoFile) {
        // No room for one more file (no inode or quota left) is the end of
        // the free space, as a write refused as full is: what was written
        // so far is verified.
        if (refusedAsFull) break;
        // A drive that refuses the first file (write-protected) holds
        // nothing of this fill to verify: the run ends there.
        const bool refusedAfterData = refusedByDrive && cursor.fileIndex > 1;
        if (endsAtRefusal(settings, refusedAfterData, kMsgCannotCreateFile, cursor.fileIndex, listener)) {
          refusedBlock = true;
          listener.fillRefused(cursorPosition(cursor));
          break;
        }
        return endRunWith(listener, kMsgCannotCreateFile, testFileName(settings.driveRoot, cursor.fileIndex).text);
      }
      // The block filled beforehand opens the new file.
      transfer->requestWrite();
      writeOutstanding = true;
    }

    fillBlock(&generator, transfer->other().buffer.get());

    const TransferSlot& written = transfer->takeWrite();
    writeOutstanding = false;
    if (!written.ok) {
      // Some file systems refuse writes as full while their free count
      // still shows room: that is the end of the free space, not a fault.
      if (written.full) break;
      if (endsAtRefusal(settings, written.refused, kMsgWriteFailed, cursor.fileIndex, listener)) {
        // The refused block is owed: the verify counts it as missing.
        refusedBlock = true;
        listener.fillRefused(cursorPosition(cursor));
        break;
      }
      return endRunWith(listener, kMsgWriteFailed, testFileName(settings.driveRoot, cursor.fileIndex).text);
    }

    ++cursor.blocksInFile;
    confirmed = cursorPosition(cursor);
    // A full file keeps the block just filled for the next file.
    const bool fileComplete = needsNextFile(cursor);
    const bool pause = fileComplete || listener.fillPauseWanted(confirmed);
    if (!pause) {
      transfer->requestWrite();
      writeOutstanding = true;
    }
    meterBlockDone(&meter, confirmed, remaining);
    listener.fillBlockDone(cursor.fileIndex, confirmed, meterTick(meter));
    if (listener.stopWanted()) {
      // The write in flight is let finish: nothing is left outstanding on
      // a file about to be closed.
      if (writeOutstanding) (void)transfer->awaitLastWrite();
      transfer->closeFile();
      return false;
    }
    // No write outstanding: the listener may check what is on the drive
    // and end the fill as at a full drive.
    if (pause) {
      // The buffer just written is free until the next block is filled
      // into it: the checks read into it rather than into one of their own.
      if (!listener.fillPaused(cursor.fileIndex, confirmed, transfer->other().buffer.get())) break;
      if (!fileComplete) {
        transfer->requestWrite();
        writeOutstanding = true;
      }
    }
  }

  // The write still in flight at the free-space stop is counted without
  // being examined: a drive that has just become full may refuse it.
  std::uint32_t shownCount = confirmed;
  bool lastWriteTaken = false;
  if (writeOutstanding) {
    const TransferSlot& last = transfer->awaitLastWrite();
    shownCount = confirmed + 1;
    // Not examined for the closing line, but a block the drive took is one
    // the verify must find.
    if (last.ok) lastWriteTaken = true;
  }
  *confirmedBlocks = confirmed + (refusedBlock || lastWriteTaken ? 1 : 0);
  transfer->closeFile();
  meterSummary(meter, kMsgFillClosing, shownCount, confirmed);
  listener.fillEnds(confirmed, shownCount, meterTick(meter));

  if (!settings.verifyAfterFill) {
    printMessage(kMsgFillOnlyDone);
    return false;
  }
  return true;
}
