// Where a run of bytes lies in a file:
//
//   korvel_find_bytes HAYSTACK NEEDLE
//
// prints the byte offset in HAYSTACK of every occurrence of NEEDLE's whole
// content, one per line, in increasing order. Exits 0 when there is at least
// one, 1 when there is none, 2 on usage or I/O errors.
//
// The medium tests use it to find a page of a data file inside a volume's
// image when the file system cannot say where its data lies (FUSE files have
// no extent map).
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <vector>

namespace {

constexpr std::size_t kChunkBytes = 8u << 20;

// Appends up to `count` bytes from fd to `buffer`; returns how many, -1 on error.
long readAppend(int fd, std::vector<unsigned char>& buffer, std::size_t count) {
  const std::size_t start = buffer.size();
  buffer.resize(start + count);
  std::size_t done = 0;
  while (done < count) {
    const ssize_t n = ::read(fd, buffer.data() + start + done, count - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -1;
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  buffer.resize(start + done);
  return static_cast<long>(done);
}

bool readWholeFile(const char* path, std::vector<unsigned char>& out) {
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  long n = 0;
  while ((n = readAppend(fd, out, kChunkBytes)) > 0) {
  }
  ::close(fd);
  return n == 0;
}

// Scans the haystack chunk by chunk; each chunk keeps the last needle-1
// bytes of the one before, so a match across a chunk border is still seen.
int findAll(const char* haystackPath, const std::vector<unsigned char>& needle) {
  const int fd = ::open(haystackPath, O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    std::fprintf(stderr, "cannot open %s: %s\n", haystackPath, std::strerror(errno));
    return 2;
  }
  const std::boyer_moore_horspool_searcher searcher(needle.begin(), needle.end());
  std::vector<unsigned char> window;
  std::uint64_t windowStart = 0;  // haystack offset of window[0]
  bool found = false;
  for (;;) {
    const long n = readAppend(fd, window, kChunkBytes);
    if (n < 0) {
      std::fprintf(stderr, "cannot read %s: %s\n", haystackPath, std::strerror(errno));
      ::close(fd);
      return 2;
    }
    for (auto at = window.begin();;) {
      at = std::search(at, window.end(), searcher);
      if (at == window.end()) break;
      std::printf("%" PRIu64 "\n", windowStart + static_cast<std::uint64_t>(at - window.begin()));
      found = true;
      ++at;
    }
    if (n == 0) break;
    const std::size_t keep = std::min(window.size(), needle.size() - 1);
    windowStart += window.size() - keep;
    window.erase(window.begin(), window.end() - static_cast<std::ptrdiff_t>(keep));
  }
  ::close(fd);
  return found ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s HAYSTACK NEEDLE\n", argv[0]);
    return 2;
  }
  std::vector<unsigned char> needle;
  if (!readWholeFile(argv[2], needle)) {
    std::fprintf(stderr, "cannot read %s: %s\n", argv[2], std::strerror(errno));
    return 2;
  }
  if (needle.empty()) {
    std::fprintf(stderr, "the needle %s is empty\n", argv[2]);
    return 2;
  }
  return findAll(argv[1], needle);
}
