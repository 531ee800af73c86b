/*
 * Picks which data-set blocks a fail-fast spot check reads, then checks them. sampleBlocks turns
 * the count of blocks written into a sorted list of indices. sampleIntact opens the data file
 * holding each block, reads its first piece and compares it with the pattern regenerated for that
 * block's place in the stream, stopping at the first failure.
 */
#include "diagnosis/fill_samples.h"

#include <algorithm>

#include "run/data_set.h"
#include "stream/pattern.h"
#include "stream/pattern_matrix.h"
#include "platform/block_size.h"

std::vector<std::uint32_t> sampleBlocks(std::uint32_t writtenBlocks, bool deep) {
  std::vector<std::uint32_t> blocks;
  // Each later candidate is added only when more blocks are written than its distance back, so no
  // index wraps below 0. For 300 blocks without deep, the candidates are 0, 64, 43 and 299, sorted
  // to 0, 43, 64, 299.
  if (writtenBlocks == 0) return blocks;
  blocks.push_back(0);
  if (writtenBlocks > kHeadProbeMiB) blocks.push_back(kHeadProbeMiB);
  if (writtenBlocks > kDriveCacheMiB) blocks.push_back(writtenBlocks - 1 - kDriveCacheMiB);
  if (deep && writtenBlocks > kDeepCacheMiB) blocks.push_back(writtenBlocks - 1 - kDeepCacheMiB);
  blocks.push_back(writtenBlocks - 1);
  std::sort(blocks.begin(), blocks.end());
  // Sorting first lets unique drop every repeat; with one block written, the head and the last
  // block are both 0 and appear once.
  blocks.erase(std::unique(blocks.begin(), blocks.end()), blocks.end());
  return blocks;
}

bool sampleIntact(const char* driveRoot, std::uint32_t writtenBlocks, bool deep, std::uint8_t* scratch,
                  std::uint32_t* reads) {
  for (std::uint32_t block : sampleBlocks(writtenBlocks, deep)) {
    // Blocks count from 0 but data files from 1, so block b lies in file b / kBlocksPerFile + 1, b
    // % kBlocksPerFile blocks in.
    const std::uint32_t fileIndex = block / kBlocksPerFile + 1;
    platform::FileHandle file = openTestFile(driveRoot, fileIndex, platform::FileAccess::Size);
    if (file == platform::kNoFile) return false;
    const std::uint64_t offset = std::uint64_t{block % kBlocksPerFile} * kBlockBytes;
    const platform::TransferOutcome outcome = platform::readPieceAt(file, offset, scratch, kSamplePieceBytes);
    platform::closeFile(file);
    // The read is counted before its outcome is judged, so a short or failed read still counts.
    ++*reads;
    if (!outcome.ok || outcome.bytes != kSamplePieceBytes) return false;
    // The pattern stream is counted in 4-byte words, so block b starts at word b * kBlockBytes /
    // 4.
    PatternGenerator generator = streamStateAt(std::uint64_t{block} * (kBlockBytes / 4));
    if (!checkWords(&generator, scratch, kSamplePieceBytes / 4)) return false;
  }
  return true;
}
