// Locating the block device under a mounted volume.
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <climits>
#include <cstdlib>

#include "platform/linux/drive_table.h"
#include "platform/linux/volume_device.h"

namespace platform::linux_layer {
namespace {

std::string canonicalPath(const std::string& path) {
  char resolved[PATH_MAX];
  if (!realpath(path.c_str(), resolved)) return path;
  return resolved;
}

bool pathIsUnder(const std::string& path, const std::string& mountPoint) {
  if (mountPoint == "/") return true;
  if (path.compare(0, mountPoint.size(), mountPoint) != 0) return false;
  return path.size() == mountPoint.size() || path[mountPoint.size()] == '/';
}

// The mount that holds a directory: the longest mount point above it, the
// latest one where several are stacked on the same point.
std::optional<MountRecord> mountHolding(const std::string& directory) {
  const std::string path = canonicalPath(directory);
  std::optional<MountRecord> best;
  for (MountRecord& mount : parseMountInfo(readMountInfo())) {
    if (!pathIsUnder(path, mount.mountPoint)) continue;
    if (!best || mount.mountPoint.size() >= best->mountPoint.size()) best = std::move(mount);
  }
  return best;
}

std::optional<DeviceNumber> blockDeviceOfNode(const std::string& node) {
  struct stat info;
  if (stat(node.c_str(), &info) != 0 || !S_ISBLK(info.st_mode)) return std::nullopt;
  return DeviceNumber{major(info.st_rdev), minor(info.st_rdev)};
}

}  // namespace

std::optional<VolumeDevice> blockDeviceBehind(const std::string& directory, int directoryFd) {
  struct stat info;
  if (fstat(directoryFd, &info) != 0) return std::nullopt;
  VolumeDevice device;
  const std::optional<MountRecord> mount = mountHolding(directory);
  if (mount && mount->source.rfind("/dev/", 0) == 0) device.nodePath = mount->source;

  if (major(info.st_dev) != 0) {
    device.number = DeviceNumber{major(info.st_dev), minor(info.st_dev)};
    return device;
  }
  if (device.nodePath.empty()) return std::nullopt;
  const std::optional<DeviceNumber> number = blockDeviceOfNode(device.nodePath);
  if (!number) return std::nullopt;
  device.number = *number;
  return device;
}

}  // namespace platform::linux_layer
