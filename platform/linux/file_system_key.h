// Which file system a directory is on, as one number for all its mounts.
#pragma once

#include <cstddef>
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

namespace platform::linux_layer {

// The UUID or serial of the file system whose first bytes (from its
// device's start) are given, as blkid prints it: ext2/3/4, XFS and btrfs
// "0f1e2d3c-...", exFAT and FAT "ABCD-1234", NTFS sixteen hex digits.
// Empty for anything else, or when too few bytes are given (btrfs needs
// the first 65,600).
std::string fileSystemKeyFromBytes(const unsigned char* bytes, std::size_t length);

}  // namespace platform::linux_layer
