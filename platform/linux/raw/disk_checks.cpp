// Whole disk, mounts and the system's disk, from sysfs and the mount table.
#include "platform/linux/raw/disk_checks.h"

#include <dirent.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <algorithm>
#include <charconv>
#include <optional>
#include <utility>

#include "platform/linux/drive_table.h"
#include "platform/linux/sysfs_tree.h"

namespace platform::linux_layer {
namespace {

std::vector<std::string> entriesOf(const std::string& directory) {
  std::vector<std::string> names;
  DIR* folder = opendir(directory.c_str());
  if (!folder) return names;
  while (const dirent* entry = readdir(folder)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  closedir(folder);
  std::sort(names.begin(), names.end());
  return names;
}

// The "dev" attribute of a sysfs block directory: "major:minor".
std::optional<DeviceNumber> numberIn(const std::string& blockDirectory) {
  const std::optional<std::string> text = readSysfsAttribute(blockDirectory + "/dev");
  if (!text) return std::nullopt;
  const std::size_t colon = text->find(':');
  if (colon == std::string::npos) return std::nullopt;
  DeviceNumber number;
  const char* begin = text->data();
  const char* end = begin + text->size();
  if (std::from_chars(begin, begin + colon, number.major).ec != std::errc() ||
      std::from_chars(begin + colon + 1, end, number.minor).ec != std::errc()) {
    return std::nullopt;
  }
  return number;
}

bool isPartition(const std::string& blockDirectory) { return pathExists(blockDirectory + "/partition"); }

void addOnce(std::vector<DeviceNumber>* numbers, DeviceNumber number) {
  if (std::find(numbers->begin(), numbers->end(), number) == numbers->end()) numbers->push_back(number);
}

// The disk's own number, its partitions', and every volume stacked on any
// of them (holders: device-mapper, md), as deep as they go.
std::vector<DeviceNumber> diskAndEverythingOnIt(const std::string& sysfsRoot, const std::string& diskDirectory) {
  std::vector<std::string> pending = {diskDirectory};
  for (const std::string& name : entriesOf(diskDirectory)) {
    if (isPartition(diskDirectory + "/" + name)) pending.push_back(diskDirectory + "/" + name);
  }
  std::vector<DeviceNumber> numbers;
  for (std::size_t i = 0; i < pending.size() && i < 256; ++i) {
    const std::optional<DeviceNumber> number = numberIn(pending[i]);
    if (!number || std::find(numbers.begin(), numbers.end(), *number) != numbers.end()) continue;
    numbers.push_back(*number);
    for (const std::string& holder : entriesOf(pending[i] + "/holders")) {
      const std::string directory = resolvedPath(sysfsRoot + "/class/block/" + holder);
      if (!directory.empty()) pending.push_back(directory);
    }
  }
  return numbers;
}

// The block device a mount stands on: its st_dev where the kernel gives a
// real one, else the device node its source names (btrfs, fuseblk).
std::optional<DeviceNumber> deviceOfMount(const MountRecord& mount) {
  if (mount.devMajor != 0) return DeviceNumber{mount.devMajor, mount.devMinor};
  if (mount.source.rfind("/dev/", 0) != 0) return std::nullopt;
  struct stat info;
  if (stat(mount.source.c_str(), &info) != 0 || !S_ISBLK(info.st_mode)) return std::nullopt;
  return DeviceNumber{major(info.st_rdev), minor(info.st_rdev)};
}

// The refusal with its detail. The detail is built as a string of its own
// and moved in: assigning a short literal to *detail directly sends GCC 12's
// -O2 -Wrestrict into a false alarm about overlapping copies.
RawRefusal refuse(RawRefusal refusal, std::string why, std::string* detail) {
  *detail = std::move(why);
  return refusal;
}

}  // namespace

std::vector<DeviceNumber> wholeDisksUnder(const std::string& sysfsRoot, DeviceNumber number) {
  std::vector<DeviceNumber> disks;
  std::vector<std::string> pending = {sysfsBlockDirectory(sysfsRoot, number)};
  for (std::size_t i = 0; i < pending.size() && i < 256; ++i) {
    std::string directory = pending[i];
    if (directory.empty()) continue;
    if (isPartition(directory)) directory = parentDirectory(directory);
    const std::vector<std::string> slaves = entriesOf(directory + "/slaves");
    if (slaves.empty()) {
      if (const std::optional<DeviceNumber> disk = numberIn(directory)) addOnce(&disks, *disk);
      continue;
    }
    for (const std::string& slave : slaves) pending.push_back(resolvedPath(directory + "/slaves/" + slave));
  }
  return disks;
}

RawRefusal checkWholeDisk(const std::string& sysfsRoot, DeviceNumber number, std::string_view mountInfo,
                          std::string* detail) {
  detail->clear();
  const std::string directory = sysfsBlockDirectory(sysfsRoot, number);
  if (directory.empty()) return refuse(RawRefusal::failed, "no such block device in " + sysfsRoot, detail);
  if (isPartition(directory)) {
    return refuse(RawRefusal::notWholeDevice, "/dev/" + baseName(parentDirectory(directory)), detail);
  }
  if (!entriesOf(directory + "/slaves").empty()) return refuse(RawRefusal::notWholeDevice, "volume", detail);

  const std::vector<MountRecord> mounts = parseMountInfo(mountInfo);
  // The system's own root: the latest mount on "/".
  for (auto mount = mounts.rbegin(); mount != mounts.rend(); ++mount) {
    if (mount->mountPoint != "/") continue;
    if (const std::optional<DeviceNumber> root = deviceOfMount(*mount)) {
      const std::vector<DeviceNumber> systemDisks = wholeDisksUnder(sysfsRoot, *root);
      if (std::find(systemDisks.begin(), systemDisks.end(), number) != systemDisks.end()) {
        return refuse(RawRefusal::systemDisk, "/", detail);
      }
    }
    break;
  }

  const std::vector<DeviceNumber> ours = diskAndEverythingOnIt(sysfsRoot, directory);
  for (const MountRecord& mount : mounts) {
    const std::optional<DeviceNumber> device = deviceOfMount(mount);
    if (device && std::find(ours.begin(), ours.end(), *device) != ours.end()) {
      return refuse(RawRefusal::mounted, mount.mountPoint, detail);
    }
  }
  return RawRefusal::none;
}

std::string diskIdentityText(const std::string& sysfsRoot, DeviceNumber number, std::uint64_t bytes) {
  const std::string directory = sysfsBlockDirectory(sysfsRoot, number);
  std::string text;
  auto add = [&text](const char* key, const std::optional<std::string>& value) {
    if (!value || value->empty()) return;
    text += key;
    text += '=';
    text += *value;
    text += ';';
  };
  const DeviceIdentity identity = identityFromSysfs(sysfsRoot, number);
  add("vendor", identity.vendor);
  add("model", identity.product);
  add("rev", identity.revision);
  add("wwid", readSysfsAttribute(directory + "/device/wwid"));
  add("serial", readSysfsAttribute(directory + "/device/serial"));
  // A USB stick's serial number sits with its USB device, a few levels up.
  std::string up = resolvedPath(directory + "/device");
  for (int level = 0; level < 8 && up.size() > 1; ++level, up = parentDirectory(up)) {
    if (pathExists(up + "/idVendor")) {
      add("usb", readSysfsAttribute(up + "/idVendor"));
      add("usb-product", readSysfsAttribute(up + "/idProduct"));
      add("usb-serial", readSysfsAttribute(up + "/serial"));
      break;
    }
  }
  add("backing", readSysfsAttribute(directory + "/loop/backing_file"));
  add("loop-offset", readSysfsAttribute(directory + "/loop/offset"));
  text += "bytes=" + std::to_string(bytes);
  return text;
}

}  // namespace platform::linux_layer
