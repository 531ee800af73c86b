// Standard input, output and error kept open for the whole run.
//
// A process started with one of descriptors 0, 1 and 2 closed hands that
// number to the next file it opens. Were that a data file, the progress
// lines would be written into the test data (and, with output closed, a
// verify would overwrite the very data it checks). Every closed one is
// therefore filled before anything else is opened.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

#include "platform/platform.h"

namespace platform {
namespace {

bool isOpen(int fd) { return fcntl(fd, F_GETFD) != -1 || errno != EBADF; }

// Opens something harmless that lands on the lowest free descriptor: the
// null device, or where there is none, the root directory, which refuses
// every read and write.
int openPlaceholder() {
  int fd = open("/dev/null", O_RDWR);
  if (fd < 0) fd = open("/", O_RDONLY | O_DIRECTORY);
  return fd;
}

}  // namespace

bool guardStandardStreams() {
  // A closed pipe would otherwise end the process in the middle of a fill,
  // with its data file half written and nothing said.
  signal(SIGPIPE, SIG_IGN);
  for (int fd = 0; fd <= 2; ++fd) {
    if (isOpen(fd)) continue;
    // The lowest free number is taken first; lower ones are open already,
    // so the placeholder lands exactly on fd.
    const int placed = openPlaceholder();
    if (placed != fd) {
      if (placed >= 0) close(placed);
      return false;
    }
  }
  return true;
}

}  // namespace platform
