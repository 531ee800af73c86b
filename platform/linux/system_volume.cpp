// Whether a drive is on the file system the running system lives on.
#include <sys/statvfs.h>

#include "platform/linux/drive_table.h"
#include "platform/linux/file_system_key.h"
#include "platform/platform.h"

namespace platform {
namespace {

bool shareOne(const linux_layer::LayerFileSystems& a, const linux_layer::LayerFileSystems& b) {
  for (const linux_layer::DeviceNumber& x : a.numbers) {
    for (const linux_layer::DeviceNumber& y : b.numbers) {
      if (x.major == y.major && x.minor == y.minor) return true;
    }
  }
  return false;
}

// An overlay reports the sizes of the file system its writes land in: the
// same block size, block count and file count as the drive's is that file
// system, as far as this namespace can tell.
bool sameSizes(const std::string& overlay, const std::string& directory) {
  struct statvfs a, b;
  if (statvfs(overlay.c_str(), &a) != 0 || statvfs(directory.c_str(), &b) != 0) return false;
  return a.f_frsize == b.f_frsize && a.f_blocks == b.f_blocks && a.f_files == b.f_files && a.f_blocks != 0;
}

}  // namespace

bool isSystemVolume(const char* driveRoot) {
  if (!driveRoot) return false;
  const auto directory = linux_layer::liveDriveDirectory(linux_layer::processDrives(), driveRoot);
  if (!directory) return false;
  const auto drive = linux_layer::fileSystemOf(*directory);
  const auto system = linux_layer::fileSystemOf("/");
  if (drive && system && drive->major == system->major && drive->minor == system->minor) return true;
  // "/" on an overlay (a container, a live system): the system's files lie
  // in its layers and its writes land in the upper one, so every file
  // system holding a layer keeps room. A drive that is an overlay itself
  // fills the file systems its writes land in.
  const std::vector<linux_layer::MountRecord> mounts = linux_layer::parseMountInfo(linux_layer::readMountInfo());
  const linux_layer::LayerFileSystems systemLayers = linux_layer::fileSystemsBehind(mounts, "/", true);
  const linux_layer::LayerFileSystems driveLayers =
      linux_layer::fileSystemsBehind(mounts, linux_layer::canonicalPath(*directory), false);
  if (shareOne(systemLayers, driveLayers)) return true;
  // Layers this namespace cannot see (a container's root built from the
  // host's folders) are known only by the sizes the overlay reports.
  return systemLayers.unplaced > 0 && sameSizes("/", *directory);
}

}  // namespace platform
