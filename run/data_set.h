// The test data set on the drive: files KRV00001.BIN, KRV00002.BIN, ... in
// the drive's root, each of at most 2048 blocks, the stream running on from
// one file into the next. Names, sizes and the stream's seed are the whole
// format: there is no header and no index.
#pragma once

#include <cstdint>

#include "platform/platform.h"

struct TestFileName {
  char text[32];
};

// "E:\KRV00001.BIN" for drive root "E:" and index 1.
TestFileName testFileName(const char* driveRoot, std::uint32_t index);

bool testFileExists(const char* driveRoot, std::uint32_t index);

platform::FileHandle openTestFile(const char* driveRoot, std::uint32_t index,
                                  platform::FileAccess access, bool* refusedAsFull = nullptr,
                                  bool* refusedByDrive = nullptr);

// The number of files before the first missing index (0 when file 1 is
// missing); files after a gap belong to no data set.
std::uint32_t countTestFiles(const char* driveRoot);

// Whole MiB in a set of fileCount files whose last file's size has the given
// low 32 bits; every file before it holds 2048 MiB. Unsigned 32-bit
// arithmetic throughout, as the sizes on disk allow no more.
std::uint32_t dataSetMiB(std::uint32_t fileCount, std::uint32_t lastFileSizeLow);

// Removes file 1, 2, ... until the next index is missing. False at the first
// removal that fails, with that file's name in failedName.
bool removeAllTestFiles(const char* driveRoot, TestFileName* failedName);

// Where a pass stands in the data set: the file it is at (from 1, 0 before
// the first), the blocks done in that file, and the position of that
// file's first block in the data set.
struct DataSetCursor {
  std::uint32_t fileIndex = 0;
  std::uint32_t blocksInFile = 0;
  std::uint32_t fileBase = 0;
};

// Before the first block, and once a file holds all its blocks.
inline bool needsNextFile(const DataSetCursor& cursor) { return cursor.blocksInFile % kBlocksPerFile == 0; }

inline void moveToNextFile(DataSetCursor* cursor) {
  ++cursor->fileIndex;
  cursor->fileBase = (cursor->fileIndex - 1) * kBlocksPerFile;
  cursor->blocksInFile = 0;
}

// Blocks done in the pass.
inline std::uint32_t cursorPosition(const DataSetCursor& cursor) { return cursor.fileBase + cursor.blocksInFile; }
