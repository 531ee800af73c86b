/*
 * Names the file system on a block device. probeFileSystem stats the path and looks up udev's
 * stored record for the device numbers. Only when that record names no type does it open the
 * device and pass the first 8 KiB to fileSystemFromSuperblock, which reads nothing but the bytes
 * it is given.
 */
#include "platform/linux/file_system_probe.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cstring>
#include <fstream>

namespace platform::linux_layer {
namespace {

constexpr std::size_t kHeadBytes = 8192;

bool holds(const unsigned char* head, std::size_t length, std::size_t at, const char* text) {
  // The whole string is matched, so the trailing spaces in names such as "NTFS    " must be
  // present too.
  const std::size_t size = std::strlen(text);
  return at + size <= length && std::memcmp(head + at, text, size) == 0;
}

std::uint32_t little32(const unsigned char* at) {
  return static_cast<std::uint32_t>(at[0]) | static_cast<std::uint32_t>(at[1]) << 8 |
         static_cast<std::uint32_t>(at[2]) << 16 | static_cast<std::uint32_t>(at[3]) << 24;
}

// udev's record of the device: a line "E:ID_FS_TYPE=exfat".
std::string udevFileSystem(const struct stat& info) {
  std::ifstream record("/run/udev/data/b" + std::to_string(major(info.st_rdev)) + ":" +
                       std::to_string(minor(info.st_rdev)));
  std::string line;
  while (std::getline(record, line)) {
    // Only a line that begins with the prefix counts, and substr(13) drops exactly its 13
    // characters. A missing record reads as no lines and gives an empty type.
    if (line.rfind("E:ID_FS_TYPE=", 0) == 0) return line.substr(13);
  }
  return {};
}

}  // namespace

std::string fileSystemFromSuperblock(const unsigned char* head, std::size_t length) {
  // Boot sectors: the name of the file system at byte 3 (exFAT, NTFS), or
  // in the FAT's extended boot record.
  if (holds(head, length, 3, "EXFAT   ")) return "exfat";
  if (holds(head, length, 3, "NTFS    ")) return "ntfs";
  // Every FAT label, including the plain "FAT     ", maps to "vfat"; these labels are checked only
  // after exFAT and NTFS.
  if (holds(head, length, 82, "FAT32   ") || holds(head, length, 54, "FAT12   ") ||
      holds(head, length, 54, "FAT16   ") || holds(head, length, 54, "FAT     ")) {
    return "vfat";
  }
  // The ext superblock at 1024: magic 0xEF53; extents or flexible groups
  // make it ext4, a journal ext3.
  constexpr std::size_t kSuper = 1024;
  // Requiring 1024+0x64 bytes covers the incompatible feature word at 0x60, the last field read.
  if (length >= kSuper + 0x64 && head[kSuper + 0x38] == 0x53 && head[kSuper + 0x39] == 0xEF) {
    const std::uint32_t compatible = little32(head + kSuper + 0x5C);
    const std::uint32_t incompatible = little32(head + kSuper + 0x60);
    // The incompatible word is checked before the journal bit, so a journalled file system with
    // these features is named ext4, never ext3.
    if (incompatible & (0x40u | 0x200u)) return "ext4";
    return compatible & 0x4u ? "ext3" : "ext2";
  }
  return {};
}

std::string probeFileSystem(const std::string& device) {
  struct stat info;
  // stat follows links, so a by-uuid path works. An empty path, or one that is not a block device,
  // gives an empty type.
  if (device.empty() || stat(device.c_str(), &info) != 0 || !S_ISBLK(info.st_mode)) return {};
  if (std::string type = udevFileSystem(info); !type.empty()) return type;
  const int fd = open(device.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return {};
  unsigned char head[kHeadBytes];
  const ssize_t got = pread(fd, head, sizeof head, 0);
  close(fd);
  // The descriptor is closed before parsing, and a failed or empty read gives an empty type.
  return got > 0 ? fileSystemFromSuperblock(head, static_cast<std::size_t>(got)) : std::string();
}

}  // namespace platform::linux_layer
