// The whole disk, opened raw: O_EXCL keeps the kernel from mounting it or
// handing it to anyone else exclusively while the probe runs (and fails
// while anything of it is mounted); O_DIRECT | O_SYNC take every transfer
// past the page cache and every write to the disk before it returns.
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/linux/drive_table.h"
#include "platform/linux/raw/disk_checks.h"
#include "platform/linux/sysfs_tree.h"
#include "platform/raw_device.h"
#include "platform/raw_device_system.h"

namespace platform {

struct RawDevice {
  int fd = -1;
  linux_layer::DeviceNumber number;
  RawFacts facts;
};

const RawFacts& raw_layer::factsOf(const RawDevice& device) { return device.facts; }

namespace {

using linux_layer::DeviceNumber;
using raw_layer::refusedOpen;

RawRefusal refusalOfOpenError(int error) {
  switch (error) {
    case EBUSY: return RawRefusal::inUse;
    case EACCES:
    case EPERM: return RawRefusal::notPermitted;
    case ENOENT:
    case ENXIO:
    case ENODEV:
    case ENOMEDIUM: return RawRefusal::notFound;
    default: return RawRefusal::failed;
  }
}

bool disappeared(int error) {
  return error == ENODEV || error == ENXIO || error == ENOMEDIUM || error == ETIMEDOUT || error == ESHUTDOWN ||
         error == ENOTCONN;
}

// After an I/O error: a disk that no longer reports a size, or whose first
// sector cannot be read either, has stopped answering; one that still reads
// has failed this one transfer.
bool stillAnswers(RawDevice* device) {
  const std::string directory = linux_layer::sysfsBlockDirectory("/sys", device->number);
  const std::optional<std::string> sectors = linux_layer::readSysfsAttribute(directory + "/size");
  if (!sectors || *sectors == "0") return false;
  void* sector = allocateRawBuffer(device->facts.sectorBytes);
  if (!sector) return true;
  ssize_t got;
  do {
    got = pread(device->fd, sector, device->facts.sectorBytes, 0);
  } while (got < 0 && errno == EINTR);
  freeRawBuffer(sector);
  return got == static_cast<ssize_t>(device->facts.sectorBytes);
}

}  // namespace

RawOpen openRawDevice(const char* name) {
  if (!name || !*name) return refusedOpen(RawRefusal::notFound, "");
  struct stat node;
  if (stat(name, &node) != 0) {
    const int error = errno;
    return refusedOpen(error == ENOENT || error == ENOTDIR ? RawRefusal::notFound : refusalOfOpenError(error),
                       std::strerror(error));
  }
  if (!S_ISBLK(node.st_mode)) return refusedOpen(RawRefusal::notWholeDevice, "not a block device");
  const DeviceNumber number{major(node.st_rdev), minor(node.st_rdev)};

  std::string detail;
  RawRefusal refusal = linux_layer::checkWholeDisk("/sys", number, linux_layer::readMountInfo(), &detail);
  if (refusal != RawRefusal::none) return refusedOpen(refusal, detail);

  const int fd = open(name, O_RDWR | O_EXCL | O_DIRECT | O_SYNC | O_CLOEXEC);
  if (fd < 0) {
    const int error = errno;
    if (error == EROFS) return refusedOpen(RawRefusal::failed, "the disk is write-protected");
    return refusedOpen(refusalOfOpenError(error), std::strerror(error));
  }
  // The name may have come to mean another device between the checks and
  // the open, or something may have been mounted in between: check again
  // what is open now. From here on the exclusive hold keeps new mounts out.
  struct stat opened;
  if (fstat(fd, &opened) != 0 || !S_ISBLK(opened.st_mode) || opened.st_rdev != node.st_rdev) {
    close(fd);
    return refusedOpen(RawRefusal::failed, "the device changed while it was opened");
  }
  refusal = linux_layer::checkWholeDisk("/sys", number, linux_layer::readMountInfo(), &detail);
  if (refusal != RawRefusal::none) {
    close(fd);
    return refusedOpen(refusal, detail);
  }

  std::uint64_t bytes = 0;
  int sectorBytes = 0;
  if (ioctl(fd, BLKGETSIZE64, &bytes) != 0 || ioctl(fd, BLKSSZGET, &sectorBytes) != 0 || sectorBytes <= 0 ||
      !raw_layer::usableSectorSize(static_cast<std::uint64_t>(sectorBytes))) {
    const int error = errno;
    close(fd);
    return refusedOpen(RawRefusal::failed, sectorBytes > 0 ? "unusual sector size" : std::strerror(error));
  }

  auto* device = new RawDevice;
  device->fd = fd;
  device->number = number;
  device->facts.bytes = bytes;
  device->facts.sectorBytes = static_cast<std::uint32_t>(sectorBytes);
  device->facts.identity = linux_layer::diskIdentityText("/sys", number, bytes);
  device->facts.name = name;
  return raw_layer::openedDevice(device);
}

std::string rawDiskKey(const char* name) {
  struct stat node;
  if (!name || stat(name, &node) != 0 || !S_ISBLK(node.st_mode)) return std::string();
  return std::to_string(major(node.st_rdev)) + ":" + std::to_string(minor(node.st_rdev));
}

void closeRawDevice(RawDevice* device) {
  if (!device) return;
  if (device->fd >= 0) close(device->fd);
  delete device;
}

namespace raw_layer {

RawIo moveBytes(RawDevice& device, std::uint64_t offset, void* readInto, const void* writeFrom, std::size_t bytes) {
  std::size_t done = 0;
  while (done < bytes) {
    const off_t at = static_cast<off_t>(offset + done);
    const ssize_t moved = readInto ? pread(device.fd, static_cast<char*>(readInto) + done, bytes - done, at)
                                   : pwrite(device.fd, static_cast<const char*>(writeFrom) + done, bytes - done, at);
    if (moved < 0 && errno == EINTR) continue;
    if (moved < 0) {
      const int error = errno;
      if (disappeared(error)) return RawIo::gone;
      if (error == EIO && !stillAnswers(&device)) return RawIo::gone;
      return RawIo::failed;
    }
    if (moved == 0) return RawIo::failed;  // the disk ended early: it shrank
    done += static_cast<std::size_t>(moved);
  }
  return RawIo::ok;
}

}  // namespace raw_layer
}  // namespace platform
