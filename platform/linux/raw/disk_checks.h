// What sysfs and the mount table say about a block device before the probe
// may open it: whether it is a whole disk, whether anything of it is
// mounted, whether the running system lives on it. Pure lookups over a
// sysfs tree and a mountinfo text, so tests can hand in their own.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/linux/volume_device.h"
#include "platform/raw_device.h"

namespace platform::linux_layer {

inline bool operator==(DeviceNumber a, DeviceNumber b) { return a.major == b.major && a.minor == b.minor; }

// The whole disks a device lies on: a partition's disk, the disks under a
// device-mapper or md volume (followed through its slaves), the device
// itself when it is a disk.
std::vector<DeviceNumber> wholeDisksUnder(const std::string& sysfsRoot, DeviceNumber number);

// The refusal for probing the block device major:minor, with its detail:
//   notWholeDevice  a partition (detail: the disk's node, /dev/sdb) or a
//                   volume built on other disks (detail: "volume");
//   systemDisk      the file system at "/" lies on it (detail: "/");
//   mounted         it, one of its partitions or a volume built on them is
//                   mounted (detail: the first mount point found);
//   failed          sysfs knows no such device.
// none when the probe may go on.
RawRefusal checkWholeDisk(const std::string& sysfsRoot, DeviceNumber number, std::string_view mountInfo,
                          std::string* detail);

// A text that names the disk alone and stays the same while it is plugged
// in, replugged or renamed: vendor, model, revision, serial numbers, a loop
// device's backing file, and the capacity.
std::string diskIdentityText(const std::string& sysfsRoot, DeviceNumber number, std::uint64_t bytes);

}  // namespace platform::linux_layer
