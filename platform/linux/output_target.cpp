// What a report or chart path leads to, for the checks made before
// anything is written. Everything is decided by the file the path resolves
// to, with every link, "." and ".." followed by the kernel, never by how
// the path is spelt.
#include <fcntl.h>
#include <limits.h>
#include <linux/fs.h>
#include <locale.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cwchar>
#include <cwctype>
#include <string>
#include <vector>

#include "platform/linux/drive_table.h"
#include "platform/platform.h"

namespace platform {
namespace {

std::string lastPart(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string folderPart(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

std::string numbers(const struct stat& info) {
  return std::to_string(static_cast<unsigned long long>(info.st_dev)) + ":" +
         std::to_string(static_cast<unsigned long long>(info.st_ino));
}

// Where a chain of links that ends at nothing points last. A relative
// link is taken from the folder it lies in; the kernel resolves the rest
// of the path (folders that are links, "..") when the folder is opened.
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

// The descriptor of this process, open for writing, that has the file
// open, or -1: the path then names one of this process's own streams,
// whichever way it does (/dev/stdout, //dev/./stdout, /proc/thread-self/fd/1,
// a link to one, or the very file standard output was sent to). Looked for
// before the run opens anything, so only the streams the process was
// started with can match; standard output and error come first.
int ownDescriptorFor(const struct stat& file) {
  long most = sysconf(_SC_OPEN_MAX);
  if (most <= 0 || most > 4096) most = 4096;
  std::vector<int> order = {1, 2};
  for (int fd = 0; fd < most; ++fd) {
    if (fd != 1 && fd != 2) order.push_back(fd);
  }
  for (int fd : order) {
    struct stat info;
    if (fstat(fd, &info) != 0 || info.st_dev != file.st_dev || info.st_ino != file.st_ino) continue;
    const int flags = fcntl(fd, F_GETFL);
    if (flags >= 0 && (flags & O_ACCMODE) != O_RDONLY) return fd;
  }
  return -1;
}

// True where the folder's file system takes two names that differ only in
// case for one file: FAT and exFAT (also through FUSE, where the kind is
// not told), HFS+, SMB shares, and folders with case folding switched on.
bool foldsCase(const std::string& folder) {
  struct statfs info;
  if (statfs(folder.c_str(), &info) != 0) return false;
  switch (static_cast<unsigned long>(info.f_type)) {
    case 0x4d44:      // FAT
    case 0x2011BAB0:  // exFAT
    case 0x65735546:  // FUSE
    case 0x482b:      // HFS+
    case 0xFF534D42:  // CIFS
    case 0xFE534D42:  // SMB2
      return true;
    default:
      break;
  }
  const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  int attributes = 0;
  const bool folded = ioctl(fd, FS_IOC_GETFLAGS, &attributes) == 0 && (attributes & FS_CASEFOLD_FL) != 0;
  close(fd);
  return folded;
}

// The name in upper case as such file systems compare names: UTF-8
// characters folded one by one, bytes that are not UTF-8 kept.
std::string foldedName(const std::string& name) {
  std::string out;
  const locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
  const locale_t before = utf8 ? uselocale(utf8) : static_cast<locale_t>(0);
  std::mbstate_t state{};
  for (std::size_t i = 0; i < name.size();) {
    wchar_t character = 0;
    const std::size_t length = std::mbrtowc(&character, name.data() + i, name.size() - i, &state);
    if (length == 0 || length == static_cast<std::size_t>(-1) || length == static_cast<std::size_t>(-2)) {
      const char byte = name[i];
      out += byte >= 'a' && byte <= 'z' ? static_cast<char>(byte - 'a' + 'A') : byte;
      state = std::mbstate_t{};
      ++i;
      continue;
    }
    char bytes[MB_LEN_MAX];
    std::mbstate_t outState{};
    const std::size_t written = std::wcrtomb(bytes, static_cast<wchar_t>(std::towupper(static_cast<wint_t>(character))), &outState);
    if (written == static_cast<std::size_t>(-1)) out.append(name, i, length);
    else out.append(bytes, written);
    i += length;
  }
  if (utf8) {
    uselocale(before);
    freelocale(utf8);
  }
  return out;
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
    // One of this process's own streams is written into where it stands,
    // even where it leads to a regular file: replacing that file would
    // take the console's text away from where the user sent it.
    if (target.kind == OutputKind::Regular || target.kind == OutputKind::Stream) {
      target.descriptor = ownDescriptorFor(info);
      if (target.descriptor >= 0) target.kind = OutputKind::Stream;
    }
    // The name the file has where the links lead; a link of the kernel's
    // own (/proc/self/fd/1 to a pipe) leads to no name and keeps its own.
    char* resolved = realpath(path.c_str(), nullptr);
    target.name = lastPart(resolved ? resolved : path);
    std::free(resolved);
    target.identity = "file " + numbers(info);
    return target;
  }
  // Nothing there yet: the place is the folder where the links lead,
  // whatever it is called, and the name as that folder's file system
  // compares names.
  target.kind = OutputKind::Absent;
  const std::string end = danglingEnd(path);
  target.name = lastPart(end);
  const std::string folder = folderPart(end);
  if (stat(folder.c_str(), &info) == 0) {
    target.identity = "in " + numbers(info) + " " + (foldsCase(folder) ? foldedName(target.name) : target.name);
  } else {
    target.identity = "path " + end;
  }
  return target;
}

bool namesMountOrDisk(const std::string& path) {
  struct stat info;
  if (stat(path.c_str(), &info) != 0) return false;
  if (S_ISBLK(info.st_mode)) return true;
  if (!S_ISDIR(info.st_mode)) return false;
  const std::string canonical = linux_layer::canonicalPath(path);
  for (const linux_layer::MountRecord& mount : linux_layer::parseMountInfo(linux_layer::readMountInfo())) {
    if (mount.mountPoint == canonical) return true;
  }
  return false;
}

}  // namespace platform
