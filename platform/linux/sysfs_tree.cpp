/*
 * Path helpers and a bounded reader for sysfs attribute files; sysfsBlockDirectory leans on
 * resolvedPath to follow the device-number link to the device's own directory.
 */
#include "platform/linux/sysfs_tree.h"

#include <sys/stat.h>

#include <climits>
#include <cstdlib>
#include <fstream>

namespace platform::linux_layer {

bool pathExists(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0;
}

std::string resolvedPath(const std::string& path) {
  char full[PATH_MAX];
  return realpath(path.c_str(), full) ? std::string(full) : std::string();
}

std::string baseName(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string parentDirectory(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  // No slash at all, or only the leading one, gives "/": "/sys" and "sda" both give "/",
  // "/sys/block" gives "/sys".
  return slash == std::string::npos || slash == 0 ? std::string("/") : path.substr(0, slash);
}

std::string sysfsBlockDirectory(const std::string& sysfsRoot, DeviceNumber number) {
  // For 8:0 this resolves "<root>/dev/block/8:0"; a missing link makes realpath fail, giving
  // empty.
  return resolvedPath(sysfsRoot + "/dev/block/" + std::to_string(number.major) + ":" + std::to_string(number.minor));
}

std::optional<std::string> readSysfsAttribute(const std::string& path) {
  constexpr std::size_t kLongestAttribute = 4096;
  std::ifstream file(path, std::ios::binary);
  if (!file) return std::nullopt;
  std::string text(kLongestAttribute, '\0');
  file.read(text.data(), static_cast<std::streamsize>(text.size()));
  // A file shorter than the buffer sets eof and fail but not bad, so only bad counts as a read
  // error.
  if (file.bad()) return std::nullopt;
  // gcount trims the buffer to the bytes actually read.
  text.resize(static_cast<std::size_t>(file.gcount()));
  if (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

}  // namespace platform::linux_layer
