// Independent checker for the test data a fill leaves on a volume.
//
//   korvel_stream_check DIR          verify DIR/KRV00001.BIN, KRV00002.BIN, …
//   korvel_stream_check --emit BYTES write the first BYTES of the stream to stdout
//
// The data set is the xorshift128 stream (x=0x159A55E5, y=0x1F123BB5,
// z=0x05491333, w=0xDCA345EA; each step's new w is one little-endian word),
// running on across files in index order. Files are taken from index 1 up to
// the first missing index; every file but the last must hold exactly 2048 MiB.
// On success it prints "files N bytes B" and exits 0; on the first difference
// it names the file and byte offset and exits 1; usage or I/O errors exit 2.
//
// Written apart from the program's own generator on purpose: a fault shared
// by the program and its checker would otherwise go unseen.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr std::size_t kChunkBytes = 1 << 20;
constexpr std::uint64_t kMaxFileBytes = 2048ull << 20;

struct Stream {
  std::uint32_t x = 0x159A55E5, y = 0x1F123BB5, z = 0x05491333, w = 0xDCA345EA;
};

std::uint32_t nextWord(Stream& s) {
  std::uint32_t t = s.x ^ (s.x << 11);
  s.x = s.y;
  s.y = s.z;
  s.z = s.w;
  s.w = s.w ^ (s.w >> 19) ^ t ^ (t >> 8);
  return s.w;
}

// Fills count bytes (a multiple of 4) with the next words, least significant
// byte first whatever the host's byte order.
void generate(Stream& s, std::uint8_t* out, std::size_t count) {
  for (std::size_t i = 0; i < count; i += 4) {
    std::uint32_t word = nextWord(s);
    out[i] = static_cast<std::uint8_t>(word);
    out[i + 1] = static_cast<std::uint8_t>(word >> 8);
    out[i + 2] = static_cast<std::uint8_t>(word >> 16);
    out[i + 3] = static_cast<std::uint8_t>(word >> 24);
  }
}

int emit(const char* countText) {
  char* end = nullptr;
  unsigned long long remaining = std::strtoull(countText, &end, 10);
  if (end == countText || *end != '\0') {
    std::fprintf(stderr, "bad byte count: %s\n", countText);
    return 2;
  }
  Stream s;
  std::vector<std::uint8_t> chunk(kChunkBytes);
  while (remaining > 0) {
    generate(s, chunk.data(), chunk.size());
    std::size_t n = remaining < chunk.size() ? static_cast<std::size_t>(remaining) : chunk.size();
    if (std::fwrite(chunk.data(), 1, n, stdout) != n) return 2;
    remaining -= n;
  }
  return std::fflush(stdout) == 0 ? 0 : 2;
}

std::string dataFileName(const std::string& dir, int index) {
  char name[32];
  std::snprintf(name, sizeof name, "/KRV%05d.BIN", index);
  return dir + name;
}

// Reads until the buffer is full or the file ends; -1 on error.
long readFully(int fd, std::uint8_t* buffer, std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    ssize_t n = ::read(fd, buffer + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -1;
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  return static_cast<long>(done);
}

int verifyDataSet(const std::string& dir) {
  Stream s;
  std::vector<std::uint8_t> expected(kChunkBytes), actual(kChunkBytes);
  std::size_t expectedValid = 0;  // bytes of `expected` not yet compared
  std::size_t expectedUsed = 0;
  std::uint64_t total = 0;
  int files = 0;
  std::uint64_t previousSize = 0;

  for (int index = 1;; ++index) {
    std::string name = dataFileName(dir, index);
    int fd = ::open(name.c_str(), O_RDONLY | O_NOFOLLOW);
    if (fd < 0 && errno == ENOENT) break;
    if (fd < 0) {
      std::fprintf(stderr, "cannot open %s: %s\n", name.c_str(), std::strerror(errno));
      return 2;
    }
    if (files > 0 && previousSize != kMaxFileBytes) {
      std::printf("%s follows a file of %" PRIu64 " bytes; only the last may be short\n",
                  name.c_str(), previousSize);
      ::close(fd);
      return 1;
    }
    ++files;
    std::uint64_t offset = 0;
    for (;;) {
      long n = readFully(fd, actual.data(), actual.size());
      if (n < 0) {
        std::fprintf(stderr, "cannot read %s: %s\n", name.c_str(), std::strerror(errno));
        ::close(fd);
        return 2;
      }
      if (n == 0) break;
      // Compare against the stream; a file boundary may fall anywhere in a
      // generated chunk when a file is not a whole number of MiB.
      std::size_t pos = 0;
      while (pos < static_cast<std::size_t>(n)) {
        if (expectedUsed == expectedValid) {
          generate(s, expected.data(), expected.size());
          expectedValid = expected.size();
          expectedUsed = 0;
        }
        std::size_t take = std::min(expectedValid - expectedUsed, static_cast<std::size_t>(n) - pos);
        if (std::memcmp(expected.data() + expectedUsed, actual.data() + pos, take) != 0) {
          std::size_t at = 0;
          while (expected[expectedUsed + at] == actual[pos + at]) ++at;
          std::printf("%s differs at byte %" PRIu64 " (MiB %" PRIu64 " of the data set)\n",
                      name.c_str(), offset + pos + at, (total + pos + at) >> 20);
          ::close(fd);
          return 1;
        }
        expectedUsed += take;
        pos += take;
      }
      offset += static_cast<std::uint64_t>(n);
      total += static_cast<std::uint64_t>(n);
    }
    ::close(fd);
    if (offset > kMaxFileBytes) {
      std::printf("%s holds %" PRIu64 " bytes, more than 2048 MiB\n", name.c_str(), offset);
      return 1;
    }
    previousSize = offset;
  }
  std::printf("files %d bytes %" PRIu64 "\n", files, total);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--emit") == 0) return emit(argv[2]);
  if (argc == 2 && argv[1][0] != '-') return verifyDataSet(argv[1]);
  std::fprintf(stderr, "usage: %s DIR | --emit BYTES\n", argv[0]);
  return 2;
}
