// Reading a sysfs tree: the directory of a block device, its attribute
// files, and the path arithmetic both the drive query and the probe's disk
// checks walk it with. sysfsRoot is "/sys" on a live system; tests hand in
// a tree of their own.
#pragma once

#include <optional>
#include <string>

#include "platform/linux/volume_device.h"

namespace platform::linux_layer {

// True when something exists at the path (links followed).
bool pathExists(const std::string& path);

// The path with every link, "." and ".." resolved; empty when it cannot be.
std::string resolvedPath(const std::string& path);

// The last part of a path, and everything before it ("/" for a part at the
// top).
std::string baseName(const std::string& path);
std::string parentDirectory(const std::string& path);

// The sysfs directory of block device major:minor, links resolved; empty
// when sysfs has none.
std::string sysfsBlockDirectory(const std::string& sysfsRoot, DeviceNumber number);

// One sysfs attribute file as it is, minus the one newline sysfs appends;
// at most its first 4096 bytes. Nothing when the file cannot be read.
std::optional<std::string> readSysfsAttribute(const std::string& path);

}  // namespace platform::linux_layer
