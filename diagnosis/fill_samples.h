// Spot checks during a fill: after each data file is complete, a few
// blocks written so far are read back from the medium and compared, so
// that a drive that loses data is caught after about its real capacity
// plus one file rather than after its claimed size.
//
// The sample: the first block of file 1, of the previous file and of the
// file just completed, the last block of that file, and kSpreadSamples
// blocks spread evenly over all blocks written so far. At most 12 reads
// per 2048 written: 0.6% extra.
#pragma once

#include <cstdint>
#include <vector>

constexpr std::uint32_t kSpreadSamples = 8;

// Data-set block indices (from 0) to check once file `completedFile`
// holds all its blocks and `writtenBlocks` blocks are written in all;
// sorted, without repeats.
std::vector<std::uint32_t> sampleBlocks(std::uint32_t completedFile, std::uint32_t writtenBlocks);

// Reads and compares the sample; true when every sampled block holds its
// data. *reads counts the blocks read. scratch is a transfer buffer.
bool sampleIntact(const char* driveRoot, std::uint32_t completedFile, std::uint32_t writtenBlocks,
                  std::uint8_t* scratch, std::uint32_t* reads);
