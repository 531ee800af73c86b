// Where btrfs keeps a file's data on its device. Its extent map (FIEMAP)
// gives places in the file system's own address space, which btrfs lays
// over its devices chunk by chunk; the chunk tree tells where each chunk
// lies, so that a damaged byte can be placed on the device.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/platform.h"

namespace platform::linux_layer {

// btrfs's addresses [start, start + length) lie on the device from
// deviceOffset on.
struct ChunkPlace {
  std::uint64_t start = 0;
  std::uint64_t length = 0;
  std::uint64_t deviceOffset = 0;
};

// Moves each extent's deviceOffset from btrfs's address space onto the
// device (chunks sorted by start), splitting an extent that runs over a
// chunk's end. False, with the extents as they were, when a piece lies in
// no chunk.
[[nodiscard]] bool placeOnDevice(const std::vector<ChunkPlace>& chunks, std::vector<FileExtent>* extents);

// The chunks of the btrfs volume that holds the open file fd, sorted by
// start. False when the chunk tree cannot be read (that takes the right to
// administer the system) or a chunk lies on another device or in stripes
// over several: its data then has no one place on this device.
[[nodiscard]] bool btrfsChunks(int fd, std::vector<ChunkPlace>* chunks);

}  // namespace platform::linux_layer
