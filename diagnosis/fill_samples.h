// Spot checks during a fill (--fail-fast): every so many MiB written, the
// fill holds its next write back while a few blocks written so far are
// read back from the medium and compared, so that a drive that keeps less
// than it claims is caught soon after its real size rather than after the
// claimed one.
//
// The sample, by blocks written (not by data file):
//   - the head of the set: its first block, where a drive whose addresses
//     wrap around lands its first wrapped write (right after the file
//     system's own tables), and the block kHeadProbeMiB on, for drives that
//     keep their first MiB out of the wrap;
//   - the block written kDriveCacheMiB ago: older than any cache of the
//     drive could still hold, so a drive that drops writes beyond its cells
//     cannot answer it from memory;
//   - the block written last, which catches dropped writes at once on a
//     drive without such a cache.
// A check comes at most every kSampleEveryMiB, and only while the sample
// reads so far and one more check like the latest stay within
// 1/kSampleTimeShare of the time the fill has taken: at most 1% on any drive, the wait before a
// check growing with the time a check takes there; but never more than
// kSampleGapMostMiB apart, so that the fill ends within 256 MiB past the
// real size also where writes seem far faster than reads (a drive that
// caches its writes).
#pragma once

#include <cstdint>
#include <vector>

constexpr std::uint32_t kHeadProbeMiB = 64;
constexpr std::uint32_t kDriveCacheMiB = 256;
constexpr std::uint32_t kSampleEveryMiB = 64;
constexpr std::uint32_t kSampleTimeShare = 100;
constexpr std::uint32_t kSampleGapMostMiB = 192;
// What is read of each sampled block: its first 64 KiB. A drive that
// keeps less than it claims loses or wraps whole regions, never single
// pieces of a block, so the piece tells as much as the block at a
// sixteenth of the read; at a whole MiB per block the reads alone took
// about 2% of the fill's time where reads are no faster than writes.
constexpr std::uint32_t kSamplePieceBytes = 64 * 1024;

// Data-set block indices (from 0) to check once writtenBlocks blocks are
// written; sorted, without repeats.
std::vector<std::uint32_t> sampleBlocks(std::uint32_t writtenBlocks);

// Reads and compares the sample, a piece of each sampled block; true when
// every piece holds its data. A block that cannot be opened or read fails
// like a damaged one: on such a drive the file system's own tables are the
// first to go. *reads counts the pieces read. scratch is a transfer buffer.
// What was just written may still sit in caches: the caller first makes
// sure it has reached the medium (prepareVolumeForSample), and stops the
// fill where the drive refused to write it back.
bool sampleIntact(const char* driveRoot, std::uint32_t writtenBlocks, std::uint8_t* scratch,
                  std::uint32_t* reads);
