// A read at a chosen offset of a data file, for spot checks of what was
// written while the fill goes on. The file is unbuffered, so the read
// comes from the medium; the offset is a whole number of blocks.
#include <windows.h>

#include "platform/platform.h"

namespace platform {

TransferOutcome readBlockAt(FileHandle file, std::uint64_t offset, void* buffer) {
  TransferOutcome outcome;
  if (file == kNoFile || buffer == nullptr) return outcome;
  OVERLAPPED place = {};
  place.Offset = static_cast<DWORD>(offset & 0xFFFFFFFFu);
  place.OffsetHigh = static_cast<DWORD>(offset >> 32);
  DWORD moved = 0;
  if (!ReadFile(reinterpret_cast<HANDLE>(file), buffer, static_cast<DWORD>(kTransferBytes), &moved, &place)) {
    // Reading at or beyond the end is a short read, not a failure.
    if (GetLastError() != ERROR_HANDLE_EOF) return outcome;
  }
  outcome.ok = true;
  outcome.bytes = moved;
  return outcome;
}

}  // namespace platform
