// The file system on a device, for a volume mounted through FUSE: the
// mount table says only "fuseblk" there, whatever the device holds.
#pragma once

#include <cstddef>
#include <string>

namespace platform::linux_layer {

// The type named by the device's first 8 KiB (its boot sector or
// superblock): "exfat", "ntfs", "vfat", "ext2", "ext3" or "ext4"; empty for
// anything else.
std::string fileSystemFromSuperblock(const unsigned char* head, std::size_t length);

// The file system on a block device ("/dev/sdb1"): what udev found there,
// else what its superblock names (where this user may read the device);
// empty when neither tells.
std::string probeFileSystem(const std::string& device);

}  // namespace platform::linux_layer
