// Free-space query: statvfs on the drive's directory.
#include <sys/statvfs.h>

#include <algorithm>
#include <cerrno>
#include <limits>

#include "platform/linux/drive_table.h"
#include "platform/linux/free_space.h"

namespace platform::linux_layer {
namespace {

constexpr std::uint64_t kMaxCount = std::numeric_limits<std::uint32_t>::max();
constexpr std::uint64_t kSectorBytes = 512;
// How many cluster sizes above the smallest that fits are tried in search
// of one that divides both counts exactly; cheap, and enough in practice
// since most volumes have block counts with small factors.
constexpr std::uint64_t kScaleSearch = 1u << 16;

}  // namespace

bool diskCountsFromBlocks(std::uint64_t blockBytes, std::uint64_t freeBlocks, std::uint64_t totalBlocks,
                          DiskCounts* counts) {
  *counts = DiskCounts{};
  if (blockBytes == 0) return false;
  // Sectors of 512 bytes when the block is made of them, else one sector
  // per block.
  const bool sectored = blockBytes % kSectorBytes == 0;
  const std::uint64_t bytesPerSector = sectored ? kSectorBytes : blockBytes;
  const std::uint64_t sectorsPerBlock = sectored ? blockBytes / kSectorBytes : 1;
  if (bytesPerSector > kMaxCount) return false;

  // scale = blocks per cluster; the smallest that brings both counts into
  // 32 bits, preferring one that divides both so the products stay exact.
  const std::uint64_t largest = std::max(freeBlocks, totalBlocks);
  const std::uint64_t minimumScale = largest <= kMaxCount ? 1 : (largest + kMaxCount - 1) / kMaxCount;
  std::uint64_t scale = minimumScale;
  for (std::uint64_t candidate = minimumScale; candidate < minimumScale + kScaleSearch; ++candidate) {
    if (freeBlocks % candidate == 0 && totalBlocks % candidate == 0) {
      scale = candidate;
      break;
    }
  }
  if (sectorsPerBlock > kMaxCount / scale) return false;

  counts->bytesPerSector = static_cast<std::uint32_t>(bytesPerSector);
  counts->sectorsPerCluster = static_cast<std::uint32_t>(sectorsPerBlock * scale);
  counts->freeClusters = static_cast<std::uint32_t>(freeBlocks / scale);
  counts->totalClusters = static_cast<std::uint32_t>(totalBlocks / scale);
  return true;
}

}  // namespace platform::linux_layer

namespace platform {

bool diskFreeSpace(const char* driveRoot, DiskCounts* counts) {
  if (!counts) return false;
  *counts = DiskCounts{};
  if (!driveRoot) return false;
  const auto directory = linux_layer::liveDriveDirectory(linux_layer::processDrives(), driveRoot);
  if (!directory) return false;
  struct statvfs info;
  int status;
  do status = statvfs(directory->c_str(), &info);
  while (status != 0 && errno == EINTR);
  if (status != 0) return false;
  // Block counts are in fragments; a zero fragment size means "same as the block".
  const std::uint64_t blockBytes = info.f_frsize ? info.f_frsize : info.f_bsize;
  return linux_layer::diskCountsFromBlocks(blockBytes, info.f_bavail, info.f_blocks, counts);
}

}  // namespace platform
