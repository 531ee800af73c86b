#include "run/fill_pass.h"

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

}  // namespace

bool runFillPass(const RunSettings& settings, Transfer* transfer, RunListener& listener) {
  PatternGenerator generator;
  seedForPass(&generator);
  platform::resetEvent(transfer->transferDone);

  printMessage(kMsgColumnHeader);

  fillBlock(&generator, selectedSlot(*transfer).buffer.get());

  ProgressMeter meter;
  meterBegin(&meter, platform::tickCount(), kMsgFillProgress);
  DataSetCursor cursor;
  std::uint32_t confirmed = 0;  // blocks confirmed in the pass
  bool writeOutstanding = false;
  listener.fillBegins(settings.driveRoot, meter.startTick);

  for (;;) {
    double free = freeBytes(settings.driveRoot);
    if (free <= static_cast<double>(kBlockBytes)) break;
    double remaining = free / static_cast<double>(kBlockBytes);

    if (needsNextFile(cursor)) {
      moveToNextFile(&cursor);
      closeSlotFile(transfer);
      bool refusedAsFull = false;
      transfer->fileSlot =
          openTestFile(settings.driveRoot, cursor.fileIndex, platform::FileAccess::Fill, &refusedAsFull);
      if (transfer->fileSlot == platform::kNoFile) {
        // No room for one more file (no inode or quota left) is the end of
        // the free space, as a write refused as full is: what was written
        // so far is verified.
        if (refusedAsFull) break;
        return endRunWith(listener, kMsgCannotCreateFile, testFileName(settings.driveRoot, cursor.fileIndex).text);
      }
      // The block filled beforehand opens the new file.
      platform::signalEvent(transfer->writeRequest);
      writeOutstanding = true;
    }

    fillBlock(&generator, unselectedSlot(*transfer).buffer.get());

    platform::waitEvent(transfer->transferDone);
    writeOutstanding = false;
    const TransferSlot& written = selectedSlot(*transfer);
    transfer->bufferSelect = transfer->bufferSelect != 0 ? 0 : 1;
    if (!written.ok) {
      // Some file systems refuse writes as full while their free count
      // still shows room: that is the end of the free space, not a fault.
      if (written.full) break;
      return endRunWith(listener, kMsgWriteFailed, testFileName(settings.driveRoot, cursor.fileIndex).text);
    }

    ++cursor.blocksInFile;
    confirmed = cursorPosition(cursor);
    // A full file keeps the block just filled for the next file.
    const bool fileComplete = needsNextFile(cursor);
    if (!fileComplete) {
      platform::signalEvent(transfer->writeRequest);
      writeOutstanding = true;
    }
    meterBlockDone(&meter, confirmed, remaining);
    listener.fillBlockDone(cursor.fileIndex, confirmed, meterTick(meter));
    // A complete file, and no write outstanding: the listener may check
    // what is on the drive and end the fill as at a full drive.
    if (fileComplete && !listener.fillFileComplete(cursor.fileIndex, confirmed)) break;
  }

  // The write still in flight at the free-space stop is counted without
  // being examined: a drive that has just become full may refuse it.
  std::uint32_t shownCount = confirmed;
  if (writeOutstanding) {
    platform::waitEvent(transfer->transferDone);
    shownCount = confirmed + 1;
  }
  closeSlotFile(transfer);
  meterSummary(meter, kMsgFillClosing, shownCount, confirmed);
  listener.fillEnds(confirmed, meterTick(meter));

  if (!settings.verifyAfterFill) {
    printMessage(kMsgFillOnlyDone);
    return false;
  }
  return true;
}
