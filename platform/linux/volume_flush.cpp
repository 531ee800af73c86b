// Before a verify pass: push written data to the medium and drop every
// cached copy of the device's blocks, so that reads come from the drive.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <string>

#include "platform/linux/drive_table.h"
#include "platform/linux/volume_device.h"
#include "platform/platform.h"

namespace platform {
namespace {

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

}  // namespace

void prepareVolumeForVerify(const char* driveRoot) {
  if (!driveRoot) return;
  const auto directory = linux_layer::liveDriveDirectory(driveRoot);
  if (!directory) return;
  const int directoryFd = open(directory->c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (directoryFd < 0) return;
  syncfs(directoryFd);

  const auto volume = linux_layer::blockDeviceBehind(*directory, directoryFd);
  close(directoryFd);
  if (!volume) return;
  int deviceFd = volume->nodePath.empty() ? -1 : openBlockDevice(volume->nodePath, volume->number);
  if (deviceFd < 0) {
    const std::string byNumber =
        "/dev/block/" + std::to_string(volume->number.major) + ":" + std::to_string(volume->number.minor);
    deviceFd = openBlockDevice(byNumber, volume->number);
  }
  // An ordinary user usually may not open the device; the file data itself
  // is read with O_DIRECT anyway, so this step is a best effort.
  if (deviceFd < 0) return;
  fdatasync(deviceFd);
  posix_fadvise(deviceFd, 0, 0, POSIX_FADV_DONTNEED);
  close(deviceFd);
}

}  // namespace platform
