// For reports: a drive letter is its own mount point; its device is the
// volume device path, its file system the name the volume reports.
#include <windows.h>

#include "platform/platform.h"

namespace platform {

VolumePlace describeVolume(const char* driveRoot) {
  VolumePlace place;
  if (driveRoot == nullptr || driveRoot[0] == 0) return place;
  const char root[4] = {driveRoot[0], ':', '\\', 0};
  place.mountPoint = root;
  place.device = std::string("\\\\.\\") + driveRoot[0] + ":";
  char fileSystem[MAX_PATH + 1] = {};
  if (GetVolumeInformationA(root, nullptr, 0, nullptr, nullptr, nullptr, fileSystem, sizeof fileSystem)) {
    place.fileSystem = fileSystem;
  }
  return place;
}

}  // namespace platform
