/*
 * Reads a descriptor to its end into a local string under a byte limit, and hands it to the caller
 * only once the end is reached.
 */
#include "platform/linux/whole_file.h"

#include <unistd.h>

#include <cerrno>

namespace platform::linux_layer {

bool readWholeFile(int fd, std::size_t maxBytes, std::string* content) {
  std::string text;
  char chunk[65536];
  for (;;) {
    const ssize_t got = read(fd, chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) continue;
    // The room left, maxBytes minus text.size(), cannot wrap because text never exceeds maxBytes;
    // with maxBytes 10 and 8 bytes held, a 3-byte read fails.
    if (got < 0 || static_cast<std::size_t>(got) > maxBytes - text.size()) return false;
    if (got == 0) break;
    text.append(chunk, static_cast<std::size_t>(got));
  }
  *content = std::move(text);
  return true;
}

}  // namespace platform::linux_layer
