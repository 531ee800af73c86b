// Which volume a path is on, as a text that names it alone.
#pragma once

#include <string>

namespace platform::windows_layer {

// The volume that holds the path (a drive root "E:\" or any folder): its
// GUID, "{...}", which every letter, mount folder and subst of the volume
// shares; where the system keeps no GUID for the volume (network shares,
// some emulated drives), "serial-XXXXXXXX" from its serial number. Empty
// when neither can be found.
std::string volumeKey(const std::string& path);

}  // namespace platform::windows_layer
