#include "diagnosis/fill_samples.h"

#include <algorithm>

#include "run/data_set.h"
#include "stream/pattern.h"
#include "stream/pattern_matrix.h"
#include "platform/block_size.h"

std::vector<std::uint32_t> sampleBlocks(std::uint32_t completedFile, std::uint32_t writtenBlocks) {
  std::vector<std::uint32_t> blocks;
  if (completedFile == 0 || writtenBlocks == 0) return blocks;
  const std::uint32_t fileStart = (completedFile - 1) * kBlocksPerFile;
  blocks.push_back(0);
  if (completedFile > 1) blocks.push_back(fileStart - kBlocksPerFile);
  blocks.push_back(fileStart);
  blocks.push_back(writtenBlocks - 1);
  for (std::uint32_t k = 1; k <= kSpreadSamples; ++k) {
    blocks.push_back(static_cast<std::uint32_t>(std::uint64_t{writtenBlocks} * k / (kSpreadSamples + 1)));
  }
  std::sort(blocks.begin(), blocks.end());
  blocks.erase(std::unique(blocks.begin(), blocks.end()), blocks.end());
  return blocks;
}

bool sampleIntact(const char* driveRoot, std::uint32_t completedFile, std::uint32_t writtenBlocks,
                  std::uint8_t* scratch, std::uint32_t* reads) {
  // What was just written may still sit in caches of the file system or
  // of the device; the sample must come from the medium.
  platform::prepareVolumeForVerify(driveRoot);
  for (std::uint32_t block : sampleBlocks(completedFile, writtenBlocks)) {
    const std::uint32_t fileIndex = block / kBlocksPerFile + 1;
    platform::FileHandle file = openTestFile(driveRoot, fileIndex, platform::FileAccess::Size);
    // A file that cannot be read back now will be reported by the verify.
    if (file == platform::kNoFile) return false;
    const std::uint64_t offset = std::uint64_t{block % kBlocksPerFile} * kBlockBytes;
    const platform::TransferOutcome outcome = platform::readBlockAt(file, offset, scratch);
    platform::closeFile(file);
    ++*reads;
    if (!outcome.ok || outcome.bytes != kBlockBytes) return false;
    PatternGenerator generator = streamStateAt(std::uint64_t{block} * (kBlockBytes / 4));
    if (!checkBlock(&generator, scratch)) return false;
  }
  return true;
}
