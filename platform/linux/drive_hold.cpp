// One run per file system.
//
// Two holds on every file system the drive's writes land on (its own, and
// the upper layer's where the drive is an overlay), both dropped by the
// kernel when the process ends however it ends, and neither writes
// anything to the drive:
//
// - an exclusive flock on the file system's top directory (the mount of
//   its root): one inode for every mount, bind mount, folder and letter of
//   it, in every mount and network namespace of the machine that sees that
//   mount, whichever user the other run is;
// - a name in the abstract socket namespace made from the file system's
//   number, which holds also where a run sees only a folder of the file
//   system mounted on its own (a container's bind mount) but shares the
//   network namespace.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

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
  linux_layer::pinDriveVolume(&linux_layer::processDrives(), driveRoot[0]);
  const auto directory = linux_layer::liveDriveDirectory(linux_layer::processDrives(), driveRoot);
  if (!directory) return DriveHold::Unavailable;

  // Descriptors of what is held so far; closed again when another run
  // holds any of it, so that this run keeps nothing from that one.
  std::vector<int> held;
  const auto release = [&held] {
    for (int fd : held) close(fd);
    return DriveHold::InUse;
  };
  // The drive's own file system first, then the upper layer's of an
  // overlay: two paths to one file system's free space.
  std::vector<std::string> places = {*directory};
  for (const std::string& layer : linux_layer::overlayUpperFolders(*directory)) places.push_back(layer);
  for (const std::string& place : places) {
    bool inUse = false;
    if (const auto fileSystem = linux_layer::fileSystemOf(place)) {
      const int nameFd = bindFileSystemName(*fileSystem, &inUse);
      if (inUse) return release();
      if (nameFd >= 0) held.push_back(nameFd);
    }
    const auto top = linux_layer::fileSystemTop(place);
    const int topFd = lockDirectory(top ? *top : place, &inUse);
    if (inUse) return release();
    if (topFd >= 0) held.push_back(topFd);
  }
  // What is held stays held, its descriptor open, until the process ends.
  return held.empty() ? DriveHold::Unavailable : DriveHold::Held;
}

}  // namespace platform
