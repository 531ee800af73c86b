// One run per volume: a named mutex per volume, held until the process
// ends. Every letter, subst and mount folder of one volume leads to the
// same name. Nothing is written to the drive for it.
#include <windows.h>

#include <string>

#include "platform/platform.h"
#include "platform/windows/volume_key.h"

namespace platform {

DriveHold holdDrive(const char* driveRoot) {
  if (driveRoot == nullptr || driveRoot[0] == '\0') return DriveHold::Unavailable;
  const std::string root = std::string(1, driveRoot[0]) + ":\\";
  std::string key = windows_layer::volumeKey(root);
  // A volume that tells nothing about itself is held by its letter.
  if (key.empty()) key = std::string("letter-") + static_cast<char>(driveRoot[0] & ~0x20);
  const std::string name = "Local\\korvel-volume-" + key;
  // The handle is never closed: the system releases it when the process
  // ends, however it ends.
  HANDLE mutex = CreateMutexA(nullptr, TRUE, name.c_str());
  if (mutex == nullptr) return DriveHold::Unavailable;
  if (GetLastError() == ERROR_ALREADY_EXISTS) {
    CloseHandle(mutex);
    return DriveHold::InUse;
  }
  return DriveHold::Held;
}

}  // namespace platform
