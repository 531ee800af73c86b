/*
 * Copies the four GetDiskFreeSpaceA counts for a drive root into DiskCounts as they come, in
 * clusters and sectors rather than bytes.
 */
#include <windows.h>

#include "platform/platform.h"

namespace platform {

bool diskFreeSpace(const char* driveRoot, DiskCounts* counts) {
  *counts = DiskCounts{};
  DWORD sectorsPerCluster = 0;
  DWORD bytesPerSector = 0;
  DWORD freeClusters = 0;
  DWORD totalClusters = 0;
  // counts must not be null; it is zeroed first, so a null root or a failed query leaves all four
  // counts at zero.
  if (driveRoot == nullptr ||
      !GetDiskFreeSpaceA(driveRoot, &sectorsPerCluster, &bytesPerSector, &freeClusters, &totalClusters)) {
    return false;
  }
  counts->sectorsPerCluster = sectorsPerCluster;
  counts->bytesPerSector = bytesPerSector;
  counts->freeClusters = freeClusters;
  counts->totalClusters = totalClusters;
  return true;
}

}  // namespace platform
