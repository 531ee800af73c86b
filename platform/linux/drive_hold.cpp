// One run per drive: an exclusive lock on the drive's directory.
//
// flock on the directory itself writes nothing to the drive, is dropped by
// the kernel when the process ends however it ends, and holds across every
// path and drive letter that leads to the same directory.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

#include "platform/linux/drive_table.h"
#include "platform/platform.h"

namespace platform {

DriveHold holdDrive(const char* driveRoot) {
  if (!driveRoot || !linux_layer::driveDirectory(linux_layer::driveTable(), driveRoot)) return DriveHold::Unavailable;
  // The run's files go only where this file system is: it is pinned here,
  // where the run takes the drive, whether or not the lock can be had.
  linux_layer::pinDriveVolume(*linux_layer::findDrive(linux_layer::driveTable(), driveRoot[0]));
  const auto directory = linux_layer::liveDriveDirectory(driveRoot);
  if (!directory) return DriveHold::Unavailable;
  const int fd = open(directory->c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return DriveHold::Unavailable;
  int status;
  do status = flock(fd, LOCK_EX | LOCK_NB);
  while (status != 0 && errno == EINTR);
  if (status != 0) {
    const bool taken = errno == EWOULDBLOCK;
    close(fd);
    return taken ? DriveHold::InUse : DriveHold::Unavailable;
  }
  // The descriptor stays open, and the lock held, until the process ends.
  return DriveHold::Held;
}

}  // namespace platform
