// Linux names drives by their mount points and devices, and shows
// arguments and paths in the bytes they came in.
#include "platform/platform.h"

namespace platform {

DriveNaming driveNaming() { return DriveNaming::MountPoints; }

std::string consoleText(std::FILE*, const std::string& systemText) { return systemText; }

}  // namespace platform
