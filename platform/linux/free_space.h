// Turning a volume's byte figures into the four 32-bit counts callers use.
#pragma once

#include <cstdint>

#include "platform/platform.h"

namespace platform::linux_layer {

// blockBytes is the file system's fragment size (f_frsize); freeBlocks and
// totalBlocks count such blocks. The result's products
// sectorsPerCluster × bytesPerSector × clusters equal the byte figures
// whenever a cluster size exists that divides both and keeps the counts
// within 32 bits; otherwise the clusters are rounded down, by less than one
// cluster, so free space is never overstated. False when blockBytes is 0 or
// the figures cannot be expressed at all.
bool diskCountsFromBlocks(std::uint64_t blockBytes, std::uint64_t freeBlocks, std::uint64_t totalBlocks,
                          DiskCounts* counts);

}  // namespace platform::linux_layer
