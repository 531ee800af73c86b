#include "platform/windows/volume_key.h"

#include <windows.h>

#include <cstdio>
#include <cstring>

namespace platform::windows_layer {
namespace {

// "{...}" out of a GUID path "\\?\Volume{...}\..."; empty when it has none.
std::string guidOf(const char* path) {
  const char* open = std::strchr(path, '{');
  const char* close = open ? std::strchr(open, '}') : nullptr;
  return close ? std::string(open, close + 1) : std::string();
}

// The GUID of the volume that holds the path, through the path itself:
// a handle on it knows its volume whatever letter, subst or mount folder
// led there.
std::string guidThroughHandle(HANDLE handle) {
  char path[MAX_PATH + 64];
  const DWORD length = GetFinalPathNameByHandleA(handle, path, sizeof path, VOLUME_NAME_GUID);
  if (length == 0 || length >= sizeof path) return {};
  return guidOf(path);
}

// The GUID through the volume's mount point above the path.
std::string guidThroughMountPoint(const std::string& path) {
  char mountPoint[MAX_PATH + 1];
  char volumeName[MAX_PATH + 1];
  if (!GetVolumePathNameA(path.c_str(), mountPoint, sizeof mountPoint)) return {};
  if (!GetVolumeNameForVolumeMountPointA(mountPoint, volumeName, sizeof volumeName)) return {};
  return guidOf(volumeName);
}

}  // namespace

std::string volumeKey(const std::string& path) {
  // FILE_FLAG_BACKUP_SEMANTICS opens a folder; no access is asked for.
  HANDLE handle = CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  std::string key;
  BY_HANDLE_FILE_INFORMATION information;
  bool haveSerial = false;
  if (handle != INVALID_HANDLE_VALUE) {
    key = guidThroughHandle(handle);
    haveSerial = GetFileInformationByHandle(handle, &information) != 0;
    CloseHandle(handle);
  }
  if (key.empty()) key = guidThroughMountPoint(path);
  if (key.empty() && haveSerial) {
    char serial[32];
    std::snprintf(serial, sizeof serial, "serial-%08lX", static_cast<unsigned long>(information.dwVolumeSerialNumber));
    key = serial;
  }
  return key;
}

}  // namespace platform::windows_layer
