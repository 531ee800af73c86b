// Which file system a directory is on, as one number for all its mounts.
#pragma once

#include <optional>
#include <string>

#include "platform/linux/volume_device.h"

namespace platform::linux_layer {

// The file system that holds the directory: the block device behind it
// where there is one, which every mount, bind mount, folder and btrfs
// subvolume of that file system shares; else the file system's own st_dev
// (tmpfs, network shares), which its bind mounts and folders share.
// Nothing when the directory cannot be opened.
std::optional<DeviceNumber> fileSystemOf(const std::string& directory);

}  // namespace platform::linux_layer
