// One run per file system.
//
// Two holds, both dropped by the kernel when the process ends however it
// ends, and neither writes anything to the drive:
//
// - a name in the abstract socket namespace made from the file system's
//   device number: a second bind of the name fails, whatever letter,
//   folder, mount or bind mount the other run came through and whichever
//   user it runs as. The name is no file, so there is no folder it must
//   live in that every run can reach and write to;
// - an exclusive flock on the drive's directory, which holds also between
//   processes that do not share the abstract namespace (another network
//   namespace, such as a container's) but come to the same directory.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdio>

#include "platform/linux/drive_table.h"
#include "platform/linux/file_system_key.h"
#include "platform/platform.h"

namespace platform {
namespace {

// Binds the file system's name; the descriptor that holds it, or -1 with
// inUse telling whether another process has it.
int bindFileSystemName(const linux_layer::DeviceNumber& number, bool* inUse) {
  *inUse = false;
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // sun_path[0] stays 0: the abstract namespace. The name is not
  // terminated; its length goes with the address.
  const int length = std::snprintf(address.sun_path + 1, sizeof address.sun_path - 1, "korvel-file-system-%u:%u",
                                   number.major, number.minor);
  const auto size = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + static_cast<std::size_t>(length));
  if (bind(fd, reinterpret_cast<const sockaddr*>(&address), size) != 0) {
    *inUse = errno == EADDRINUSE;
    close(fd);
    return -1;
  }
  return fd;
}

// An exclusive lock on the directory; the descriptor that holds it, or -1
// with inUse telling whether another process has it.
int lockDirectory(const std::string& directory, bool* inUse) {
  *inUse = false;
  const int fd = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return -1;
  int status;
  do status = flock(fd, LOCK_EX | LOCK_NB);
  while (status != 0 && errno == EINTR);
  if (status != 0) {
    *inUse = errno == EWOULDBLOCK;
    close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

DriveHold holdDrive(const char* driveRoot) {
  if (!driveRoot || !linux_layer::driveDirectory(linux_layer::driveTable(), driveRoot)) return DriveHold::Unavailable;
  // The run's files go only where this file system is: it is pinned here,
  // where the run takes the drive, whether or not the lock can be had.
  linux_layer::pinDriveVolume(*linux_layer::findDrive(linux_layer::driveTable(), driveRoot[0]));
  const auto directory = linux_layer::liveDriveDirectory(driveRoot);
  if (!directory) return DriveHold::Unavailable;

  bool nameInUse = false;
  int nameFd = -1;
  if (const auto number = linux_layer::fileSystemOf(*directory)) nameFd = bindFileSystemName(*number, &nameInUse);
  if (nameInUse) return DriveHold::InUse;

  bool directoryInUse = false;
  const int directoryFd = lockDirectory(*directory, &directoryInUse);
  if (directoryInUse) {
    // This run ends; the file system is not kept from the run that has it.
    if (nameFd >= 0) close(nameFd);
    return DriveHold::InUse;
  }
  // What is held stays held, its descriptor open, until the process ends.
  return nameFd >= 0 || directoryFd >= 0 ? DriveHold::Held : DriveHold::Unavailable;
}

}  // namespace platform
