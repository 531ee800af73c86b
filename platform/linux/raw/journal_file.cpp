// Journal files: appended to, and on their medium before the probe writes
// to the disk the bytes they keep.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <string>

#include "platform/linux/whole_file.h"
#include "platform/platform.h"
#include "platform/raw_device.h"

namespace platform {

// Owns one descriptor opened for appending; journalOn makes it only for a valid descriptor, and
// closeJournal closes that descriptor and frees the struct.
struct JournalFile {
  int fd = -1;
};

namespace {

// The part before the last slash: "logs/a.journal" gives "logs", "/a.journal" gives "/", and a
// bare name gives ".".
std::string folderOf(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? std::string("/") : path.substr(0, slash);
}

// A new or removed name is durable once its folder is synced.
bool syncFolderOf(const std::string& path) {
  const int folder = open(folderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder < 0) return false;
  const bool synced = fsync(folder) == 0;
  close(folder);
  return synced;
}

// A negative descriptor comes back as nullptr, so a failed open passes straight through as a
// failed create or open.
JournalFile* journalOn(int fd) {
  if (fd < 0) return nullptr;
  auto* journal = new JournalFile;
  journal->fd = fd;
  return journal;
}

}  // namespace

JournalFolder probeStateFolder() {
  JournalFolder found;
  found.path = stateFolder();
  // A folder that stateFolder() yields is returned alone; otherwise wanted and readOnly say where
  // it should be and why it may be missing.
  if (!found.path.empty()) return found;
  found.wanted = stateFolderPlace();
  if (found.wanted.empty()) return found;
  // The nearest folder above it that exists is where making it failed.
  std::string above = found.wanted;
  struct stat info;
  // Climbs until a folder exists: for "/a/b/c" with only "/a" present, "/a/b" fails and "/a" stops
  // the loop; "/" is never checked inside it.
  do {
    above = folderOf(above);
  } while (above != "/" && stat(above.c_str(), &info) != 0);
  // A file in the way is no read-only folder.
  if (stat(above.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return found;
  struct statvfs space;
  if (statvfs(above.c_str(), &space) == 0 && (space.f_flag & ST_RDONLY)) found.readOnly = true;
  // Only EACCES and EROFS mark it read-only; any other failure leaves readOnly as it was.
  if (access(above.c_str(), W_OK | X_OK) != 0 && (errno == EACCES || errno == EROFS)) found.readOnly = true;
  return found;
}

JournalFile* createJournal(const std::string& path) {
  // O_EXCL makes an existing name fail, so an earlier journal is never replaced.
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_APPEND | O_CLOEXEC, 0600);
  if (fd < 0) return nullptr;
  // If the folder cannot be synced, the new name might not survive a crash, so the file is removed
  // and nullptr returned.
  if (!syncFolderOf(path)) {
    close(fd);
    unlink(path.c_str());
    return nullptr;
  }
  return journalOn(fd);
}

JournalFile* openJournal(const std::string& path) {
  // O_NOFOLLOW makes a link in the final place fail the open.
  return journalOn(open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC | O_NOFOLLOW));
}

bool appendJournal(JournalFile* journal, const void* bytes, std::size_t length) {
  if (!journal) return false;
  std::size_t done = 0;
  while (done < length) {
    const ssize_t written = write(journal->fd, static_cast<const char*>(bytes) + done, length - done);
    if (written < 0 && errno == EINTR) continue;
    // A write of zero bytes counts as failure, so the loop cannot spin forever.
    if (written <= 0) return false;
    done += static_cast<std::size_t>(written);
  }
  return true;
}

bool syncJournal(JournalFile* journal) { return journal && fsync(journal->fd) == 0; }

void closeJournal(JournalFile* journal) {
  if (!journal) return;
  close(journal->fd);
  delete journal;
}

bool readJournal(const std::string& path, std::string* content) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool whole = linux_layer::readWholeFile(fd, SIZE_MAX, content);
  close(fd);
  return whole;
}

FolderRoom journalFolderRoom(const std::string& folder) {
  FolderRoom room;
  struct statvfs space;
  if (statvfs(folder.c_str(), &space) == 0) {
    // Space open to unprivileged writers: 1000 free blocks of 4096 bytes give 4096000.
    room.freeBytes = static_cast<std::uint64_t>(space.f_bavail) * space.f_frsize;
    if (space.f_flag & ST_RDONLY) room.readOnly = true;
  }
  if (access(folder.c_str(), W_OK | X_OK) != 0 && (errno == EACCES || errno == EROFS)) room.readOnly = true;
  return room;
}

std::vector<std::string> journalsIn(const std::string& folder) {
  std::vector<std::string> paths;
  DIR* listing = opendir(folder.c_str());
  if (listing == nullptr) return paths;
  while (const dirent* entry = readdir(listing)) {
    const std::string name = entry->d_name;
    const std::string suffix = ".journal";
    // Needs "probe-" before ".journal" plus at least one character between them: "probe-.journal"
    // (14 bytes) is skipped, "probe-1.journal" kept.
    if (name.rfind("probe-", 0) != 0 || name.size() <= suffix.size() + 6 ||
        name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0) {
      continue;
    }
    const std::string path = folder + "/" + name;
    struct stat info;
    // lstat keeps links and other non-regular entries out.
    if (lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode)) paths.push_back(path);
  }
  closedir(listing);
  std::sort(paths.begin(), paths.end());
  return paths;
}

bool removeJournal(const std::string& path) {
  if (unlink(path.c_str()) != 0) return false;
  // The name is already gone, so success does not depend on the folder sync.
  syncFolderOf(path);
  return true;
}

}  // namespace platform
