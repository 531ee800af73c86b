/*
 * Builds and removes scratch file trees with POSIX calls. Each writer or linker creates missing
 * parent folders first, and the tree walk deletes children before their folder. A file-scope path
 * keeps the T: directory across calls to emptyTestDrive, so it is created and registered once,
 * then emptied on each later call.
 */
#include "temp_tree.h"

#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <vector>

#include "platform/platform.h"

namespace korvel_test {
namespace {

// Called by nftw for each entry; remove() deletes both files and empty folders, and a nonzero
// return stops the walk.
int removeEntry(const char* path, const struct stat*, int, FTW*) { return remove(path); }

// Starts after the leading slash and makes every prefix ending at a slash, ignoring failures such
// as an existing folder: "/a/b/f" makes "/a" and "/a/b".
void makeParents(const std::string& path) {
  for (std::size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1))
    mkdir(path.substr(0, slash).c_str(), 0755);
}

std::string testDrivePath;

void removeTestDrive() {
  if (!testDrivePath.empty()) removeTree(testDrivePath);
}

}  // namespace

std::string makeTempDirectory() {
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/korvel-platform-XXXXXX";
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  if (!mkdtemp(buffer.data())) std::abort();
  return buffer.data();
}

// FTW_DEPTH visits children before their folder so each folder is empty when removed; FTW_PHYS
// deletes symbolic links themselves rather than following them.
void removeTree(const std::string& path) { nftw(path.c_str(), removeEntry, 16, FTW_DEPTH | FTW_PHYS); }

void writeFileAt(const std::string& path, const std::string& bytes) {
  makeParents(path);
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

void linkAt(const std::string& path, const std::string& target) {
  makeParents(path);
  if (symlink(target.c_str(), path.c_str()) != 0) std::abort();
}

const std::string& emptyTestDrive() {
  if (testDrivePath.empty()) {
    testDrivePath = makeTempDirectory();
    setenv("KORVEL_DRIVES", ("T=" + testDrivePath + ",U=" + testDrivePath + "/unheld").c_str(), 1);
    std::atexit(removeTestDrive);
  } else {
    // A later call empties the directory by deleting it and making it again, and KORVEL_DRIVES
    // stays set from the first call.
    removeTree(testDrivePath);
    mkdir(testDrivePath.c_str(), 0700);
  }
  mkdir((testDrivePath + "/unheld").c_str(), 0700);
  // Held as a run holds its drive: data files are handed out only then.
  platform::holdDrive("T:");
  return testDrivePath;
}

}  // namespace korvel_test
