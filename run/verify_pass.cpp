#include "run/verify_pass.h"

#include "messages/catalogue.h"
#include "messages/console_output.h"
#include "messages/message_ids.h"
#include "run/data_set.h"
#include "run/progress_meter.h"
#include "stream/pattern.h"

namespace {

constexpr const char* kNotFromMediumNotice =
    "Warning: cannot make sure that the verify reads the drive itself and not cached data; "
    "for a sure result run as root, or unplug and replug the drive and then run the verify alone.\n";

// The size of the data set in MiB, from the number of files and the size of
// the last one. With no data file at all the index is 0, whose file does
// not exist: the open fails and is reported like any other.
bool measureDataSet(const char* driveRoot, RunListener& listener, double* dataSetSize, std::uint32_t* files) {
  std::uint32_t fileCount = countTestFiles(driveRoot);
  *files = fileCount;
  platform::FileHandle lastFile = openTestFile(driveRoot, fileCount, platform::FileAccess::Size);
  if (lastFile == platform::kNoFile) {
    return endRunWith(listener, kMsgCannotOpenFile, testFileName(driveRoot, fileCount).text);
  }
  *dataSetSize = dataSetMiB(fileCount, platform::fileSizeLow(lastFile));
  platform::closeFile(lastFile);
  return true;
}

}  // namespace

bool runVerifyPass(const RunSettings& settings, Transfer* transfer, std::uint32_t* damagedBlocks,
                   RunListener& listener) {
  double remaining = 0.0;
  std::uint32_t fileCount = 0;
  if (!measureDataSet(settings.driveRoot, listener, &remaining, &fileCount)) return false;
  // What the fill wrote may still sit in caches; every read must come from
  // the medium. Where that cannot be made sure, the verdict could be one
  // about memory, and the user is told so (standard output stays as it is).
  if (!platform::prepareVolumeForVerify(settings.driveRoot)) printNotice(kNotFromMediumNotice);

  PatternGenerator generator;
  seedForPass(&generator);
  platform::resetEvent(transfer->transferDone);
  ProgressMeter meter;
  meterBegin(&meter, platform::tickCount(), kMsgVerifyProgress);
  listener.verifyBegins(settings.driveRoot, fileCount, static_cast<std::uint32_t>(remaining), meter.startTick);

  DataSetCursor cursor;
  for (;;) {
    if (needsNextFile(cursor)) {
      moveToNextFile(&cursor);
      closeSlotFile(transfer);
      if (!testFileExists(settings.driveRoot, cursor.fileIndex)) break;
      transfer->fileSlot = openTestFile(settings.driveRoot, cursor.fileIndex, platform::FileAccess::Verify);
      if (transfer->fileSlot == platform::kNoFile) {
        return endRunWith(listener, kMsgCannotOpenFile, testFileName(settings.driveRoot, cursor.fileIndex).text);
      }
      platform::signalEvent(transfer->readRequest);
    }

    platform::waitEvent(transfer->transferDone);
    // The reader has already moved the selection on: the block just read
    // lies in the buffer that is no longer selected.
    const TransferSlot& read = unselectedSlot(*transfer);
    if (!read.ok) {
      return endRunWith(listener, kMsgReadFailed, testFileName(settings.driveRoot, cursor.fileIndex).text);
    }
    // A short read is the end of the data; a partial block is not compared.
    if (read.bytes != kBlockBytes) break;

    // The next read goes into the other buffer while this block is checked.
    if ((cursor.blocksInFile + 1) % kBlocksPerFile != 0) platform::signalEvent(transfer->readRequest);

    remaining -= 1.0;
    const PatternGenerator blockStart = generator;
    if (!checkBlock(&generator, read.buffer.get())) {
      ++*damagedBlocks;
      const std::uint32_t blockIndex = cursorPosition(cursor);
      listener.blockDamaged(blockIndex, blockStart, read.buffer.get());
      // The damaged block's ordinal, counted from 1 like the position column.
      printMessage(kMsgBlockDamaged, blockIndex + 1);
    }
    ++cursor.blocksInFile;
    meterBlockDone(&meter, cursorPosition(cursor), remaining);
    listener.verifyBlockDone(cursor.fileIndex, cursorPosition(cursor), meterTick(meter));
  }

  closeSlotFile(transfer);
  const std::uint32_t position = cursorPosition(cursor);
  // A pass that compared no block has learnt nothing about the drive and
  // must not pass: it ends as a failed read does, naming the file that held
  // no block (always the first: a later one is only reached through a
  // full first file).
  if (position == 0) {
    return endRunWith(listener, kMsgReadFailed, testFileName(settings.driveRoot, cursor.fileIndex).text);
  }
  meterSummary(meter, kMsgVerifyClosing, position, position);
  listener.verifyEnds(position, meterTick(meter));
  return true;
}
