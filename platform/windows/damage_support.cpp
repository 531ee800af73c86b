// Services of the damage reports: reads at a position and the volume's place.
#include <windows.h>

#include <string>
#include <vector>

#include "platform/platform.h"

namespace platform {

TransferOutcome readPieceAt(FileHandle file, std::uint64_t offset, void* buffer, std::uint32_t bytes) {
  TransferOutcome outcome;
  if (file == kNoFile || buffer == nullptr || bytes > kTransferBytes) return outcome;
  HANDLE handle = reinterpret_cast<HANDLE>(file);
  // A positioned read on a synchronous handle still moves the file
  // position; the pass that owns the file expects it where it was.
  LARGE_INTEGER zero{};
  LARGE_INTEGER saved{};
  if (!SetFilePointerEx(handle, zero, &saved, FILE_CURRENT)) return outcome;
  OVERLAPPED at{};
  at.Offset = static_cast<DWORD>(offset);
  at.OffsetHigh = static_cast<DWORD>(offset >> 32);
  DWORD moved = 0;
  outcome.ok = ReadFile(handle, buffer, static_cast<DWORD>(bytes), &moved, &at) != 0;
  // At the end of the file a positioned read fails with ERROR_HANDLE_EOF
  // where a plain one succeeds with nothing; both mean no more bytes.
  if (!outcome.ok && GetLastError() == ERROR_HANDLE_EOF) outcome.ok = true;
  outcome.bytes = moved;
  SetFilePointerEx(handle, saved, nullptr, FILE_BEGIN);
  return outcome;
}

bool dataFileExtents(const char*, std::vector<FileExtent>*) {
  // The file's clusters are known relative to the volume only; the volume's
  // own place on its disk would need rights the program does not ask for.
  return false;
}

VolumePlace describeVolume(const char* driveRoot) {
  VolumePlace place;
  if (driveRoot == nullptr || driveRoot[0] == '\0') return place;
  const std::string root = std::string(driveRoot) + "\\";
  place.mountPoint = root;
  place.device = std::string("\\\\.\\") + driveRoot;
  char fileSystem[MAX_PATH + 1] = {};
  if (GetVolumeInformationA(root.c_str(), nullptr, 0, nullptr, nullptr, nullptr, fileSystem,
                            sizeof fileSystem)) {
    place.fileSystem = fileSystem;
  }
  return place;
}

}  // namespace platform
