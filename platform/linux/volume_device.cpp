// Locating the block device under a mounted volume.
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <climits>
#include <cstdlib>

#include "platform/linux/drive_table.h"
#include "platform/linux/volume_device.h"

namespace platform::linux_layer {
namespace {

// Yields the device number only when the node is a block device; a failed stat or any other file
// type gives nothing.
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
  // Only a mount source that starts with "/dev/" is kept as the node path, so sources such as
  // tmpfs or a network share leave it empty.
  const std::optional<MountRecord> mount = mountHoldingPath(parseMountInfo(readMountInfo()), canonicalPath(directory));
  if (mount && mount->source.rfind("/dev/", 0) == 0) device.nodePath = mount->source;

  // A nonzero major in st_dev is taken as the device itself; major 0 is the kernel's anonymous
  // device.
  if (major(info.st_dev) != 0) {
    device.number = DeviceNumber{major(info.st_dev), minor(info.st_dev)};
    return device;
  }
  // Here only the mount source can name the device, and its node must be a block device.
  if (device.nodePath.empty()) return std::nullopt;
  const std::optional<DeviceNumber> number = blockDeviceOfNode(device.nodePath);
  if (!number) return std::nullopt;
  device.number = *number;
  return device;
}

}  // namespace platform::linux_layer
