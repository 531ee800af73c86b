// Which file system a directory is on, as one number for all its mounts.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/linux/drive_table.h"
#include "platform/linux/volume_device.h"

namespace platform::linux_layer {

// The file system that holds the directory: the block device behind it
// where there is one, which every mount, bind mount, folder and btrfs
// subvolume of that file system shares; else the file system's own st_dev
// (tmpfs, network shares), which its bind mounts and folders share.
// Nothing when the directory cannot be opened.
std::optional<DeviceNumber> fileSystemOf(const std::string& directory);

// The folders of an overlay's layers, read from its options as the mount
// table shows them: the upper one (empty when the overlay is read-only)
// and the lower ones, top first.
struct OverlayLayers {
  std::string upper;
  std::vector<std::string> lowers;
};
OverlayLayers overlayLayers(std::string_view superOptions);

// Where the directory is on an overlay, the folder its writes land in
// (the upper layer), and that one's where it is an overlay too; empty for
// every other directory.
std::vector<std::string> overlayUpperFolders(const std::string& directory);

// The file systems, numbered as the mount table numbers them, that a path's
// data lies on: the one of the mount that holds it, and where that is an
// overlay, those that hold its layers (with lowers, or only the upper one
// that writes land in), followed through overlays within overlays. A layer
// whose folder lies inside the overlay it belongs to is one this mount
// namespace does not show (a container's root, whose layers are the
// host's folders): it is counted in unplaced.
struct LayerFileSystems {
  std::vector<DeviceNumber> numbers;
  int unplaced = 0;
};
LayerFileSystems fileSystemsBehind(const std::vector<MountRecord>& mounts, const std::string& canonicalPath,
                                   bool withLowers);

// The top directory of the file system that holds the directory: a mount
// of its root where one is in sight, else the top of the mount the
// directory is in. Every process that sees a mount of the file system's
// root, in any namespace, finds the same directory (the same inode) there.
std::optional<std::string> fileSystemTop(const std::string& directory);

}  // namespace platform::linux_layer

namespace platform::linux_layer {

// The UUID or serial of the file system whose first bytes (from its
// device's start) are given, as blkid prints it: ext2/3/4, XFS and btrfs
// "0f1e2d3c-...", exFAT and FAT "ABCD-1234", NTFS sixteen hex digits.
// Empty for anything else, or when too few bytes are given (btrfs needs
// the first 65,600).
std::string fileSystemKeyFromBytes(const unsigned char* bytes, std::size_t length);

}  // namespace platform::linux_layer
