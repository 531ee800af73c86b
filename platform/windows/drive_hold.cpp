// One run per drive: a named mutex per drive letter, held until the
// process ends. Nothing is written to the drive for it.
#include <windows.h>

#include <cstdio>

#include "platform/platform.h"

namespace platform {

DriveHold holdDrive(const char* driveRoot) {
  if (driveRoot == nullptr || driveRoot[0] == '\0') return DriveHold::Unavailable;
  char name[64];
  std::snprintf(name, sizeof name, "Local\\korvel-drive-%c", driveRoot[0] & ~0x20);
  // The handle is never closed: the system releases it when the process
  // ends, however it ends.
  HANDLE mutex = CreateMutexA(nullptr, TRUE, name);
  if (mutex == nullptr) return DriveHold::Unavailable;
  if (GetLastError() == ERROR_ALREADY_EXISTS) {
    CloseHandle(mutex);
    return DriveHold::InUse;
  }
  return DriveHold::Held;
}

}  // namespace platform
