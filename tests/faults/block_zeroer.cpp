// Keeps one stretch of a block device zeroed, over and over, until it is
// killed: a bad spot of a medium, where what is written vanishes and reads
// give zeros. Written for the soak test, since device-mapper's zero target
// is not available on every test machine.
//
//   korvel_block_zeroer DEVICE OFFSET BYTES [PERIOD_US]
//
// OFFSET and BYTES must be multiples of 4096: the writes bypass the page
// cache, so whatever the file system wrote there a moment ago is gone on
// the medium itself. Prints "zeroing" once the first write is through, then
// repeats the write every PERIOD_US microseconds (500 unless given). Exits
// 2 on bad arguments or a failed write.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace {

constexpr unsigned long long kAlignment = 4096;

bool parseCount(const char* text, unsigned long long* value) {
  char* end = nullptr;
  errno = 0;
  *value = std::strtoull(text, &end, 10);
  return end != text && *end == '\0' && errno == 0;
}

bool writeZeros(int fd, const void* zeros, unsigned long long bytes, unsigned long long offset) {
  ssize_t written;
  do written = pwrite(fd, zeros, bytes, static_cast<off_t>(offset));
  while (written < 0 && errno == EINTR);
  return written == static_cast<ssize_t>(bytes);
}

}  // namespace

int main(int argc, char** argv) {
  unsigned long long offset = 0, bytes = 0, periodMicros = 500;
  if (argc < 4 || argc > 5 || !parseCount(argv[2], &offset) || !parseCount(argv[3], &bytes) ||
      (argc == 5 && !parseCount(argv[4], &periodMicros)) || bytes == 0 || offset % kAlignment != 0 ||
      bytes % kAlignment != 0) {
    std::fprintf(stderr, "usage: %s DEVICE OFFSET BYTES [PERIOD_US] (OFFSET, BYTES: multiples of 4096)\n",
                 argv[0]);
    return 2;
  }
  const int fd = open(argv[1], O_WRONLY | O_DIRECT | O_CLOEXEC);
  if (fd < 0) {
    std::fprintf(stderr, "%s: %s\n", argv[1], std::strerror(errno));
    return 2;
  }
  void* zeros = nullptr;
  if (posix_memalign(&zeros, kAlignment, bytes) != 0) return 2;
  std::memset(zeros, 0, bytes);

  if (!writeZeros(fd, zeros, bytes, offset)) {
    std::fprintf(stderr, "cannot write to %s at %llu: %s\n", argv[1], offset, std::strerror(errno));
    return 2;
  }
  std::printf("zeroing\n");
  std::fflush(stdout);

  const timespec period{static_cast<time_t>(periodMicros / 1000000),
                        static_cast<long>(periodMicros % 1000000 * 1000)};
  for (;;) {
    nanosleep(&period, nullptr);
    if (!writeZeros(fd, zeros, bytes, offset)) {
      std::fprintf(stderr, "cannot write to %s at %llu: %s\n", argv[1], offset, std::strerror(errno));
      return 2;
    }
  }
}
