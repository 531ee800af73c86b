// The user's state folder and the small files the program keeps in it.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/linux/whole_file.h"
#include "platform/platform.h"

namespace platform {
namespace {

// mkdir -p, the last folder owner-only.
bool makeFolders(const std::string& path) {
  for (std::size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1)) {
    const std::string part = path.substr(0, slash);
    if (mkdir(part.c_str(), 0755) != 0 && errno != EEXIST) return false;
  }
  if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return false;
  struct stat info;
  return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// The path of a state file; empty when there is no state folder or the
// name would lead out of it.
std::string statePath(const std::string& name) {
  if (name.empty() || name.find('/') != std::string::npos || name == "." || name == "..") return "";
  const std::string folder = stateFolder();
  return folder.empty() ? std::string() : folder + "/" + name;
}

}  // namespace

std::string stateFolderPlace() {
  const char* state = std::getenv("XDG_STATE_HOME");
  const char* home = std::getenv("HOME");
  // Only an absolute XDG_STATE_HOME counts; a relative one is ignored.
  if (state && state[0] == '/') return std::string(state) + "/korvel";
  if (home && home[0] == '/') return std::string(home) + "/.local/state/korvel";
  return "";
}

std::string stateFolder() {
  const std::string folder = stateFolderPlace();
  if (folder.empty()) return "";
  return makeFolders(folder) ? folder : std::string();
}

namespace {

// The whole of a regular file of at most maxBytes. Opened non-blocking: a
// FIFO there must not hold the run until a writer comes.
bool readFile(const std::string& path, int extraFlags, std::size_t maxBytes, std::string* content) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | extraFlags);
  if (fd < 0) return false;
  struct stat info;
  const bool whole = fstat(fd, &info) == 0 && S_ISREG(info.st_mode) &&
                     static_cast<std::uint64_t>(info.st_size) <= maxBytes &&
                     linux_layer::readWholeFile(fd, maxBytes, content);
  close(fd);
  return whole;
}

}  // namespace

bool readStateFile(const std::string& name, std::size_t maxBytes, std::string* content) {
  const std::string path = statePath(name);
  return !path.empty() && readFile(path, O_NOFOLLOW, maxBytes, content);
}

bool readRegularFile(const std::string& path, std::size_t maxBytes, std::string* content) {
  return !path.empty() && readFile(path, 0, maxBytes, content);
}

OutputWrite writeStateFile(const std::string& name, const std::string& content) {
  const std::string path = statePath(name);
  if (path.empty()) return OutputWrite{false, "no state folder"};
  return writeOutputFile(path, content);
}

bool removeStateFile(const std::string& name) {
  const std::string path = statePath(name);
  if (path.empty()) return false;
  return unlink(path.c_str()) == 0 || errno == ENOENT;
}

std::vector<std::string> stateFileNames() {
  std::vector<std::string> names;
  const std::string folder = stateFolder();
  if (folder.empty()) return names;
  DIR* directory = opendir(folder.c_str());
  if (!directory) return names;
  while (const dirent* entry = readdir(directory)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  closedir(directory);
  return names;
}

}  // namespace platform
