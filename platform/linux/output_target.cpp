// What a report or chart path leads to, for the checks made before
// anything is written.
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace platform {
namespace {

std::string lastPart(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string numbers(const struct stat& info) {
  return std::to_string(static_cast<unsigned long long>(info.st_dev)) + ":" +
         std::to_string(static_cast<unsigned long long>(info.st_ino));
}

// Where a chain of links that ends at nothing points last.
std::string danglingEnd(std::string path) {
  for (int hops = 0; hops < 40; ++hops) {
    struct stat info;
    if (lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) break;
    std::vector<char> target(static_cast<std::size_t>(info.st_size > 0 ? info.st_size : PATH_MAX) + 1);
    const ssize_t length = readlink(path.c_str(), target.data(), target.size());
    if (length <= 0 || static_cast<std::size_t>(length) >= target.size()) break;
    const std::string next(target.data(), static_cast<std::size_t>(length));
    const std::size_t slash = path.rfind('/');
    path = next[0] == '/' || slash == std::string::npos ? next : path.substr(0, slash + 1) + next;
  }
  return path;
}

}  // namespace

OutputTarget examineOutputTarget(const std::string& path) {
  OutputTarget target;
  struct stat info;
  if (stat(path.c_str(), &info) == 0) {
    if (S_ISREG(info.st_mode)) target.kind = OutputKind::Regular;
    else if (S_ISDIR(info.st_mode)) target.kind = OutputKind::Folder;
    else if (S_ISBLK(info.st_mode)) target.kind = OutputKind::BlockDevice;
    else target.kind = OutputKind::Stream;
    // This process's own streams are written into, even where one leads to
    // a regular file (standard output redirected to it).
    if (isOpenDescriptorPath(path) && target.kind == OutputKind::Regular) target.kind = OutputKind::Stream;
    // The name the file has where the links lead; a link of the kernel's
    // own (/proc/self/fd/1 to a pipe) leads to no name and keeps its own.
    char* resolved = realpath(path.c_str(), nullptr);
    target.name = lastPart(resolved ? resolved : path);
    std::free(resolved);
    target.identity = "file " + numbers(info);
    return target;
  }
  // Nothing there yet: the place is the folder, whatever it is called. A
  // link that leads nowhere yet is named by where it leads.
  target.kind = OutputKind::Absent;
  target.name = lastPart(danglingEnd(path));
  const std::size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  if (stat(folder.c_str(), &info) == 0) {
    target.identity = "in " + numbers(info) + " " + target.name;
  } else {
    target.identity = "path " + path;
  }
  return target;
}

}  // namespace platform
