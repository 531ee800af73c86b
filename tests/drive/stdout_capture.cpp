#include "stdout_capture.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

StdoutCapture startStdoutCapture() {
  StdoutCapture capture;
  std::fflush(stdout);
  char name[] = "/tmp/korvel-drive-stdout-XXXXXX";
  capture.fileFd = mkstemp(name);
  if (capture.fileFd < 0) {
    return capture;
  }
  unlink(name);
  capture.savedFd = dup(STDOUT_FILENO);
  dup2(capture.fileFd, STDOUT_FILENO);
  return capture;
}

std::string finishStdoutCapture(StdoutCapture& capture) {
  std::fflush(stdout);
  std::string bytes;
  if (capture.fileFd < 0) {
    return bytes;
  }
  dup2(capture.savedFd, STDOUT_FILENO);
  close(capture.savedFd);
  char chunk[4096];
  off_t offset = 0;
  for (;;) {
    const ssize_t got = pread(capture.fileFd, chunk, sizeof chunk, offset);
    if (got <= 0) {
      break;
    }
    bytes.append(chunk, static_cast<std::size_t>(got));
    offset += got;
  }
  close(capture.fileFd);
  capture = {};
  return bytes;
}
