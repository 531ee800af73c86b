#include "drive/drive_query.h"

#include <cstdint>
#include <utility>

platform::DeviceHandle openDevice(char letter) {
  return platform::openVolumeDevice(letter);
}

DriveIdentity queryIdentity(const platform::DeviceHandle& device) {
  platform::DeviceIdentity reported = platform::queryDeviceIdentity(device);
  DriveIdentity identity;
  identity.removable = reported.removable;
  identity.vendor = std::move(reported.vendor);
  identity.product = std::move(reported.product);
  identity.revision = std::move(reported.revision);
  return identity;
}

// Each count is a full unsigned 32-bit number: converting it unsigned keeps a
// count of 2^31 or more positive, and the products in double stay exact for
// any volume below 2^53 bytes.
static double countAsDouble(std::uint32_t count) {
  return static_cast<double>(count);
}

DriveSpace querySpace(const char* driveRoot, bool wantTotal) {
  DriveSpace space;
  platform::DiskCounts counts;
  if (!platform::diskFreeSpace(driveRoot, &counts)) {
    // The callers print whatever comes back; a volume that cannot be sized
    // shows as empty rather than with stale or partial counts.
    return space;
  }
  const double bytesPerCluster =
      countAsDouble(counts.sectorsPerCluster) * countAsDouble(counts.bytesPerSector);
  if (wantTotal) {
    space.totalBytes = bytesPerCluster * countAsDouble(counts.totalClusters);
  }
  space.freeBytes = bytesPerCluster * countAsDouble(counts.freeClusters);
  return space;
}

void closeDevice(platform::DeviceHandle& device) {
  platform::closeVolumeDevice(device);
}
