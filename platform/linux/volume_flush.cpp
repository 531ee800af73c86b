// Before a verify pass: push written data to the medium and drop every
// cached copy of the device's blocks, so that reads come from the drive.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/syscall.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <optional>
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

// What is left of the device's cache after a drop.
enum class DeviceDrop {
  Dropped,    // no copy of a block is left that the medium does not hold
  NotOpened,  // this user may not open the device
  Stuck,      // pages the drive would not take stay cached, or it cannot be told
};

// Pages of the device still dirty or under write-back, by the kernel's
// own count (cachestat, Linux 6.5 on); nothing where it cannot be asked.
struct CacheCount {
  std::uint64_t cache = 0, dirty = 0, writeback = 0, evicted = 0, recentlyEvicted = 0;
};
struct CacheRange {
  std::uint64_t offset = 0, length = 0;  // length 0: to the end
};
#ifndef __NR_cachestat
#define __NR_cachestat 451
#endif
std::optional<std::uint64_t> pagesNotOnMedium(int deviceFd) {
  CacheRange range;
  CacheCount count;
  if (syscall(__NR_cachestat, deviceFd, &range, &count, 0) != 0) return std::nullopt;
  return count.dirty + count.writeback;
}

int syncRetryingInterrupts(int fd) {
  int synced;
  do synced = fdatasync(fd);
  while (synced != 0 && errno == EINTR);
  return synced;
}

// Writes back and drops the device's own cache. A page whose write-back the
// drive refused is dropped as well, so that the next read of it asks the
// drive; *refused tells that the write-back failed.
DeviceDrop dropDeviceCache(const linux_layer::VolumeDevice& volume, bool* refused) {
  int deviceFd = volume.nodePath.empty() ? -1 : openBlockDevice(volume.nodePath, volume.number);
  if (deviceFd < 0) {
    const std::string byNumber =
        "/dev/block/" + std::to_string(volume.number.major) + ":" + std::to_string(volume.number.minor);
    deviceFd = openBlockDevice(byNumber, volume.number);
  }
  if (deviceFd < 0) return DeviceDrop::NotOpened;
  if (syncRetryingInterrupts(deviceFd) != 0) *refused = true;
  bool dropped = posix_fadvise(deviceFd, 0, 0, POSIX_FADV_DONTNEED) == 0;
  const std::optional<std::uint64_t> left = pagesNotOnMedium(deviceFd);
  close(deviceFd);
  // After a refused write-back only the kernel's own count can say that
  // nothing the drive refused is still served from memory.
  if (*refused) dropped = dropped && left && *left == 0;
  else if (left) dropped = dropped && *left == 0;
  return dropped ? DeviceDrop::Dropped : DeviceDrop::Stuck;
}

// Flushes one data file; false when the flush failed. Behind a file system
// in user space this makes it write its device back, which is where a
// drive's refusal shows to a user who may not open the device.
bool flushDataFile(const char* dataFile) {
  if (!dataFile) return true;
  const auto path = linux_layer::liveDataFilePath(linux_layer::processDrives(), dataFile);
  if (!path) return true;
  const int fd = open(path->c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return true;
  struct stat info;
  const bool flushed = fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || syncRetryingInterrupts(fd) == 0;
  close(fd);
  return flushed;
}

}  // namespace

MediumCheck prepareVolumeForVerify(const char* driveRoot, const char* dataFile) {
  MediumCheck check;
  if (!driveRoot) return check;
  const auto directory = linux_layer::liveDriveDirectory(linux_layer::processDrives(), driveRoot);
  if (!directory) return check;
  const int directoryFd = open(directory->c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (directoryFd < 0) return check;
  if (!flushDataFile(dataFile)) check.writeBackRefused = true;
  if (syncfs(directoryFd) != 0) check.writeBackRefused = true;
  const bool fuse = servedByFuse(directoryFd);
  const auto volume = linux_layer::blockDeviceBehind(*directory, directoryFd);
  close(directoryFd);
  // Without a block device (network, memory and layered file systems) the
  // program cannot tell where a read is answered from.
  if (!volume) return check;
  switch (dropDeviceCache(*volume, &check.writeBackRefused)) {
    case DeviceDrop::Dropped: check.fromMedium = true; break;
    case DeviceDrop::Stuck: break;
    case DeviceDrop::NotOpened:
      // A file system in the kernel reads a data file with direct
      // transfers, or into the file's own pages, which are dropped when it
      // is opened for verifying: never through the device's cache. A file
      // system in user space (FUSE) reads the device through that cache,
      // which only root may drop.
      check.fromMedium = !fuse;
      check.rootWouldHelp = fuse && geteuid() != 0;
      break;
  }
  return check;
}

MediumCheck prepareVolumeForSample(const char* driveRoot, const char* dataFile) {
  MediumCheck check;
  check.fromMedium = true;
  if (!driveRoot) return check;
  const auto directory = linux_layer::liveDriveDirectory(linux_layer::processDrives(), driveRoot);
  if (!directory) return check;
  const int directoryFd = open(directory->c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (directoryFd < 0) return check;
  const bool fuse = servedByFuse(directoryFd);
  close(directoryFd);
  return fuse ? prepareVolumeForVerify(driveRoot, dataFile) : check;
}

}  // namespace platform
