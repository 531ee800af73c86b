/*
 * Maps indices to data-file names under the drive root and walks the set by probing index 1, 2,
 * ... until one is missing. Counting, sizing and removal therefore all see the same run of files,
 * ended by the first gap.
 */
#include "run/data_set.h"

#include <cstdio>

#include "run/transfer.h"

TestFileName testFileName(const char* driveRoot, std::uint32_t index) {
  TestFileName name;
  // The index fills five digits with leading zeros, and snprintf cuts the name to the buffer's 32
  // bytes.
  std::snprintf(name.text, sizeof name.text, "%s\\KRV%05d.BIN", driveRoot, static_cast<int>(index));
  return name;
}

bool testFileExists(const char* driveRoot, std::uint32_t index) {
  return platform::fileExists(testFileName(driveRoot, index).text);
}

platform::FileHandle openTestFile(const char* driveRoot, std::uint32_t index,
                                  platform::FileAccess access, bool* refusedAsFull, bool* refusedByDrive) {
  return platform::openDataFile(testFileName(driveRoot, index).text, access, refusedAsFull, refusedByDrive);
}

std::uint32_t countTestFiles(const char* driveRoot) {
  std::uint32_t index = 1;
  while (testFileExists(driveRoot, index)) ++index;
  return index - 1;
}

std::uint32_t dataSetMiB(std::uint32_t fileCount, std::uint32_t lastFileSizeLow) {
  // Three files, the last with 5 MiB in its low size bits, give 2 * 2048 + 5 = 4101.
  return (fileCount - 1) * kBlocksPerFile + lastFileSizeLow / kBlockBytes;
}

bool removeAllTestFiles(const char* driveRoot, TestFileName* failedName) {
  for (std::uint32_t index = 1; testFileExists(driveRoot, index); ++index) {
    TestFileName name = testFileName(driveRoot, index);
    if (!platform::removeFile(name.text)) {
      *failedName = name;
      return false;
    }
  }
  return true;
}
