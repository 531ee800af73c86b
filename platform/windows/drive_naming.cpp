// Drive letters are the system's own names here: each letter leads to its
// root folder, and a path given in a letter's place is taken only when it
// is the root of a volume that has a letter.
#include <windows.h>

#include <string>

#include "platform/platform.h"

namespace platform {

namespace {

std::string rootOf(char letter) { return std::string(1, letter) + ":\\"; }

std::string fileSystemOf(const std::string& root) {
  char name[MAX_PATH + 1] = {};
  if (!GetVolumeInformationA(root.c_str(), nullptr, 0, nullptr, nullptr, nullptr, name, sizeof name)) return {};
  return name;
}

DrivePathLookup withStatus(DrivePathStatus status) {
  DrivePathLookup lookup;
  lookup.status = status;
  return lookup;
}

}  // namespace

std::vector<DriveLocation> driveLocations() {
  std::vector<DriveLocation> locations;
  const DWORD present = GetLogicalDrives();
  for (char letter = 'C'; letter <= 'Z'; ++letter) {
    if ((present & (1u << (letter - 'A'))) == 0) continue;
    DriveLocation location;
    location.letter = letter;
    location.directory = rootOf(letter);
    location.isMountPoint = true;
    location.mountPoint = location.directory;
    location.device = std::string("\\\\.\\") + letter + ":";
    location.fileSystem = fileSystemOf(location.directory);
    locations.push_back(std::move(location));
  }
  return locations;
}

DrivePathLookup assignDriveLetter(const char* path) {
  const DWORD attributes = GetFileAttributesA(path);
  if (attributes == INVALID_FILE_ATTRIBUTES) return withStatus(DrivePathStatus::Missing);
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) return withStatus(DrivePathStatus::NotFolder);
  char full[MAX_PATH + 1] = {};
  char volume[MAX_PATH + 1] = {};
  if (GetFullPathNameA(path, sizeof full, full, nullptr) == 0 ||
      !GetVolumePathNameA(full, volume, sizeof volume)) {
    return withStatus(DrivePathStatus::Missing);
  }
  std::string given = full;
  if (given.empty() || given.back() != '\\') given.push_back('\\');
  const std::string root = volume;
  if (given != root) {
    DrivePathLookup lookup = withStatus(DrivePathStatus::InsideFileSystem);
    lookup.mountPoint = root;
    return lookup;
  }
  // A volume mounted in a folder has no letter of its own to run under.
  if (root.size() != 3 || root[1] != ':') return withStatus(DrivePathStatus::NoFreeLetter);
  DrivePathLookup lookup = withStatus(DrivePathStatus::Found);
  lookup.letter = static_cast<char>(root[0] & ~0x20);
  lookup.mountPoint = root;
  return lookup;
}

}  // namespace platform
