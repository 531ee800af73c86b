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
//   - the block written kDriveCacheMiB ago: older than a cache of up to
//     256 MiB could still hold, so a drive that drops writes beyond its
//     cells cannot answer it from memory;
//   - every kDeepEveryMiB, the block written kDeepCacheMiB ago as well, so
//     that a cache of up to 512 MiB is still found before the fill ends;
//   - the block written last, which catches dropped writes at once on a
//     drive without such a cache.
// A check comes at most every kSampleEveryMiB. At stick speeds (a fill
// of kStickBytesPerMs or slower) it comes every kSampleEveryMiB: a drive
// with a cache of up to 256 MiB is then caught within 320 MiB past its
// real size (256 back, plus the 64 since the check before). On faster
// drives a check waits while the sample reads so far and one more like
// the latest would take more than 1/kSampleTimeShare of the fill's time,
// but never more than kSampleGapMostMiB.
#pragma once

#include <cstdint>
#include <vector>

constexpr std::uint32_t kHeadProbeMiB = 64;
constexpr std::uint32_t kDriveCacheMiB = 256;
constexpr std::uint32_t kDeepCacheMiB = 512;
constexpr std::uint32_t kDeepEveryMiB = 256;
constexpr std::uint32_t kSampleEveryMiB = 64;
constexpr std::uint32_t kSampleTimeShare = 100;
constexpr std::uint32_t kSampleGapMostMiB = 192;
// 100 MB/s, in bytes per millisecond.
constexpr std::uint64_t kStickBytesPerMs = 100000;
// What is read of each sampled block: its first 4 KiB, one page of the
// file system and a whole sector of any drive. A drive that keeps less
// than it claims loses or wraps whole regions, never single pieces of a
// block, so the piece tells as much as the block. On a stick a small read
// costs mostly its round trip, not its bytes: at 100 MB/s a 64 KiB piece
// took about 4 ms, a 4 KiB one about 2 ms, which brings the reads from
// about 1.3% of the fill's time down to 0.7%.
constexpr std::uint32_t kSamplePieceBytes = 4 * 1024;

// Data-set block indices (from 0) to check once writtenBlocks blocks are
// written; sorted, without repeats. deep adds the block kDeepCacheMiB back.
std::vector<std::uint32_t> sampleBlocks(std::uint32_t writtenBlocks, bool deep);

// Reads and compares the sample, a piece of each sampled block; true when
// every piece holds its data. A block that cannot be opened or read fails
// like a damaged one: on such a drive the file system's own tables are the
// first to go. *reads counts the pieces read. scratch is a transfer buffer.
// What was just written may still sit in caches: the caller first makes
// sure it has reached the medium (prepareVolumeForSample), and stops the
// fill where the drive refused to write it back.
bool sampleIntact(const char* driveRoot, std::uint32_t writtenBlocks, bool deep, std::uint8_t* scratch,
                  std::uint32_t* reads);
