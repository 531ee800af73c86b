// Whether a drive is on the file system the running system lives on.
#include "platform/linux/drive_table.h"
#include "platform/linux/file_system_key.h"
#include "platform/platform.h"

namespace platform {

bool isSystemVolume(const char* driveRoot) {
  if (!driveRoot) return false;
  const auto directory = linux_layer::liveDriveDirectory(driveRoot);
  if (!directory) return false;
  const auto drive = linux_layer::fileSystemOf(*directory);
  const auto system = linux_layer::fileSystemOf("/");
  return drive && system && drive->major == system->major && drive->minor == system->minor;
}

}  // namespace platform
