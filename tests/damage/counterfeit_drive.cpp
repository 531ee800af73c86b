// A drive that claims more than it keeps, for the tests: a FUSE file
// system with one file, "drive", of the claimed size, whose data lives in
// an image file of the real size. A loop device on that file makes a block
// device that behaves like a counterfeit stick:
//
//   drop            writes beyond the real size are accepted and lost;
//                   reading there gives zeros;
//   wrap-keep-head  addresses wrap around modulo the real size, so a write
//                   beyond it lands on top of earlier data. The first
//                   HEAD_BYTES stay the drive's own (as on some such drives,
//                   which keep the file system's tables intact): writes that
//                   would wrap onto them are lost. "wrap" is the same mode;
//   wrap-realistic  addresses wrap around modulo the real size everywhere:
//                   the first write beyond it overwrites the device's head,
//                   where the file system keeps its own tables, as most
//                   such drives do. HEAD_BYTES, when given, must be 0.
//
//   counterfeit_drive MOUNTDIR IMAGE CLAIMED_BYTES REAL_BYTES MODE [HEAD_BYTES]
//
// Runs in the foreground until unmounted (fusermount3 -u MOUNTDIR).
#define FUSE_USE_VERSION 35
#include <fuse3/fuse.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

struct Drive {
  int image = -1;
  std::uint64_t claimed = 0, real = 0, head = 0;
  bool wrap = false;
};
Drive drive;

const char* kFileName = "/drive";

int getattr(const char* path, struct stat* info, struct fuse_file_info*) {
  std::memset(info, 0, sizeof *info);
  if (std::strcmp(path, "/") == 0) {
    info->st_mode = S_IFDIR | 0755;
    info->st_nlink = 2;
    return 0;
  }
  if (std::strcmp(path, kFileName) != 0) return -ENOENT;
  info->st_mode = S_IFREG | 0600;
  info->st_nlink = 1;
  info->st_size = static_cast<off_t>(drive.claimed);
  return 0;
}

int readdir(const char* path, void* buffer, fuse_fill_dir_t fill, off_t, struct fuse_file_info*,
            enum fuse_readdir_flags) {
  if (std::strcmp(path, "/") != 0) return -ENOENT;
  fill(buffer, ".", nullptr, 0, static_cast<fuse_fill_dir_flags>(0));
  fill(buffer, "..", nullptr, 0, static_cast<fuse_fill_dir_flags>(0));
  fill(buffer, kFileName + 1, nullptr, 0, static_cast<fuse_fill_dir_flags>(0));
  return 0;
}

int open(const char* path, struct fuse_file_info* file) {
  if (std::strcmp(path, kFileName) != 0) return -ENOENT;
  // No page cache for the file: every read and write of the loop device
  // must reach the mapping below.
  file->direct_io = 1;
  return 0;
}

// The piece of [address, address + size) that maps to one run of the image:
// its image offset and length, or length with kept false when it is lost.
struct Piece {
  bool kept = false;
  std::uint64_t imageOffset = 0;
  std::uint64_t length = 0;
};

Piece pieceAt(std::uint64_t address, std::uint64_t size, bool forWrite) {
  Piece piece;
  if (address < drive.real) {
    piece.kept = true;
    piece.imageOffset = address;
    piece.length = std::min(size, drive.real - address);
    return piece;
  }
  if (!drive.wrap) {
    piece.length = size;  // beyond the cells: lost, reads as zeros
    return piece;
  }
  const std::uint64_t cell = address % drive.real;
  piece.length = std::min(size, drive.real - cell);
  if (forWrite && cell < drive.head) {
    piece.length = std::min(piece.length, drive.head - cell);
    return piece;  // the kept head is not overwritten
  }
  piece.kept = true;
  piece.imageOffset = cell;
  return piece;
}

int read(const char*, char* buffer, std::size_t size, off_t offset, struct fuse_file_info*) {
  const auto start = static_cast<std::uint64_t>(offset);
  if (start >= drive.claimed) return 0;
  size = static_cast<std::size_t>(std::min<std::uint64_t>(size, drive.claimed - start));
  std::size_t done = 0;
  while (done < size) {
    const Piece piece = pieceAt(start + done, size - done, false);
    if (!piece.kept) {
      std::memset(buffer + done, 0, piece.length);
    } else if (pread(drive.image, buffer + done, piece.length, static_cast<off_t>(piece.imageOffset)) !=
               static_cast<ssize_t>(piece.length)) {
      return -EIO;
    }
    done += piece.length;
  }
  return static_cast<int>(size);
}

int write(const char*, const char* buffer, std::size_t size, off_t offset, struct fuse_file_info*) {
  const auto start = static_cast<std::uint64_t>(offset);
  if (start >= drive.claimed) return -ENOSPC;
  size = static_cast<std::size_t>(std::min<std::uint64_t>(size, drive.claimed - start));
  std::size_t done = 0;
  while (done < size) {
    const Piece piece = pieceAt(start + done, size - done, true);
    if (piece.kept && pwrite(drive.image, buffer + done, piece.length, static_cast<off_t>(piece.imageOffset)) !=
                          static_cast<ssize_t>(piece.length)) {
      return -EIO;
    }
    done += piece.length;
  }
  return static_cast<int>(size);
}

int flush(const char*, struct fuse_file_info*) { return 0; }
int fsync(const char*, int, struct fuse_file_info*) { return fdatasync(drive.image) == 0 ? 0 : -EIO; }

std::uint64_t number(const char* text) { return std::strtoull(text, nullptr, 10); }

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc >= 6 ? argv[5] : "";
  const bool keepHead = mode == "wrap" || mode == "wrap-keep-head";
  const bool realistic = mode == "wrap-realistic";
  if ((argc != 6 && argc != 7) || (mode != "drop" && !keepHead && !realistic)) {
    std::fprintf(stderr,
                 "usage: %s MOUNTDIR IMAGE CLAIMED_BYTES REAL_BYTES drop|wrap-keep-head|wrap-realistic [HEAD_BYTES]\n",
                 argv[0]);
    return 2;
  }
  drive.claimed = number(argv[3]);
  drive.real = number(argv[4]);
  drive.wrap = keepHead || realistic;
  drive.head = argc == 7 ? number(argv[6]) : 0;
  drive.image = ::open(argv[2], O_RDWR | O_CLOEXEC);
  if (drive.image < 0 || drive.real == 0 || drive.claimed < drive.real || drive.head > drive.real ||
      (realistic && drive.head != 0)) {
    std::fprintf(stderr, "counterfeit_drive: bad image or sizes\n");
    return 2;
  }

  struct fuse_operations operations = {};
  operations.getattr = getattr;
  operations.readdir = readdir;
  operations.open = open;
  operations.read = read;
  operations.write = write;
  operations.flush = flush;
  operations.fsync = fsync;
  // In the foreground, until unmounted.
  std::string mountDir = argv[1];
  char* fuseArgs[] = {argv[0], const_cast<char*>("-f"), mountDir.data(), nullptr};
  return fuse_main(3, fuseArgs, &operations, nullptr);
}
