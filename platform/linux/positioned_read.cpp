// A read at a chosen offset of a data file, for spot checks of what was
// written while the fill goes on; the file's own position is left alone.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/platform.h"

namespace platform {

TransferOutcome readPieceAt(FileHandle file, std::uint64_t offset, void* buffer, std::uint32_t bytes) {
  TransferOutcome outcome;
  if (file < 0 || !buffer || bytes > kTransferBytes) return outcome;
  const int flags = fcntl(file, F_GETFL);
  // Without direct transfers a cached copy would answer: drop it first.
  if (flags >= 0 && (flags & O_DIRECT) == 0) {
    posix_fadvise(file, static_cast<off_t>(offset), static_cast<off_t>(bytes), POSIX_FADV_DONTNEED);
  }
  char* into = static_cast<char*>(buffer);
  std::size_t moved = 0;
  while (moved < bytes) {
    const ssize_t count = pread(file, into + moved, bytes - moved, static_cast<off_t>(offset + moved));
    if (count > 0) {
      moved += static_cast<std::size_t>(count);
      continue;
    }
    if (count == 0) break;
    if (errno == EINTR) continue;
    outcome.bytes = static_cast<std::uint32_t>(moved);
    return outcome;
  }
  outcome.ok = true;
  outcome.bytes = static_cast<std::uint32_t>(moved);
  return outcome;
}

}  // namespace platform
