// Reading /proc/self/mountinfo and turning it into drive letters.
#include <algorithm>
#include <array>
#include <charconv>

#include "platform/linux/drive_table.h"

namespace platform::linux_layer {
namespace {

std::vector<std::string_view> splitOnSpaces(std::string_view line) {
  std::vector<std::string_view> fields;
  std::size_t start = 0;
  while (start < line.size()) {
    std::size_t end = line.find(' ', start);
    if (end == std::string_view::npos) end = line.size();
    // Runs of spaces yield no empty fields. The fields are views into line, so its text must
    // outlive them.
    if (end > start) fields.push_back(line.substr(start, end - start));
    start = end + 1;
  }
  return fields;
}

// Both halves must be nonempty decimal numbers that fill their part: "8:1" parses, while "8:",
// ":1" and "8:1x" do not.
bool parseDeviceNumber(std::string_view field, unsigned* major, unsigned* minor) {
  const std::size_t colon = field.find(':');
  if (colon == std::string_view::npos) return false;
  const char* end = field.data() + field.size();
  auto first = std::from_chars(field.data(), field.data() + colon, *major);
  if (first.ec != std::errc() || first.ptr != field.data() + colon || colon == 0) return false;
  auto second = std::from_chars(field.data() + colon + 1, end, *minor);
  return second.ec == std::errc() && second.ptr == end && colon + 1 < field.size();
}

// A line is: id parent maj:min root mountpoint options [optional...] - type source superoptions
std::optional<MountRecord> parseMountLine(std::string_view line) {
  const std::vector<std::string_view> fields = splitOnSpaces(line);
  // The first lone "-" ends the optional fields, whose number varies from line to line; the type
  // and source follow it.
  auto separator = std::find(fields.begin(), fields.end(), std::string_view("-"));
  if (separator == fields.end()) return std::nullopt;
  const std::size_t before = static_cast<std::size_t>(separator - fields.begin());
  const std::size_t after = fields.size() - before - 1;
  // Six fields before the separator reach the mount options. After it, the type and source are
  // required and the superoptions are optional.
  if (before < 6 || after < 2) return std::nullopt;
  MountRecord mount;
  if (!parseDeviceNumber(fields[2], &mount.devMajor, &mount.devMinor)) return std::nullopt;
  // Root and mount point arrive with octal escapes such as \040 for a space, so each is decoded.
  mount.root = decodeMountField(fields[3]);
  mount.mountPoint = decodeMountField(fields[4]);
  mount.fsType = decodeMountField(separator[1]);
  mount.source = decodeMountField(separator[2]);
  if (after >= 3) mount.superOptions = decodeMountField(separator[3]);
  return mount;
}

bool isOctalDigit(char c) { return c >= '0' && c <= '7'; }

// File systems that show the kernel's own state. A fill there would fail at
// once or, in devtmpfs, fill memory through /dev.
constexpr std::array<std::string_view, 20> kKernelStateTypes = {
    "proc",    "sysfs",     "devtmpfs", "devpts",    "cgroup",     "cgroup2", "securityfs",
    "debugfs", "tracefs",   "configfs", "fusectl",   "mqueue",     "pstore",  "bpf",
    "binfmt_misc", "efivarfs", "rpc_pipefs", "nsfs", "autofs",     "hugetlbfs",
};

// Beside those, file systems that never get a letter even when their source
// looks like a device: memory file systems, network shares, read-only images.
constexpr std::array<std::string_view, 14> kOtherNoLetterTypes = {
    "tmpfs", "ramfs", "overlay", "squashfs", "iso9660", "erofs",    "nfs",
    "nfs4",  "cifs",  "smb3",    "smbfs",    "9p",      "virtiofs", "ceph",
};

}  // namespace

bool isKernelStateFileSystem(std::string_view fsType) {
  return std::find(kKernelStateTypes.begin(), kKernelStateTypes.end(), fsType) != kKernelStateTypes.end();
}

std::string decodeMountField(std::string_view field) {
  std::string decoded;
  decoded.reserve(field.size());
  for (std::size_t i = 0; i < field.size(); ++i) {
    // Only a backslash followed by three octal digits is an escape, so "\040" becomes a space. The
    // value must be nonzero and fit one byte, so "\000" and "\400" pass through unchanged.
    if (field[i] == '\\' && i + 3 < field.size() && isOctalDigit(field[i + 1]) &&
        isOctalDigit(field[i + 2]) && isOctalDigit(field[i + 3])) {
      const int value = (field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0');
      if (value != 0 && value <= 0377) {
        decoded.push_back(static_cast<char>(value));
        i += 3;
        continue;
      }
    }
    decoded.push_back(field[i]);
  }
  return decoded;
}

// Lines that fail to parse are dropped, and a last line without a newline is still read.
std::vector<MountRecord> parseMountInfo(std::string_view text) {
  std::vector<MountRecord> mounts;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    if (auto mount = parseMountLine(text.substr(start, end - start))) mounts.push_back(std::move(*mount));
    start = end + 1;
  }
  return mounts;
}

bool isBlockBackedMount(const MountRecord& mount) {
  // The checks run in order: the two lists, then the FUSE types, then the source. A listed type is
  // refused even when its source names a device.
  if (isKernelStateFileSystem(mount.fsType) ||
      std::find(kOtherNoLetterTypes.begin(), kOtherNoLetterTypes.end(), mount.fsType) != kOtherNoLetterTypes.end())
    return false;
  // FUSE on a block device (exfat-fuse, ntfs-3g) is a disk; other FUSE
  // file systems (sshfs, archives) are not, whatever their source says.
  if (mount.fsType == "fuseblk") return true;
  if (mount.fsType == "fuse" || mount.fsType.rfind("fuse.", 0) == 0) return false;
  // Anything left counts as a disk only when its source is a /dev path.
  return mount.source.rfind("/dev/", 0) == 0;
}

DriveTable driveTableFromMounts(const std::vector<MountRecord>& mounts,
                                bool (*usableMountPoint)(const std::string&)) {
  DriveTable table;
  auto toEntry = [](char letter, const MountRecord& mount) {
    return DriveEntry{letter, mount.mountPoint, mount.source, mount.fsType, mount.devMajor, mount.devMinor};
  };
  // A mount is already lettered when it has an entry's device numbers or the same /dev source;
  // this folds bind mounts and repeat mounts of a device into its first letter.
  auto sameDevice = [](const DriveEntry& entry, const MountRecord& mount) {
    if (entry.devMajor == mount.devMajor && entry.devMinor == mount.devMinor) return true;
    return mount.source.rfind("/dev/", 0) == 0 && entry.source == mount.source;
  };

  // A later mount on "/" hides the earlier ones, so the last one is the root.
  const MountRecord* root = nullptr;
  for (const MountRecord& mount : mounts)
    if (mount.mountPoint == "/") root = &mount;
  // The root takes C even when it is not block-backed, so mounts of the root's device are folded
  // into C.
  if (root) table.push_back(toEntry('C', *root));

  char next = 'D';
  for (const MountRecord& mount : mounts) {
    // D through Z give at most 23 more entries, and later mounts are left out.
    if (next > 'Z') break;
    if (mount.mountPoint == "/" || !isBlockBackedMount(mount)) continue;
    bool known = false;
    for (const DriveEntry& entry : table) known = known || sameDevice(entry, mount);
    if (known) continue;
    // The filter runs after the duplicate check, and a refused mount takes no letter, so the next
    // usable one gets it. A null filter accepts every mount point.
    if (usableMountPoint && !usableMountPoint(mount.mountPoint)) continue;
    table.push_back(toEntry(next, mount));
    ++next;
  }
  return table;
}

}  // namespace platform::linux_layer
