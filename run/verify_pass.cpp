#include "run/verify_pass.h"

#include <memory>

#include "messages/console_output.h"
#include "run/pass_files.h"
#include "stream/pattern.h"
#include "run/progress_meter.h"
#include "diagnosis/damage_log.h"
#include "run/data_set.h"
#include "diagnosis/pass_watch.h"
#include "messages/catalogue.h"
#include "messages/message_ids.h"

namespace {

constexpr const char* kNotFromMediumNotice =
    "Warning: cannot make sure that the verify reads the drive itself and not cached data; "
    "for a sure result run as root, or unplug and replug the drive and then run the verify alone.\n";

// The size of the data set in MiB, from the number of files and the size of
// the last one. With no data file at all the index is 0, whose file does
// not exist: the open fails and is reported like any other.
bool measureDataSet(const char* driveRoot, double* dataSetSize, std::uint32_t* files) {
  std::uint32_t fileCount = countTestFiles(driveRoot);
  *files = fileCount;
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

bool runVerifyPass(const RunSettings& settings, Transfer* transfer, std::uint32_t* damagedBlocks,
                   RunExtras* extras) {
  double remaining = 0.0;
  std::uint32_t fileCount = 0;
  if (!measureDataSet(settings.driveRoot, &remaining, &fileCount)) {
    if (extras) noteRunFailure(extras, kMsgCannotOpenFile, testFileName(settings.driveRoot, fileCount).text);
    return false;
  }
  // What the fill wrote may still sit in caches; every read must come from
  // the medium. Where that cannot be made sure, the verdict could be one
  // about memory, and the user is told so (standard output stays as it is).
  if (!platform::prepareVolumeForVerify(settings.driveRoot)) printNotice(kNotFromMediumNotice);

  PatternGenerator generator;
  seedForPass(&generator);
  platform::resetEvent(transfer->transferDone);
  loadMessage(kMsgVerifyProgress);
  ProgressMeter meter;
  meterBegin(&meter, platform::tickCount());

  // Reports only: speeds, and the damage named and placed on the device.
  const bool classify = classifiesDamage(extras);
  PassWatch watch;
  // Only when damage is named; every way out of the pass frees it.
  std::unique_ptr<DamageLog> log;
  if (extras) {
    PassRecord* pass = &currentLoop(extras).verify;
    watchBegin(&watch, pass, meter.startTick);
    if (classify) {
      log = std::make_unique<DamageLog>();
      damageLogBegin(log.get(), pass, settings.driveRoot, fileCount, static_cast<std::uint32_t>(remaining));
    }
  }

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
        if (extras) noteRunFailure(extras, kMsgCannotOpenFile, testFileName(settings.driveRoot, fileIndex).text);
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
      if (extras) noteRunFailure(extras, kMsgReadFailed, testFileName(settings.driveRoot, fileIndex).text);
      return false;
    }
    // A short read is the end of the data; a partial block is not compared.
    if (bytes != kBlockBytes) break;

    // The next read goes into the other buffer while this block is checked.
    if ((blocksInFile + 1) % kBlocksPerFile != 0) platform::signalEvent(transfer->readRequest);

    remaining -= 1.0;
    PatternGenerator blockStart;
    if (log) blockStart = generator;
    if (!checkBlock(&generator, block)) {
      ++*damagedBlocks;
      if (log) {
        damageLogBlock(log.get(), fileBase + blocksInFile, blockStart, block);
        ++log->pass->damagedMiB;
      }
      // The damaged block's ordinal, counted from 1 like the position column.
      printMessage(kMsgBlockDamaged, fileBase + blocksInFile + 1);
      loadMessage(kMsgVerifyProgress);
    }
    ++blocksInFile;
    meterBlockDone(&meter, fileBase + blocksInFile, remaining);
    if (extras) watchBlock(&watch, fileIndex, fileBase + blocksInFile, platform::tickCount());
  }

  closeSlotFile(transfer);
  std::uint32_t position = fileBase + blocksInFile;
  // A pass that compared no block has learnt nothing about the drive and
  // must not pass: it ends as a failed read does, naming the file that held
  // no block (always the first: a later one is only reached through a
  // full first file).
  if (position == 0) {
    printMessage(kMsgReadFailed, testFileName(settings.driveRoot, fileIndex).text);
    if (extras) noteRunFailure(extras, kMsgReadFailed, testFileName(settings.driveRoot, fileIndex).text);
    return false;
  }
  meterSummary(meter, kMsgVerifyClosing, position, position);
  if (extras) {
    watchEnd(&watch, position, meter.startTick + static_cast<std::uint32_t>(meter.elapsed), true);
    if (log) damageLogEnd(log.get(), position);
  }
  return true;
}
