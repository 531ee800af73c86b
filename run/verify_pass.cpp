#include "run/verify_pass.h"

#include "messages/catalogue.h"
#include "messages/console_output.h"
#include "messages/message_ids.h"
#include "run/data_set.h"
#include "run/progress_meter.h"
#include "stream/pattern.h"
#include "stream/pattern_matrix.h"

namespace {

constexpr const char* kNotFromMediumNotice =
    "Warning: cannot make sure that the verify reads the drive itself and not cached data; "
    "for a sure result run as root, or unplug and replug the drive and then run the verify alone.\n";
constexpr const char* kNotFromMediumAsRootNotice =
    "Warning: cannot make sure that the verify reads the drive itself and not cached data; "
    "for a sure result unplug and replug the drive and then run the verify alone.\n";
constexpr const char* kRefusedWriteBackNotice =
    "The drive refused to store data it had taken (a flush failed), and what it holds cannot be read past "
    "the cache: every MB of the data set counts as damaged.\n";

// The size of the data set in MiB, from the number of files and the size of
// the last one. With no data file at all the index is 0, whose file does
// not exist: the open fails and is reported like any other. A set known to
// hold expectedBlocks has at least the files those fill: a gap before the
// last of them is a file gone missing, not the end of the set.
bool measureDataSet(const char* driveRoot, std::uint32_t expectedBlocks, RunListener& listener, double* dataSetSize,
                    std::uint32_t* files) {
  std::uint32_t fileCount = countTestFiles(driveRoot);
  const std::uint32_t expectedFiles = (expectedBlocks + kBlocksPerFile - 1) / kBlocksPerFile;
  if (fileCount != 0 && expectedFiles > fileCount) {
    fileCount = expectedFiles;
    if (!testFileExists(driveRoot, fileCount)) {
      *files = fileCount;
      *dataSetSize = expectedBlocks;
      return true;
    }
  }
  *files = fileCount;
  platform::FileHandle lastFile = openTestFile(driveRoot, fileCount, platform::FileAccess::Size);
  if (lastFile == platform::kNoFile) {
    return endRunWith(listener, kMsgCannotOpenFile, testFileName(driveRoot, fileCount).text);
  }
  *dataSetSize = dataSetMiB(fileCount, platform::fileSizeLow(lastFile));
  platform::closeFile(lastFile);
  return true;
}

// The reads the pass makes in a file of this size: each whole block, and
// the read that finds the end (a partial block or nothing), unless the
// file holds a full set of blocks.
std::uint32_t readsForFile(std::uint32_t fileSizeLow) {
  const std::uint32_t wholeBlocks = fileSizeLow / kBlockBytes;
  return wholeBlocks < kBlocksPerFile ? wholeBlocks + 1 : kBlocksPerFile;
}

// The reads asked for and not yet taken, in the order the reader does them:
// it alternates between the buffers, so the next one is always in the
// other buffer.
struct ReadQueue {
  int nextSlot = 0;            // the buffer of the oldest read not yet taken
  std::uint32_t pending = 0;   // asked for, not taken
  std::uint32_t askedInFile = 0;
};

void askForRead(Transfer* transfer, ReadQueue* queue) {
  transfer->requestRead();
  ++queue->pending;
  ++queue->askedInFile;
}

TransferSlot& takeRead(Transfer* transfer, ReadQueue* queue) {
  TransferSlot& slot = transfer->slot(queue->nextSlot);
  platform::waitEvent(slot.done);
  queue->nextSlot ^= 1;
  --queue->pending;
  return slot;
}

// Before the file is closed or the pass ends: the reader is idle.
void takeAllReads(Transfer* transfer, ReadQueue* queue) {
  while (queue->pending != 0) takeRead(transfer, queue);
}

// Blocks from the cursor's position up to endBlock are missing from the
// drive: each is a damaged block with its own error line. The generator
// and the cursor move on to endBlock, as if they had been read.
void countMissingBlocks(DataSetCursor* cursor, std::uint32_t endBlock, PatternGenerator* generator,
                        ProgressMeter* meter, double* remaining, std::uint32_t* damagedBlocks,
                        RunListener& listener) {
  const std::uint32_t first = cursorPosition(*cursor);
  if (endBlock <= first) return;
  const std::uint32_t count = endBlock - first;
  listener.blocksMissing(first, count);
  for (std::uint32_t block = first; block < endBlock; ++block) printMessage(kMsgBlockDamaged, block + 1);
  *damagedBlocks += count;
  *remaining = *remaining > count ? *remaining - count : 0.0;
  meter->untimedBlocks += count;
  cursor->blocksInFile += count;
  *generator = streamStateAt(std::uint64_t{endBlock} * (kBlockBytes / 4));
}

}  // namespace

bool runVerifyPass(const RunSettings& settings, Transfer* transfer, std::uint32_t filledBlocks,
                   std::uint32_t* damagedBlocks, RunListener& listener) {
  double remaining = 0.0;
  std::uint32_t fileCount = 0;
  if (!measureDataSet(settings.driveRoot, filledBlocks, listener, &remaining, &fileCount)) return false;
  // What the fill wrote is the data set, whatever is left of it now.
  if (remaining < filledBlocks) remaining = filledBlocks;
  // What the fill wrote may still sit in caches; every read must come from
  // the medium. Where that cannot be made sure, the verdict could be one
  // about memory, and the user is told so (standard output stays as it is).
  const platform::MediumCheck medium =
      platform::prepareVolumeForVerify(settings.driveRoot, testFileName(settings.driveRoot, 1).text);
  // A drive that refused to write back what it had taken has lost data;
  // when the reads cannot get past the copies it refused, they would show
  // that data as kept. None of the set can be told good then.
  const bool nothingConfirmed = !medium.fromMedium && medium.writeBackRefused;
  if (nothingConfirmed) {
    printNotice(kRefusedWriteBackNotice);
  } else if (!medium.fromMedium) {
    printNotice(medium.rootWouldHelp ? kNotFromMediumNotice : kNotFromMediumAsRootNotice);
  }

  PatternGenerator generator;
  seedForPass(&generator);
  transfer->resetCompletions();
  ProgressMeter meter;
  meterBegin(&meter, platform::tickCount(), kMsgVerifyProgress);
  listener.verifyBegins(settings.driveRoot, fileCount, static_cast<std::uint32_t>(remaining), meter.startTick);

  // The reader starts with the buffer selected now; nothing is outstanding.
  ReadQueue queue;
  queue.nextSlot = transfer->selectedIndex();
  std::uint32_t readsInFile = 0;  // what the file's size leads to expect
  DataSetCursor cursor;
  // Where the file being read should end: every file before the last one
  // of the set holds 2048 blocks; a short one lacks the rest, and the pass
  // goes on with the next file.
  const auto fileEnd = [&cursor] { return cursor.fileBase + kBlocksPerFile; };
  if (nothingConfirmed) {
    // Nothing is read: every block of the set counts as missing.
    moveToNextFile(&cursor);
    countMissingBlocks(&cursor, static_cast<std::uint32_t>(remaining), &generator, &meter, &remaining,
                       damagedBlocks, listener);
  }
  while (!nothingConfirmed) {
    if (needsNextFile(cursor)) {
      moveToNextFile(&cursor);
      transfer->closeFile();
      if (!testFileExists(settings.driveRoot, cursor.fileIndex)) {
        if (cursor.fileIndex >= fileCount) break;
        countMissingBlocks(&cursor, fileEnd(), &generator, &meter, &remaining, damagedBlocks, listener);
        continue;
      }
      transfer->useFile(openTestFile(settings.driveRoot, cursor.fileIndex, platform::FileAccess::Verify));
      if (transfer->file() == platform::kNoFile) {
        return endRunWith(listener, kMsgCannotOpenFile, testFileName(settings.driveRoot, cursor.fileIndex).text);
      }
      readsInFile = readsForFile(platform::fileSizeLow(transfer->file()));
      queue.askedInFile = 0;
      askForRead(transfer, &queue);
      // The second read follows the first without a pause.
      if (queue.askedInFile < readsInFile) askForRead(transfer, &queue);
    }

    const TransferSlot& read = takeRead(transfer, &queue);
    if (!read.ok) {
      takeAllReads(transfer, &queue);
      return endRunWith(listener, kMsgReadFailed, testFileName(settings.driveRoot, cursor.fileIndex).text);
    }
    // A short read is the end of the file; a partial block is not compared.
    // In the last file it is the end of the data. Before the last, the rest
    // of the file is missing and the pass goes on with the next file: a
    // read still asked for in this one (the file shrank after it was
    // opened) finds nothing and is taken first, so that no read is left on
    // the file about to be closed.
    if (read.bytes != kBlockBytes) {
      if (cursor.fileIndex >= fileCount) break;
      takeAllReads(transfer, &queue);
      countMissingBlocks(&cursor, fileEnd(), &generator, &meter, &remaining, damagedBlocks, listener);
      continue;
    }

    // The next read goes into the other buffer while this block is checked;
    // it is usually asked for already. A file longer than it was when
    // opened is read on to its end as well.
    if (queue.askedInFile == cursor.blocksInFile + 1 && queue.askedInFile < kBlocksPerFile) {
      askForRead(transfer, &queue);
    }

    remaining -= 1.0;
    const PatternGenerator blockStart = generator;
    if (!checkBlock(&generator, read.buffer.get())) {
      ++*damagedBlocks;
      const std::uint32_t blockIndex = cursorPosition(cursor);
      listener.blockDamaged(blockIndex, blockStart, read.buffer.get());
      // The damaged block's ordinal, counted from 1 like the position column.
      printMessage(kMsgBlockDamaged, blockIndex + 1);
    }
    // This buffer is free again: the read after the next one goes into it,
    // and the reader takes it up as soon as the next one ends.
    if (queue.askedInFile == cursor.blocksInFile + 2 && queue.askedInFile < readsInFile) {
      askForRead(transfer, &queue);
    }
    ++cursor.blocksInFile;
    meterBlockDone(&meter, cursorPosition(cursor), remaining);
    listener.verifyBlockDone(cursor.fileIndex, cursorPosition(cursor), meterTick(meter));
    if (listener.stopWanted()) {
      takeAllReads(transfer, &queue);
      transfer->closeFile();
      return false;
    }
  }

  takeAllReads(transfer, &queue);
  transfer->closeFile();
  // The blocks the fill wrote beyond what was found are missing too.
  countMissingBlocks(&cursor, filledBlocks, &generator, &meter, &remaining, damagedBlocks, listener);
  const std::uint32_t position = cursorPosition(cursor);
  // A pass that compared no block has learnt nothing about the drive and
  // must not pass: it ends as a failed read does, naming the file that held
  // no block (always the first: a later one is only reached past blocks of
  // the first, read or missing).
  if (position == 0) {
    return endRunWith(listener, kMsgReadFailed, testFileName(settings.driveRoot, cursor.fileIndex).text);
  }
  meterSummary(meter, kMsgVerifyClosing, position, position);
  listener.verifyEnds(position, meterTick(meter));
  return true;
}
