// Finding the block device that holds a drive's volume, and what sysfs says
// about the disk it belongs to.
#pragma once

#include <optional>
#include <string>

#include "platform/platform.h"

namespace platform::linux_layer {

struct DeviceNumber {
  unsigned major = 0;
  unsigned minor = 0;
};

struct VolumeDevice {
  DeviceNumber number;
  std::string nodePath;  // the mount table's /dev/ source, empty when none
};

// The block device behind an open directory of the volume. Ordinary file
// systems name it in their st_dev; btrfs and FUSE give an anonymous st_dev,
// and there the mount table's source names it. Nothing for volumes that
// have no block device (tmpfs, network shares, overlay).
std::optional<VolumeDevice> blockDeviceBehind(const std::string& directory, int directoryFd);

// Identity of the disk behind block device major:minor, read from a sysfs
// tree at sysfsRoot ("/sys" on a live system). A partition is followed up
// to its disk. Texts are taken byte for byte, only the newline that sysfs
// appends removed; a missing attribute is an absent text.
DeviceIdentity identityFromSysfs(const std::string& sysfsRoot, DeviceNumber number);

}  // namespace platform::linux_layer
