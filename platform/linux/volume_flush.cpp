// Before a verify pass: push written data to the medium and drop every
// cached copy of the device's blocks, so that reads come from the drive.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <string>

#include "platform/linux/drive_table.h"
#include "platform/linux/volume_device.h"
#include "platform/platform.h"

namespace platform {
namespace {

constexpr long kFuseMagic = 0x65735546;

// Opens the device node read-only (enough for fdatasync and fadvise),
// checking that it is the block device expected; -1 when it is not or
// when this user may not open it.
int openBlockDevice(const std::string& node, linux_layer::DeviceNumber number) {
  char resolved[PATH_MAX];
  if (!realpath(node.c_str(), resolved)) return -1;
  const int fd = open(resolved, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat info;
  if (fstat(fd, &info) != 0 || !S_ISBLK(info.st_mode) || major(info.st_rdev) != number.major ||
      minor(info.st_rdev) != number.minor) {
    close(fd);
    return -1;
  }
  return fd;
}

bool servedByFuse(int directoryFd) {
  struct statfs info;
  return fstatfs(directoryFd, &info) == 0 && static_cast<long>(info.f_type) == kFuseMagic;
}

// Writes back and drops the device's own cache; false when this user may
// not open the device or the cache would not go.
bool dropDeviceCache(const linux_layer::VolumeDevice& volume) {
  int deviceFd = volume.nodePath.empty() ? -1 : openBlockDevice(volume.nodePath, volume.number);
  if (deviceFd < 0) {
    const std::string byNumber =
        "/dev/block/" + std::to_string(volume.number.major) + ":" + std::to_string(volume.number.minor);
    deviceFd = openBlockDevice(byNumber, volume.number);
  }
  if (deviceFd < 0) return false;
  const bool dropped = fdatasync(deviceFd) == 0 && posix_fadvise(deviceFd, 0, 0, POSIX_FADV_DONTNEED) == 0;
  close(deviceFd);
  return dropped;
}

}  // namespace

bool prepareVolumeForVerify(const char* driveRoot) {
  if (!driveRoot) return false;
  const auto directory = linux_layer::liveDriveDirectory(driveRoot);
  if (!directory) return false;
  const int directoryFd = open(directory->c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (directoryFd < 0) return false;
  syncfs(directoryFd);
  const bool fuse = servedByFuse(directoryFd);
  const auto volume = linux_layer::blockDeviceBehind(*directory, directoryFd);
  close(directoryFd);
  // Without a block device (network, memory and layered file systems) the
  // program cannot tell where a read is answered from.
  if (!volume) return false;
  if (dropDeviceCache(*volume)) return true;
  // A file system in the kernel reads a data file with direct transfers,
  // or into the file's own pages, which are dropped when it is opened for
  // verifying: never through the device's cache. A file system in user
  // space (FUSE) reads the device through that cache, which an ordinary
  // user may not drop.
  return !fuse;
}

void prepareVolumeForSample(const char* driveRoot) {
  if (!driveRoot) return;
  const auto directory = linux_layer::liveDriveDirectory(driveRoot);
  if (!directory) return;
  const int directoryFd = open(directory->c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (directoryFd < 0) return;
  const bool fuse = servedByFuse(directoryFd);
  close(directoryFd);
  if (fuse) prepareVolumeForVerify(driveRoot);
}

}  // namespace platform
