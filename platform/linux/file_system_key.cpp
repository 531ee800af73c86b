/*
 * Identifies a file system: by device number for a directory, by the file systems that back a path
 * through overlay layers, and by the UUID or serial text that names a volume. fileSystemKey
 * resolves a drive root to its directory and asks for the block device behind it. It then tries
 * udev's by-uuid links, and only after that reads the device's own first 128 KiB and passes them
 * to fileSystemKeyFromBytes. The overlay functions work from parsed mount records, and
 * overlayLayers supplies the folder lists that both overlay walks expand.
 */
#include "platform/linux/file_system_key.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/linux/drive_table.h"

namespace platform::linux_layer {
namespace {

// Enough for every superblock read below: btrfs keeps its own at 64 KiB.
constexpr std::size_t kSuperblockBytes = 128 * 1024;

// Assembles four bytes stored lowest first: 78 56 34 12 gives 0x12345678.
std::uint32_t littleEndian32(const unsigned char* bytes) {
  return std::uint32_t{bytes[0]} | std::uint32_t{bytes[1]} << 8 | std::uint32_t{bytes[2]} << 16 |
         std::uint32_t{bytes[3]} << 24;
}

// Gives false rather than reading past the buffer when the magic would end beyond length, so
// callers may test offsets larger than what was read.
bool holdsAt(const unsigned char* bytes, std::size_t length, std::size_t offset, const char* magic,
             std::size_t magicLength) {
  return offset + magicLength <= length && std::memcmp(bytes + offset, magic, magicLength) == 0;
}

// Prints the sixteen bytes in stored order as 8-4-4-4-12 lowercase hex digits; the 36 characters
// and the terminator fit the 40-byte buffer.
std::string uuidText(const unsigned char* uuid) {
  char text[40];
  std::snprintf(text, sizeof text, "%02x%02x%02x%02x-%02x%02x-%02x%02x-%02x%02x-%02x%02x%02x%02x%02x%02x", uuid[0],
                uuid[1], uuid[2], uuid[3], uuid[4], uuid[5], uuid[6], uuid[7], uuid[8], uuid[9], uuid[10], uuid[11],
                uuid[12], uuid[13], uuid[14], uuid[15]);
  return text;
}

// Prints the high 16 bits, a dash, then the low 16 bits in uppercase hex: 0x1234ABCD gives
// "1234-ABCD".
std::string serialText(std::uint32_t serial) {
  char text[16];
  std::snprintf(text, sizeof text, "%04X-%04X", static_cast<unsigned>(serial >> 16),
                static_cast<unsigned>(serial & 0xFFFF));
  return text;
}

bool allZero(const unsigned char* bytes, std::size_t length) {
  for (std::size_t i = 0; i < length; ++i)
    if (bytes[i] != 0) return false;
  return true;
}

// Through udev's names, which need no right to read the device.
std::string keyFromUdev(DeviceNumber number) {
  std::string key;
  // Without this directory the key is empty, and fileSystemKey falls back to reading the device.
  DIR* directory = opendir("/dev/disk/by-uuid");
  if (!directory) return key;
  while (const dirent* entry = readdir(directory)) {
    // Skips "." and "..", along with any other name starting with a dot.
    if (entry->d_name[0] == '.') continue;
    const std::string path = std::string("/dev/disk/by-uuid/") + entry->d_name;
    struct stat info;
    // stat follows each link to the node it names. The first link in readdir order whose node has
    // the same major and minor wins, and the link's own name is the key.
    if (stat(path.c_str(), &info) == 0 && S_ISBLK(info.st_mode) && major(info.st_rdev) == number.major &&
        minor(info.st_rdev) == number.minor) {
      key = entry->d_name;
      break;
    }
  }
  closedir(directory);
  return key;
}

// Through the device's own first bytes, where this user may read them.
std::string keyFromDevice(const VolumeDevice& device) {
  std::string node = device.nodePath;
  // Without a node path, the path is built from the numbers, e.g. "/dev/block/8:1".
  if (node.empty()) node = "/dev/block/" + std::to_string(device.number.major) + ":" + std::to_string(device.number.minor);
  const int fd = open(node.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return "";
  struct stat info;
  std::string key;
  // The opened node must itself be a block device with the expected numbers, so a path that leads
  // elsewhere yields no key.
  if (fstat(fd, &info) == 0 && S_ISBLK(info.st_mode) && major(info.st_rdev) == device.number.major &&
      minor(info.st_rdev) == device.number.minor) {
    std::vector<unsigned char> bytes(kSuperblockBytes);
    const ssize_t got = pread(fd, bytes.data(), bytes.size(), 0);
    // A short read is passed on with its real length, and the layout checks then reject any field
    // that lies beyond it.
    if (got > 0) key = fileSystemKeyFromBytes(bytes.data(), static_cast<std::size_t>(got));
  }
  close(fd);
  return key;
}

}  // namespace

std::optional<DeviceNumber> fileSystemOf(const std::string& directory) {
  const int fd = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::optional<DeviceNumber> number;
  // The block device's number comes first; the directory's own st_dev is used only when no device
  // is found behind it.
  if (const auto device = blockDeviceBehind(directory, fd)) {
    number = device->number;
  } else {
    struct stat info;
    if (fstat(fd, &info) == 0) number = DeviceNumber{major(info.st_dev), minor(info.st_dev)};
  }
  close(fd);
  return number;
}

std::string fileSystemKeyFromBytes(const unsigned char* bytes, std::size_t length) {
  // Those that name themselves in their first sector come first.
  if (holdsAt(bytes, length, 0, "XFSB", 4) && length >= 48) return uuidText(bytes + 32);
  // The exFAT serial is the 32-bit word at 100, printed in the same form as a FAT serial.
  if (holdsAt(bytes, length, 3, "EXFAT   ", 8) && length >= 104) return serialText(littleEndian32(bytes + 100));
  if (holdsAt(bytes, length, 3, "NTFS    ", 8) && length >= 80) {
    char text[24];
    // Prints the word at 76 before the word at 72, giving sixteen digits: 0x01234567 at 76 and
    // 0x89ABCDEF at 72 give "0123456789ABCDEF".
    std::snprintf(text, sizeof text, "%08X%08X", static_cast<unsigned>(littleEndian32(bytes + 76)),
                  static_cast<unsigned>(littleEndian32(bytes + 72)));
    return text;
  }
  // FAT32 names itself at 82 and keeps its serial at 67; FAT12 and FAT16
  // at 54 and 39, each after an extended boot signature 0x29.
  if (holdsAt(bytes, length, 82, "FAT32   ", 8) && bytes[66] == 0x29) return serialText(littleEndian32(bytes + 67));
  // The prefix "FAT1" covers both FAT12 and FAT16; 62 is where the eight-byte name field starting
  // at 54 ends.
  if (holdsAt(bytes, length, 54, "FAT1", 4) && length >= 62 && bytes[38] == 0x29) {
    return serialText(littleEndian32(bytes + 39));
  }
  // Those with nothing of theirs at the start: ext2, ext3 and ext4 have
  // their superblock at 1024 (magic 0xEF53, UUID at +104), btrfs at 64 KiB.
  if (length >= 1024 + 120 && bytes[1024 + 56] == 0x53 && bytes[1024 + 57] == 0xEF) {
    // The length of 1144 ends exactly where the 16-byte UUID at 1024+104 ends. A UUID field of
    // sixteen zero bytes yields an empty key rather than a UUID string.
    return allZero(bytes + 1024 + 104, 16) ? "" : uuidText(bytes + 1024 + 104);
  }
  // holdsAt rejects any buffer shorter than 65,608 bytes, and the UUID read at 65,568 lies inside
  // that range.
  if (holdsAt(bytes, length, 65536 + 64, "_BHRfS_M", 8)) return uuidText(bytes + 65536 + 32);
  return "";
}

namespace {

// Overlays within overlays are followed this deep, no deeper.
constexpr int kMostOverlayDepth = 4;

// Splits a lowerdir list on the colons that separate its folders ("\:"
// stands for a colon in a name); "::" marks data-only layers, which are
// lower layers as well.
void addLowerFolders(std::string_view list, std::vector<std::string>* lowers) {
  std::string folder;
  for (std::size_t i = 0; i < list.size(); ++i) {
    // A backslash takes the next character literally, so "a\:b" is the one folder "a:b"; a
    // backslash at the very end is kept as written.
    if (list[i] == '\\' && i + 1 < list.size()) {
      folder += list[++i];
    } else if (list[i] == ':') {
      // Empty folders are dropped, so the "::" before data-only layers splits like one colon:
      // "a::b" gives "a" and "b".
      if (!folder.empty()) lowers->push_back(folder);
      folder.clear();
    } else {
      folder += list[i];
    }
  }
  if (!folder.empty()) lowers->push_back(folder);
}

}  // namespace

OverlayLayers overlayLayers(std::string_view superOptions) {
  OverlayLayers layers;
  // Options are separated by commas; a comma inside a folder's name comes
  // escaped ("\,").
  std::size_t start = 0;
  // Uses <= so an empty string still yields one empty option, as does a trailing comma. Empty
  // options match nothing, and start then passes the end, which stops the loop.
  while (start <= superOptions.size()) {
    std::size_t end = start;
    while (end < superOptions.size() && superOptions[end] != ',') end += superOptions[end] == '\\' ? 2 : 1;
    end = std::min(end, superOptions.size());
    const std::string_view option = superOptions.substr(start, end - start);
    // Matches a name as a prefix and returns the text after it; "lowerdir=" never matches
    // "lowerdir+=" because their ninth characters differ.
    const auto valueOf = [&](std::string_view name) -> std::optional<std::string_view> {
      if (option.substr(0, name.size()) != name) return std::nullopt;
      return option.substr(name.size());
    };
    if (const auto upper = valueOf("upperdir=")) {
      std::string folder;
      // The upper folder is unescaped with the same rule addLowerFolders uses, but is never split
      // on colons: "a\,b" gives "a,b".
      for (std::size_t i = 0; i < upper->size(); ++i) folder += (*upper)[i] == '\\' && i + 1 < upper->size() ? (*upper)[++i] : (*upper)[i];
      // A later upperdir replaces an earlier one, while the lower lists accumulate in option
      // order.
      layers.upper = folder;
    } else if (const auto lower = valueOf("lowerdir=")) {
      addLowerFolders(*lower, &layers.lowers);
    } else if (const auto added = valueOf("lowerdir+=")) {
      addLowerFolders(*added, &layers.lowers);
    } else if (const auto data = valueOf("datadir+=")) {
      addLowerFolders(*data, &layers.lowers);
    }
    start = end + 1;
  }
  return layers;
}

std::vector<std::string> overlayUpperFolders(const std::string& directory) {
  std::vector<std::string> folders;
  std::string folder = directory;
  for (int depth = 0; depth < kMostOverlayDepth; ++depth) {
    // The mount table is read afresh at each step, and the folder is canonicalised, so the next
    // step finds the mount that actually holds the upper folder.
    const std::optional<MountRecord> mount = mountHoldingPath(parseMountInfo(readMountInfo()), canonicalPath(folder));
    if (!mount || mount->fsType != "overlay") break;
    folder = overlayLayers(mount->superOptions).upper;
    if (folder.empty()) break;
    folders.push_back(folder);
  }
  return folders;
}

LayerFileSystems fileSystemsBehind(const std::vector<MountRecord>& mounts, const std::string& canonicalPath,
                                   bool withLowers) {
  LayerFileSystems found;
  // Records each file system once by number. It returns false for one already present, and that
  // also keeps an overlay from being queued twice, so layers that lead back to a known overlay end
  // there.
  const auto add = [&](const MountRecord& mount) {
    for (const DeviceNumber& number : found.numbers) {
      if (number.major == mount.devMajor && number.minor == mount.devMinor) return false;
    }
    found.numbers.push_back({mount.devMajor, mount.devMinor});
    return true;
  };
  // Overlays met and their depth, expanded breadth first.
  std::vector<std::pair<MountRecord, int>> overlays;
  const std::optional<MountRecord> holding = mountHoldingPath(mounts, canonicalPath);
  if (!holding) return found;
  add(*holding);
  if (holding->fsType == "overlay") overlays.push_back({*holding, 0});
  for (std::size_t next = 0; next < overlays.size(); ++next) {
    // Bound by value, because the push_back below may reallocate overlays and would leave a
    // reference into it dangling.
    const auto [overlay, depth] = overlays[next];
    const OverlayLayers layers = overlayLayers(overlay.superOptions);
    std::vector<std::string> folders;
    if (!layers.upper.empty()) folders.push_back(layers.upper);
    // The upper folder comes first, then the lowers in listed order, so numbers follows that order
    // within each overlay.
    if (withLowers) folders.insert(folders.end(), layers.lowers.begin(), layers.lowers.end());
    for (const std::string& folder : folders) {
      const std::optional<MountRecord> mount = mountHoldingPath(mounts, folder);
      // A folder with no mount, or whose mount is the overlay itself, counts as unplaced and adds
      // no file system.
      if (!mount || (mount->devMajor == overlay.devMajor && mount->devMinor == overlay.devMinor)) {
        ++found.unplaced;
        continue;
      }
      // Overlays are queued only through depth 3 below the holding mount. A deeper overlay is
      // still recorded in numbers, but its layers are not expanded.
      if (add(*mount) && mount->fsType == "overlay" && depth + 1 < kMostOverlayDepth) {
        overlays.push_back({*mount, depth + 1});
      }
    }
  }
  return found;
}

std::optional<std::string> fileSystemTop(const std::string& directory) {
  const std::vector<MountRecord> mounts = parseMountInfo(readMountInfo());
  const std::optional<MountRecord> holding = mountHoldingPath(mounts, canonicalPath(directory));
  if (!holding) return std::nullopt;
  // Mounts of one file system share its number in the mount table; none
  // of them is opened here (a network mount that hangs stays out of it).
  for (const MountRecord& mount : mounts) {
    // The first mount in table order whose root is "/" and whose numbers match wins; bind mounts
    // of a subfolder have another root and are passed over.
    if (mount.root == "/" && mount.devMajor == holding->devMajor && mount.devMinor == holding->devMinor) {
      return mount.mountPoint;
    }
  }
  return holding->mountPoint;
}

}  // namespace platform::linux_layer

namespace platform {

std::string fileSystemKey(const char* driveRoot) {
  if (!driveRoot) return "";
  const std::optional<std::string> directory = linux_layer::liveDriveDirectory(linux_layer::processDrives(), driveRoot);
  if (!directory) return "";
  const int fd = open(directory->c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return "";
  const std::optional<linux_layer::VolumeDevice> device = linux_layer::blockDeviceBehind(*directory, fd);
  // The descriptor serves only blockDeviceBehind and is closed before any device is opened.
  close(fd);
  if (!device) return "";
  std::string key = linux_layer::keyFromUdev(device->number);
  // The device is read only when no by-uuid link points at these numbers.
  if (key.empty()) key = linux_layer::keyFromDevice(*device);
  return key;
}

}  // namespace platform
