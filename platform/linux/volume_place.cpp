// For reports: the mount point, device and file system type behind a
// drive letter, from the drive table and, for letters given by
// KORVEL_DRIVES, from the mount table entry of the directory's file system.
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include "platform/linux/drive_table.h"
#include "platform/linux/file_system_probe.h"
#include "platform/platform.h"

namespace platform {

VolumePlace describeVolume(const char* driveRoot) {
  VolumePlace place;
  if (!driveRoot || !driveRoot[0]) return place;
  const linux_layer::DriveEntry* entry = linux_layer::findDrive(linux_layer::driveTable(), driveRoot[0]);
  if (!entry) return place;
  place.mountPoint = entry->directory;
  place.device = entry->source;
  place.fileSystem = entry->fsType;
  struct stat info;
  if (place.device.empty() && stat(entry->directory.c_str(), &info) == 0) {
    const unsigned devMajor = major(info.st_dev), devMinor = minor(info.st_dev);
    for (const auto& mount : linux_layer::parseMountInfo(linux_layer::readMountInfo())) {
      if (mount.devMajor != devMajor || mount.devMinor != devMinor) continue;
      place.device = mount.source;
      place.fileSystem = mount.fsType;
      if (mount.mountPoint == entry->directory) break;
    }
  }
  // Through FUSE the mount table names the bridge, not the file system the
  // device holds (exFAT, NTFS): that is told by the device.
  if (place.fileSystem == "fuseblk") {
    if (std::string onDevice = linux_layer::probeFileSystem(place.device); !onDevice.empty()) {
      place.fileSystem = onDevice;
    }
  }
  return place;
}

}  // namespace platform
