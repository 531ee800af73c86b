/*
 * Turns btrfs logical addresses into device offsets. btrfsChunks reads the chunk items from the
 * chunk tree in batches through the TREE_SEARCH ioctl, rejecting striped profiles and chunks on
 * more than one device, and then sorts them by start. placeOnDevice walks each extent through
 * those sorted chunks, splitting it at chunk ends. It builds the result in a separate vector and
 * assigns it only on success.
 */
#include "platform/linux/btrfs_places.h"

#include <endian.h>
#include <linux/btrfs.h>
#include <linux/btrfs_tree.h>
#include <sys/ioctl.h>

#include <algorithm>
#include <cstring>
#include <memory>

namespace platform::linux_layer {

bool placeOnDevice(const std::vector<ChunkPlace>& chunks, std::vector<FileExtent>* extents) {
  std::vector<FileExtent> placed;
  placed.reserve(extents->size());
  for (const FileExtent& extent : *extents) {
    std::uint64_t done = 0;
    while (done < extent.length) {
      const std::uint64_t address = extent.deviceOffset + done;
      // The last chunk that starts at or before the address.
      auto after = std::upper_bound(chunks.begin(), chunks.end(), address,
                                    [](std::uint64_t value, const ChunkPlace& chunk) { return value < chunk.start; });
      // The address lies below the first chunk.
      if (after == chunks.begin()) return false;
      const ChunkPlace& chunk = *(after - 1);
      // The address falls in a gap after the nearest chunk's end.
      if (address - chunk.start >= chunk.length) return false;
      // With a chunk at start 1000, length 500 and device offset 9000, an extent at 1400 of length
      // 300 gives a first piece of min(300, 100) = 100 bytes at 9400. The loop then looks up 1500
      // in the next chunk.
      const std::uint64_t piece = std::min(extent.length - done, chunk.length - (address - chunk.start));
      placed.push_back({extent.fileOffset + done, chunk.deviceOffset + (address - chunk.start), piece});
      done += piece;
    }
  }
  *extents = std::move(placed);
  return true;
}

bool btrfsChunks(int fd, std::vector<ChunkPlace>* chunks) {
  chunks->clear();
  auto search = std::make_unique<btrfs_ioctl_search_args>();
  // Zeroing leaves min_offset, min_transid and the other lower bounds at zero.
  std::memset(search.get(), 0, sizeof *search);
  btrfs_ioctl_search_key& key = search->key;
  key.tree_id = BTRFS_CHUNK_TREE_OBJECTID;
  key.min_objectid = key.max_objectid = BTRFS_FIRST_CHUNK_TREE_OBJECTID;
  key.min_type = key.max_type = BTRFS_CHUNK_ITEM_KEY;
  key.max_offset = UINT64_MAX;
  key.max_transid = UINT64_MAX;
  bool haveDevice = false;
  std::uint64_t device = 0;
  for (;;) {
    // nr_items is both input and output: the kernel overwrites it with the count it returned, so
    // it is reset each round.
    key.nr_items = 4096;
    if (ioctl(fd, BTRFS_IOC_TREE_SEARCH, search.get()) != 0) return false;
    // No items returned means the search has gone past the last chunk.
    if (key.nr_items == 0) break;
    std::size_t at = 0;
    std::uint64_t lastStart = 0;
    for (std::uint32_t item = 0; item < key.nr_items; ++item) {
      btrfs_ioctl_search_header header;
      // Rejects a header or an item that would run past the result buffer.
      if (at + sizeof header > sizeof search->buf) return false;
      std::memcpy(&header, search->buf + at, sizeof header);
      at += sizeof header;
      if (at + header.len > sizeof search->buf) return false;
      if (header.type == BTRFS_CHUNK_ITEM_KEY) {
        btrfs_chunk chunk;
        // A chunk item shorter than btrfs_chunk is treated as unreadable; chunk.stripe is the
        // first stripe.
        if (header.len < sizeof chunk) return false;
        std::memcpy(&chunk, search->buf + at, sizeof chunk);
        // One copy (single) or two on the same device (DUP): the first
        // copy's place. Any other profile spreads data over stripes.
        const std::uint64_t profile = le64toh(chunk.type) & BTRFS_BLOCK_GROUP_PROFILE_MASK;
        if (profile != 0 && profile != BTRFS_BLOCK_GROUP_DUP) return false;
        const std::uint64_t stripeDevice = le64toh(chunk.stripe.devid);
        // Every chunk must name the same device id as the first one.
        if (haveDevice && stripeDevice != device) return false;
        haveDevice = true;
        device = stripeDevice;
        // The key offset, header.offset, is the chunk's start in btrfs's address space.
        chunks->push_back({header.offset, le64toh(chunk.length), le64toh(chunk.stripe.offset)});
      }
      at += header.len;
      lastStart = header.offset;
    }
    // Stops rather than letting lastStart + 1 wrap to zero. Otherwise the next batch resumes just
    // after the last key seen.
    if (lastStart == UINT64_MAX) break;
    key.min_offset = lastStart + 1;
  }
  std::sort(chunks->begin(), chunks->end(),
            [](const ChunkPlace& a, const ChunkPlace& b) { return a.start < b.start; });
  // A volume that yields no chunks counts as a failure.
  return !chunks->empty();
}

}  // namespace platform::linux_layer
