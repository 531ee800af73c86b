// The drive query on Linux: the volume's directory stands in for the
// volume device, and the disk's identity comes from sysfs, which any user
// may read.
#include <fcntl.h>
#include <unistd.h>

#include "platform/linux/drive_table.h"
#include "platform/linux/sysfs_tree.h"
#include "platform/linux/volume_device.h"
#include "platform/platform.h"

namespace platform::linux_layer {

DeviceIdentity identityFromSysfs(const std::string& sysfsRoot, DeviceNumber number) {
  DeviceIdentity identity;
  std::string disk = sysfsBlockDirectory(sysfsRoot, number);
  if (disk.empty()) return identity;
  if (pathExists(disk + "/partition")) disk = parentDirectory(disk);

  const std::string name = baseName(disk);
  const std::string device = disk + "/device/";
  identity.removable = readSysfsAttribute(disk + "/removable") == std::optional<std::string>("1");
  // SCSI-class disks (USB sticks, card readers, SATA, UAS) have vendor and
  // model; a virtio disk's device has a PCI "vendor" number but no model.
  if (pathExists(device + "vendor") && pathExists(device + "model")) {
    identity.vendor = readSysfsAttribute(device + "vendor");
    identity.product = readSysfsAttribute(device + "model");
    identity.revision = readSysfsAttribute(device + "rev");
  } else if (name.rfind("nvme", 0) == 0) {
    identity.product = readSysfsAttribute(device + "model");
    identity.revision = readSysfsAttribute(device + "firmware_rev");
  } else if (name.rfind("mmcblk", 0) == 0) {
    identity.product = readSysfsAttribute(device + "name");
    identity.revision = readSysfsAttribute(device + "fwrev");
  }
  return identity;
}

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
