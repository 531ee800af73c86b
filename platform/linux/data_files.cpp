// Test data files: opening without following links, 1 MiB transfers that
// bypass the page cache, size, existence and removal.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <new>

#include "platform/linux/drive_table.h"
#include "platform/platform.h"

namespace platform {
namespace {

constexpr std::size_t kTransferAlignment = 4096;

std::optional<std::string> dataFilePath(const char* name) {
  if (!name) return std::nullopt;
  return linux_layer::liveDataFilePath(linux_layer::processDrives(), name);
}

int openFlags(FileAccess access) {
  const int always = O_NOFOLLOW | O_CLOEXEC;
  switch (access) {
    case FileAccess::Fill: return O_RDWR | O_CREAT | always;
    case FileAccess::Size: return O_RDONLY | always;
    // Reading is all a verify does: a drive that refuses writes (a card's
    // lock switch, a worn stick turned read-only) can still be verified.
    case FileAccess::Verify: return O_RDONLY | always;
  }
  return O_RDONLY | always;
}

int openRetryingInterrupts(const char* path, int flags) {
  int fd;
  do fd = open(path, flags, 0644);
  while (fd < 0 && errno == EINTR);
  return fd;
}

bool usesDirectTransfers(int fd) {
  const int flags = fcntl(fd, F_GETFL);
  return flags >= 0 && (flags & O_DIRECT) != 0;
}

// A direct transfer can only go on from an aligned file position and
// buffer offset. After a short piece (the tail of a file whose size is not
// a multiple of the block size) the rest is moved through the cache.
bool leaveDirectMode(int fd) {
  const int flags = fcntl(fd, F_GETFL);
  return flags >= 0 && fcntl(fd, F_SETFL, flags & ~O_DIRECT) == 0;
}

// A verify must read what the medium holds. Direct transfers bypass the
// cache on most file systems, but some serve them from it all the same
// (ext4 with data=journal), and some take none (FUSE, tmpfs): pages of the
// file left from the fill or an earlier read would answer from memory. So
// before the file is read, whatever of it is dirty goes to the medium, and
// every cached page of it is dropped.
void dropCachedPages(int fd) {
  int synced;
  do synced = fdatasync(fd);
  while (synced != 0 && errno == EINTR);
  posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
}

// The drive would not take the data: an I/O error, a volume the kernel
// turned read-only after errors, or one that found its tables broken
// (EUCLEAN stands for a corrupted file system).
bool isDriveRefusal(int error) { return error == EIO || error == EROFS || error == EUCLEAN; }

}  // namespace

FileHandle openDataFile(const char* name, FileAccess access, bool* refusedAsFull, bool* refusedByDrive) {
  if (refusedAsFull) *refusedAsFull = false;
  if (refusedByDrive) *refusedByDrive = false;
  const std::optional<std::string> path = dataFilePath(name);
  if (!path) return kNoFile;
  // O_NONBLOCK so that a FIFO in the file's place cannot hang the open; it
  // means nothing for regular files and is cleared once the type is known.
  const int flags = openFlags(access) | O_NONBLOCK;
  int fd = openRetryingInterrupts(path->c_str(), flags | O_DIRECT);
  // Some file systems (tmpfs on older kernels, some FUSE drivers) refuse
  // O_DIRECT; those files are moved through the cache and flushed or
  // dropped around every transfer instead.
  if (fd < 0 && errno == EINVAL) fd = openRetryingInterrupts(path->c_str(), flags);
  if (fd < 0) {
    // A file system out of inodes, or a user out of quota, refuses the new
    // file with the same errors as a write it has no room for.
    if (refusedAsFull) *refusedAsFull = errno == ENOSPC || errno == EDQUOT;
    if (refusedByDrive) *refusedByDrive = isDriveRefusal(errno);
    return kNoFile;
  }
  struct stat info;
  const int status = fcntl(fd, F_GETFL);
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || status < 0 ||
      fcntl(fd, F_SETFL, status & ~O_NONBLOCK) != 0) {
    close(fd);
    return kNoFile;
  }
  if (access == FileAccess::Verify) dropCachedPages(fd);
  return fd;
}

void closeFile(FileHandle file) {
  if (file >= 0) close(file);
}

bool fileExists(const char* name) {
  const std::optional<std::string> path = dataFilePath(name);
  struct stat info;
  return path && lstat(path->c_str(), &info) == 0;
}

std::uint32_t fileSizeLow(FileHandle file) {
  struct stat info;
  if (file < 0 || fstat(file, &info) != 0) return 0;
  return static_cast<std::uint32_t>(static_cast<std::uint64_t>(info.st_size));
}

bool removeFile(const char* name) {
  const std::optional<std::string> path = dataFilePath(name);
  return path && unlink(path->c_str()) == 0;
}

TransferOutcome readBlock(FileHandle file, void* buffer) {
  TransferOutcome outcome;
  if (file < 0 || !buffer) return outcome;
  char* bytes = static_cast<char*>(buffer);
  bool direct = usesDirectTransfers(file);
  std::size_t moved = 0;
  while (moved < kTransferBytes) {
    if (!direct) {
      // Drop cached pages first so the read has to come from the medium.
      const off_t position = lseek(file, 0, SEEK_CUR);
      if (position >= 0)
        posix_fadvise(file, position, static_cast<off_t>(kTransferBytes - moved), POSIX_FADV_DONTNEED);
    }
    const ssize_t count = read(file, bytes + moved, kTransferBytes - moved);
    if (count > 0) {
      moved += static_cast<std::size_t>(count);
      continue;
    }
    if (count == 0) break;  // end of file
    if (errno == EINTR) continue;
    if (errno == EINVAL && direct && moved % kTransferAlignment != 0 && leaveDirectMode(file)) {
      direct = false;
      continue;
    }
    outcome.bytes = static_cast<std::uint32_t>(moved);
    return outcome;
  }
  outcome.ok = true;
  outcome.bytes = static_cast<std::uint32_t>(moved);
  return outcome;
}

TransferOutcome writeBlock(FileHandle file, const void* buffer) {
  TransferOutcome outcome;
  if (file < 0 || !buffer) return outcome;
  const char* bytes = static_cast<const char*>(buffer);
  bool direct = usesDirectTransfers(file);
  std::size_t moved = 0;
  while (moved < kTransferBytes) {
    const ssize_t count = write(file, bytes + moved, kTransferBytes - moved);
    if (count > 0) {
      moved += static_cast<std::size_t>(count);
      continue;
    }
    if (count < 0 && errno == EINTR) continue;
    if (count < 0 && errno == EINVAL && direct && moved % kTransferAlignment != 0 && leaveDirectMode(file)) {
      direct = false;
      continue;
    }
    // A write that moves nothing without an error cannot make progress.
    const int error = count < 0 ? errno : 0;
    outcome.bytes = static_cast<std::uint32_t>(moved);
    outcome.volumeFull = error == ENOSPC || error == EDQUOT;
    outcome.refusedByDrive = isDriveRefusal(error);
    return outcome;
  }
  if (!direct) {
    // Through the cache: the block only counts once it is on the medium.
    int synced;
    do synced = fdatasync(file);
    while (synced != 0 && errno == EINTR);
    if (synced != 0) {
      outcome.bytes = static_cast<std::uint32_t>(moved);
      outcome.volumeFull = errno == ENOSPC || errno == EDQUOT;
      outcome.refusedByDrive = isDriveRefusal(errno);
      return outcome;
    }
  }
  outcome.ok = true;
  outcome.bytes = static_cast<std::uint32_t>(moved);
  return outcome;
}

// Transfer buffers are handed out in pairs from one region of two blocks,
// mapped at a 2 MiB boundary and marked for a transparent huge page. A
// direct transfer pins its buffer's pages and lists them as segments of
// the request: from a huge page that is one page and one segment per block
// instead of 256 of each, which on a loop-backed or virtual drive shortens
// every read and write measurably. Where huge pages are off, the region
// simply consists of small pages.
namespace {

constexpr std::size_t kRegionBytes = 2 * kTransferBytes;

struct BufferRegion {
  char* base = nullptr;
  bool halfInUse[2] = {false, false};
  BufferRegion* next = nullptr;
};

std::mutex regionsLock;
BufferRegion* regions = nullptr;

// A region of kRegionBytes aligned to its own size: map twice as much and
// give back what lies outside the aligned part.
char* mapAlignedRegion() {
  void* raw = mmap(nullptr, 2 * kRegionBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (raw == MAP_FAILED) return nullptr;
  const auto start = reinterpret_cast<std::uintptr_t>(raw);
  const std::uintptr_t aligned = (start + kRegionBytes - 1) & ~static_cast<std::uintptr_t>(kRegionBytes - 1);
  char* region = reinterpret_cast<char*>(aligned);
  if (aligned > start) munmap(raw, aligned - start);
  const std::size_t tail = start + 2 * kRegionBytes - (aligned + kRegionBytes);
  if (tail > 0) munmap(region + kRegionBytes, tail);
  // Advice only: without it, or where it is refused, the buffers still work.
  madvise(region, kRegionBytes, MADV_HUGEPAGE);
  // The first touch decides the page size, so take it now while the advice
  // holds, rather than in the middle of the first transfer.
  region[0] = 0;
  return region;
}

}  // namespace

void* allocateTransferBuffer() {
  const std::lock_guard<std::mutex> guard(regionsLock);
  for (BufferRegion* region = regions; region; region = region->next) {
    for (int half = 0; half < 2; ++half) {
      if (!region->halfInUse[half]) {
        region->halfInUse[half] = true;
        return region->base + half * kTransferBytes;
      }
    }
  }
  auto* region = new (std::nothrow) BufferRegion;
  if (!region) return nullptr;
  region->base = mapAlignedRegion();
  if (!region->base) {
    delete region;
    return nullptr;
  }
  region->halfInUse[0] = true;
  region->next = regions;
  regions = region;
  return region->base;
}

void freeTransferBuffer(void* buffer) {
  if (!buffer) return;
  const std::lock_guard<std::mutex> guard(regionsLock);
  char* bytes = static_cast<char*>(buffer);
  for (BufferRegion** link = &regions; *link; link = &(*link)->next) {
    BufferRegion* region = *link;
    if (bytes != region->base && bytes != region->base + kTransferBytes) continue;
    region->halfInUse[bytes == region->base ? 0 : 1] = false;
    if (!region->halfInUse[0] && !region->halfInUse[1]) {
      munmap(region->base, kRegionBytes);
      *link = region->next;
      delete region;
    }
    return;
  }
}

}  // namespace platform
