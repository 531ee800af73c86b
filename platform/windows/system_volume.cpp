// Whether a drive is on the volume Windows itself lives on.
#include <windows.h>

#include <string>

#include "platform/platform.h"
#include "platform/windows/volume_key.h"

namespace platform {

bool isSystemVolume(const char* driveRoot) {
  if (driveRoot == nullptr || driveRoot[0] == '\0') return false;
  char windowsDirectory[MAX_PATH + 1];
  const UINT length = GetSystemWindowsDirectoryA(windowsDirectory, sizeof windowsDirectory);
  if (length == 0 || length >= sizeof windowsDirectory) return false;
  const std::string root = std::string(1, driveRoot[0]) + ":\\";
  const std::string drive = windows_layer::volumeKey(root);
  if (!drive.empty()) return drive == windows_layer::volumeKey(windowsDirectory);
  // Nothing known of the drive's volume: the same letter at least.
  return (windowsDirectory[0] & ~0x20) == (driveRoot[0] & ~0x20);
}

}  // namespace platform
