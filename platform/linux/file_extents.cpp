// Where a data file lies on its device: the file system's extent map
// (FIEMAP), or block by block (FIBMAP) where only that is offered, as by
// file systems in user space on a block device. Used to tell device
// positions of damage; file systems spread files over the device, so a
// position in the data set is not one on the device.
#include <fcntl.h>
#include <linux/fiemap.h>
#include <linux/fs.h>
#include <linux/magic.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <memory>

#include "platform/linux/btrfs_places.h"
#include "platform/linux/drive_table.h"
#include "platform/platform.h"

namespace platform {
namespace {

constexpr unsigned kExtentsPerCall = 256;

void appendExtent(std::vector<FileExtent>* extents, std::uint64_t fileOffset, std::uint64_t deviceOffset,
                  std::uint64_t length) {
  if (!extents->empty()) {
    FileExtent& last = extents->back();
    if (last.fileOffset + last.length == fileOffset && last.deviceOffset + last.length == deviceOffset) {
      last.length += length;
      return;
    }
  }
  extents->push_back({fileOffset, deviceOffset, length});
}

bool extentMap(int fd, std::uint64_t size, std::vector<FileExtent>* extents) {
  const std::size_t bytes = sizeof(struct fiemap) + kExtentsPerCall * sizeof(struct fiemap_extent);
  std::unique_ptr<char[]> storage(new char[bytes]);
  auto* map = reinterpret_cast<struct fiemap*>(storage.get());
  std::uint64_t start = 0;
  while (start < size) {
    std::memset(map, 0, bytes);
    map->fm_start = start;
    map->fm_length = size - start;
    map->fm_flags = FIEMAP_FLAG_SYNC;
    map->fm_extent_count = kExtentsPerCall;
    if (ioctl(fd, FS_IOC_FIEMAP, map) != 0) return false;
    if (map->fm_mapped_extents == 0) break;
    bool last = false;
    for (unsigned i = 0; i < map->fm_mapped_extents; ++i) {
      const struct fiemap_extent& extent = map->fm_extents[i];
      // Data kept inline or packed with other files has no device place of
      // its own, and compressed data no place byte for byte.
      if ((extent.fe_flags & (FIEMAP_EXTENT_UNKNOWN | FIEMAP_EXTENT_DATA_INLINE | FIEMAP_EXTENT_NOT_ALIGNED |
                              FIEMAP_EXTENT_ENCODED)) == 0) {
        appendExtent(extents, extent.fe_logical, extent.fe_physical, extent.fe_length);
      }
      start = extent.fe_logical + extent.fe_length;
      last = last || (extent.fe_flags & FIEMAP_EXTENT_LAST) != 0;
    }
    if (last) break;
  }
  return !extents->empty();
}

bool blockMap(int fd, std::uint64_t size, std::vector<FileExtent>* extents) {
  int blockSize = 0;
  if (ioctl(fd, FIGETBSZ, &blockSize) != 0 || blockSize <= 0) return false;
  const std::uint64_t blocks = (size + static_cast<std::uint64_t>(blockSize) - 1) / static_cast<std::uint64_t>(blockSize);
  for (std::uint64_t i = 0; i < blocks; ++i) {
    int number = static_cast<int>(i);
    if (static_cast<std::uint64_t>(number) != i || ioctl(fd, FIBMAP, &number) != 0) return false;
    if (number == 0) continue;  // a hole
    appendExtent(extents, i * static_cast<std::uint64_t>(blockSize),
                 static_cast<std::uint64_t>(number) * static_cast<std::uint64_t>(blockSize),
                 static_cast<std::uint64_t>(blockSize));
  }
  return !extents->empty();
}

}  // namespace

bool dataFileExtents(const char* name, std::vector<FileExtent>* extents) {
  extents->clear();
  if (!name) return false;
  const auto path = linux_layer::liveDataFilePath(linux_layer::processDrives(), name);
  if (!path) return false;
  const int fd = open(path->c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat info;
  bool mapped = false;
  if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0) {
    const auto size = static_cast<std::uint64_t>(info.st_size);
    struct statfs volume;
    const bool btrfs = fstatfs(fd, &volume) == 0 && static_cast<std::uint32_t>(volume.f_type) == BTRFS_SUPER_MAGIC;
    mapped = extentMap(fd, size, extents);
    if (btrfs) {
      // btrfs answers in its own address space: placed on the device
      // through its chunks, or no map at all.
      std::vector<linux_layer::ChunkPlace> chunks;
      mapped = mapped && linux_layer::btrfsChunks(fd, &chunks) && linux_layer::placeOnDevice(chunks, extents);
    } else if (!mapped) {
      extents->clear();
      mapped = blockMap(fd, size, extents);
    }
  }
  close(fd);
  if (!mapped) extents->clear();
  return mapped;
}

}  // namespace platform
