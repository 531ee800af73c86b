#include "run/fill_pass.h"

#include "messages/console_output.h"
#include "run/pass_files.h"
#include "stream/pattern.h"
#include "run/progress_meter.h"
#include "run/data_set.h"
#include "diagnosis/fill_samples.h"
#include "diagnosis/pass_watch.h"
#include "messages/catalogue.h"
#include "messages/message_ids.h"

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

bool runFillPass(const RunSettings& settings, Transfer* transfer, RunExtras* extras) {
  PatternGenerator generator;
  seedForPass(&generator);
  platform::resetEvent(transfer->transferDone);

  printMessage(kMsgColumnHeader);
  loadMessage(kMsgFillProgress);

  fillBlock(&generator, selectedBuffer(*transfer));

  ProgressMeter meter;
  meterBegin(&meter, platform::tickCount());
  std::uint32_t fileIndex = 0;
  std::uint32_t blocksInFile = 0;              // confirmed in the current file
  std::uint32_t fileBase = 0u - kBlocksPerFile;  // position of the current file's first block
  std::uint32_t confirmed = 0;                 // blocks confirmed in the pass
  bool writeOutstanding = false;

  // Reports and spot checks only.
  PassWatch watch;
  std::uint8_t* sample = nullptr;
  if (extras) {
    watchBegin(&watch, &currentLoop(extras).fill, meter.startTick);
    if (extras->failFast) sample = static_cast<std::uint8_t*>(platform::allocateTransferBuffer());
  }

  for (;;) {
    double free = freeBytes(settings.driveRoot);
    if (free <= static_cast<double>(kBlockBytes)) break;
    double remaining = free / static_cast<double>(kBlockBytes);

    if (blocksInFile % kBlocksPerFile == 0) {
      ++fileIndex;
      fileBase += kBlocksPerFile;
      blocksInFile = 0;
      closeSlotFile(transfer);
      bool refusedAsFull = false;
      transfer->fileSlot =
          openTestFile(settings.driveRoot, fileIndex, platform::FileAccess::Fill, &refusedAsFull);
      if (transfer->fileSlot == platform::kNoFile) {
        // No room for one more file (no inode or quota left) is the end of
        // the free space, as a write refused as full is: what was written
        // so far is verified.
        if (refusedAsFull) break;
        printMessage(kMsgCannotCreateFile, testFileName(settings.driveRoot, fileIndex).text);
        if (extras) noteRunFailure(extras, kMsgCannotCreateFile, testFileName(settings.driveRoot, fileIndex).text);
        if (sample) platform::freeTransferBuffer(sample);
        return false;
      }
      // The block filled beforehand opens the new file.
      platform::signalEvent(transfer->writeRequest);
      writeOutstanding = true;
    }

    fillBlock(&generator, unselectedBuffer(*transfer));

    platform::waitEvent(transfer->transferDone);
    writeOutstanding = false;
    const TransferRecord& record = transfer->record;
    bool written = transfer->bufferSelect != 0 ? record.okA : record.okB;
    bool volumeFull = transfer->bufferSelect != 0 ? record.fullA : record.fullB;
    transfer->bufferSelect = transfer->bufferSelect != 0 ? 0 : 1;
    if (!written) {
      // Some file systems refuse writes as full while their free count
      // still shows room: that is the end of the free space, not a fault.
      if (volumeFull) break;
      printMessage(kMsgWriteFailed, testFileName(settings.driveRoot, fileIndex).text);
      if (extras) noteRunFailure(extras, kMsgWriteFailed, testFileName(settings.driveRoot, fileIndex).text);
      if (sample) platform::freeTransferBuffer(sample);
      return false;
    }

    ++blocksInFile;
    confirmed = fileBase + blocksInFile;
    // A full file keeps the block just filled for the next file.
    if (blocksInFile % kBlocksPerFile != 0) {
      platform::signalEvent(transfer->writeRequest);
      writeOutstanding = true;
    }
    meterBlockDone(&meter, confirmed, remaining);
    if (extras) {
      watchBlock(&watch, fileIndex, confirmed, platform::tickCount());
      // A complete file, and no write outstanding: check a sample of what
      // is on the drive, and end the fill as at a full drive if it lost any.
      if (sample && blocksInFile % kBlocksPerFile == 0 &&
          !sampleIntact(settings.driveRoot, fileIndex, confirmed, sample, &watch.pass->sampleReads)) {
        watch.pass->stoppedBySample = true;
        break;
      }
    }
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
  if (extras) {
    watchEnd(&watch, confirmed, meter.startTick + static_cast<std::uint32_t>(meter.elapsed), true);
    if (sample) platform::freeTransferBuffer(sample);
  }

  if (!settings.verifyAfterFill) {
    printMessage(kMsgFillOnlyDone);
    return false;
  }
  return true;
}
