// The drive query on Linux: the volume's directory stands in for the
// volume device, and the disk's identity comes from sysfs, which any user
// may read.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <fstream>

#include "platform/linux/drive_table.h"
#include "platform/linux/volume_device.h"
#include "platform/platform.h"

namespace platform::linux_layer {
namespace {

bool fileExistsAt(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0;
}

// A sysfs attribute as it is, minus the one newline sysfs adds at the end.
std::optional<std::string> readAttribute(const std::string& path) {
  constexpr std::size_t kLongestAttribute = 4096;
  std::ifstream file(path, std::ios::binary);
  if (!file) return std::nullopt;
  std::string text(kLongestAttribute, '\0');
  file.read(text.data(), static_cast<std::streamsize>(text.size()));
  if (file.bad()) return std::nullopt;
  text.resize(static_cast<std::size_t>(file.gcount()));
  if (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

std::string baseName(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string parentDirectory(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos || slash == 0 ? std::string("/") : path.substr(0, slash);
}

}  // namespace

DeviceIdentity identityFromSysfs(const std::string& sysfsRoot, DeviceNumber number) {
  DeviceIdentity identity;
  const std::string link =
      sysfsRoot + "/dev/block/" + std::to_string(number.major) + ":" + std::to_string(number.minor);
  char resolved[PATH_MAX];
  if (!realpath(link.c_str(), resolved)) return identity;
  std::string disk = resolved;
  if (fileExistsAt(disk + "/partition")) disk = parentDirectory(disk);

  const std::string name = baseName(disk);
  const std::string device = disk + "/device/";
  identity.removable = readAttribute(disk + "/removable") == std::optional<std::string>("1");
  // SCSI-class disks (USB sticks, card readers, SATA, UAS) have vendor and
  // model; a virtio disk's device has a PCI "vendor" number but no model.
  if (fileExistsAt(device + "vendor") && fileExistsAt(device + "model")) {
    identity.vendor = readAttribute(device + "vendor");
    identity.product = readAttribute(device + "model");
    identity.revision = readAttribute(device + "rev");
  } else if (name.rfind("nvme", 0) == 0) {
    identity.product = readAttribute(device + "model");
    identity.revision = readAttribute(device + "firmware_rev");
  } else if (name.rfind("mmcblk", 0) == 0) {
    identity.product = readAttribute(device + "name");
    identity.revision = readAttribute(device + "fwrev");
  }
  return identity;
}

std::optional<std::string> readSysfsAttribute(const std::string& path) { return readAttribute(path); }

}  // namespace platform::linux_layer

namespace platform {

DeviceHandle openVolumeDevice(char letter) {
  DeviceHandle device;
  const linux_layer::DriveEntry* entry = linux_layer::findDrive(linux_layer::driveTable(), letter);
  if (!entry) return device;
  device.handle = open(entry->directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (deviceIsOpen(device)) device.letter = entry->letter;
  return device;
}

DeviceIdentity queryDeviceIdentity(const DeviceHandle& device) {
  if (!deviceIsOpen(device)) return DeviceIdentity{};
  const linux_layer::DriveEntry* entry = linux_layer::findDrive(linux_layer::driveTable(), device.letter);
  if (!entry) return DeviceIdentity{};
  const auto volume = linux_layer::blockDeviceBehind(entry->directory, static_cast<int>(device.handle));
  if (!volume) return DeviceIdentity{};
  return linux_layer::identityFromSysfs("/sys", volume->number);
}

void closeVolumeDevice(DeviceHandle& device) {
  if (deviceIsOpen(device)) close(static_cast<int>(device.handle));
  device.handle = kNoDevice;
  device.letter = 0;
}

}  // namespace platform
