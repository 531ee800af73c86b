#include "platform/linux/file_system_key.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace platform::linux_layer {

std::optional<DeviceNumber> fileSystemOf(const std::string& directory) {
  const int fd = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::optional<DeviceNumber> number;
  if (const auto device = blockDeviceBehind(directory, fd)) {
    number = device->number;
  } else {
    struct stat info;
    if (fstat(fd, &info) == 0) number = DeviceNumber{major(info.st_dev), minor(info.st_dev)};
  }
  close(fd);
  return number;
}

}  // namespace platform::linux_layer
