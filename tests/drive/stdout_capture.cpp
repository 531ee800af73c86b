#include "stdout_capture.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#else
#include <unistd.h>
#endif

#include <cstdio>
#include <cstdlib>

namespace {

constexpr int kStandardOutput = 1;

// The bytes as written: no line-end translation where the C library has a
// text mode.
void binaryMode([[maybe_unused]] int fd) {
#ifdef _WIN32
  _setmode(fd, _O_BINARY);
#endif
}

}  // namespace

StdoutCapture startStdoutCapture() {
  StdoutCapture capture;
  std::fflush(stdout);
  // An anonymous file, removed once the last descriptor on it is closed.
  std::FILE* file = std::tmpfile();
  if (file == nullptr) return capture;
  capture.fileFd = dup(fileno(file));
  std::fclose(file);
  if (capture.fileFd < 0) return capture;
  binaryMode(capture.fileFd);
  capture.savedFd = dup(kStandardOutput);
  dup2(capture.fileFd, kStandardOutput);
  binaryMode(kStandardOutput);
  return capture;
}

std::string finishStdoutCapture(StdoutCapture& capture) {
  std::fflush(stdout);
  std::string bytes;
  if (capture.fileFd < 0) {
    return bytes;
  }
  dup2(capture.savedFd, kStandardOutput);
  close(capture.savedFd);
  lseek(capture.fileFd, 0, SEEK_SET);
  char chunk[4096];
  for (;;) {
    const auto got = read(capture.fileFd, chunk, sizeof chunk);
    if (got <= 0) {
      break;
    }
    bytes.append(chunk, static_cast<std::size_t>(got));
  }
  close(capture.fileFd);
  capture = {};
  return bytes;
}
