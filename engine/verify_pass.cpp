#include "engine/verify_pass.h"

#include "messages/console_output.h"
#include "engine/pass_files.h"
#include "engine/pattern.h"
#include "engine/progress_meter.h"
#include "engine/data_set.h"
#include "messages/catalogue.h"
#include "messages/message_ids.h"

namespace {

// The size of the data set in MiB, from the number of files and the size of
// the last one. With no data file at all the index is 0, whose file does
// not exist: the open fails and is reported like any other.
bool measureDataSet(const char* driveRoot, double* dataSetSize) {
  std::uint32_t fileCount = countTestFiles(driveRoot);
  platform::FileHandle lastFile = openTestFile(driveRoot, fileCount, platform::FileAccess::Size);
  if (lastFile == platform::kNoFile) {
    printMessage(kMsgCannotOpenFile, testFileName(driveRoot, fileCount).text);
    return false;
  }
  *dataSetSize = dataSetMiB(fileCount, platform::fileSizeLow(lastFile));
  platform::closeFile(lastFile);
  return true;
}

}  // namespace

bool runVerifyPass(const RunSettings& settings, Transfer* transfer, std::uint32_t* damagedBlocks) {
  double remaining = 0.0;
  if (!measureDataSet(settings.driveRoot, &remaining)) return false;
  // What the fill wrote may still sit in caches; every read must come from
  // the medium.
  platform::prepareVolumeForVerify(settings.driveRoot);

  PatternGenerator generator;
  seedForPass(&generator);
  platform::resetEvent(transfer->transferDone);
  loadMessage(kMsgVerifyProgress);
  ProgressMeter meter;
  meterBegin(&meter, platform::tickCount());

  std::uint32_t fileIndex = 0;
  std::uint32_t blocksInFile = 0;              // read and compared in the current file
  std::uint32_t fileBase = 0u - kBlocksPerFile;  // position of the current file's first block

  for (;;) {
    if (blocksInFile % kBlocksPerFile == 0) {
      ++fileIndex;
      fileBase += kBlocksPerFile;
      blocksInFile = 0;
      closeSlotFile(transfer);
      if (!testFileExists(settings.driveRoot, fileIndex)) break;
      transfer->fileSlot = openTestFile(settings.driveRoot, fileIndex, platform::FileAccess::Verify);
      if (transfer->fileSlot == platform::kNoFile) {
        printMessage(kMsgCannotOpenFile, testFileName(settings.driveRoot, fileIndex).text);
        return false;
      }
      platform::signalEvent(transfer->readRequest);
    }

    platform::waitEvent(transfer->transferDone);
    // The reader has already moved the selection on: the block just read
    // lies in the buffer that is no longer selected.
    const TransferRecord& record = transfer->record;
    bool inA = transfer->bufferSelect == 0;
    const std::uint8_t* block = inA ? record.bufferA : record.bufferB;
    bool readOk = inA ? record.okA : record.okB;
    std::uint32_t bytes = inA ? record.bytesA : record.bytesB;
    if (!readOk) {
      printMessage(kMsgReadFailed, testFileName(settings.driveRoot, fileIndex).text);
      return false;
    }
    // A short read is the end of the data; a partial block is not compared.
    if (bytes != kBlockBytes) break;

    // The next read goes into the other buffer while this block is checked.
    if ((blocksInFile + 1) % kBlocksPerFile != 0) platform::signalEvent(transfer->readRequest);

    remaining -= 1.0;
    if (!checkBlock(&generator, block)) {
      ++*damagedBlocks;
      // The damaged block's ordinal, counted from 1 like the position column.
      printMessage(kMsgBlockDamaged, fileBase + blocksInFile + 1);
      loadMessage(kMsgVerifyProgress);
    }
    ++blocksInFile;
    meterBlockDone(&meter, fileBase + blocksInFile, remaining);
  }

  closeSlotFile(transfer);
  std::uint32_t position = fileBase + blocksInFile;
  // A pass that compared no block has learnt nothing about the drive and
  // must not pass: it ends as a failed read does, naming the file that held
  // no block (always the first: a later one is only reached through a
  // full first file).
  if (position == 0) {
    printMessage(kMsgReadFailed, testFileName(settings.driveRoot, fileIndex).text);
    return false;
  }
  meterSummary(meter, kMsgVerifyClosing, position, position);
  return true;
}
