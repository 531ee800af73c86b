// The process-wide drive table and the mapping of drive names to paths.
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/linux/drive_table.h"

namespace platform::linux_layer {
namespace {

// Bind mounts of single files (container runtimes mount /etc/hosts this
// way) share their device with real mounts but cannot hold test files.
bool isDirectory(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

DriveTable loadDriveTable() {
  const char* override = std::getenv("KORVEL_DRIVES");
  std::vector<std::string> errors;
  DriveTable table = chooseDriveTable(override, override && *override ? std::string() : readMountInfo(),
                                      &errors, isDirectory);
  // fputs, not printf: the lines carry bytes the user typed.
  for (const std::string& line : errors) std::fputs(line.c_str(), stderr);
  return table;
}

// Per letter A-Z: the file system its directory was on when it was opened.
struct VolumePin {
  bool pinned = false;
  dev_t device = 0;
};
VolumePin volumePins[26];

bool directoryDevice(const std::string& directory, dev_t* device) {
  struct stat info;
  if (stat(directory.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return false;
  *device = info.st_dev;
  return true;
}

// True unless the drive was held on a file system that is no longer the
// one at its directory.
bool pinnedVolumeStillThere(const DriveEntry& entry) {
  const VolumePin& pin = volumePins[entry.letter - 'A'];
  if (!pin.pinned) return true;
  dev_t device;
  return directoryDevice(entry.directory, &device) && device == pin.device;
}

bool volumePinned(const DriveEntry& entry) {
  return entry.letter >= 'A' && entry.letter <= 'Z' && volumePins[entry.letter - 'A'].pinned;
}

}  // namespace

std::string readMountInfo() {
  std::ifstream file("/proc/self/mountinfo");
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

DriveTable chooseDriveTable(const char* overrideText, std::string_view mountInfoText,
                            std::vector<std::string>* errors, bool (*usableMountPoint)(const std::string&)) {
  if (overrideText && *overrideText) {
    OverrideResult result = parseDriveOverride(overrideText);
    if (errors) errors->insert(errors->end(), result.errors.begin(), result.errors.end());
    return std::move(result.table);
  }
  return driveTableFromMounts(parseMountInfo(mountInfoText), usableMountPoint);
}

DriveTable& changeableDriveTable() {
  static DriveTable table = loadDriveTable();
  return table;
}

const DriveTable& driveTable() { return changeableDriveTable(); }

const DriveEntry* findDrive(const DriveTable& table, char letter) {
  if (!isAsciiLetter(letter)) return nullptr;
  const char wanted = upperLetter(letter);
  for (const DriveEntry& entry : table)
    if (entry.letter == wanted) return &entry;
  return nullptr;
}

std::optional<std::string> driveDirectory(const DriveTable& table, std::string_view driveRoot) {
  if (driveRoot.size() < 2 || driveRoot.size() > 3 || driveRoot[1] != ':') return std::nullopt;
  if (driveRoot.size() == 3 && driveRoot[2] != '\\') return std::nullopt;
  const DriveEntry* entry = findDrive(table, driveRoot[0]);
  if (!entry) return std::nullopt;
  return entry->directory;
}

std::optional<std::string> mapDataFileName(const DriveTable& table, std::string_view name) {
  if (name.size() < 4 || name[1] != ':' || name[2] != '\\') return std::nullopt;
  const std::string_view plain = name.substr(3);
  if (plain == "." || plain == ".." || plain.find_first_of("/\\") != std::string_view::npos)
    return std::nullopt;
  const DriveEntry* entry = findDrive(table, name[0]);
  if (!entry) return std::nullopt;
  std::string path = entry->directory;
  if (path.empty() || path.back() != '/') path.push_back('/');
  path.append(plain);
  return path;
}

void pinDriveVolume(const DriveEntry& entry) {
  if (entry.letter < 'A' || entry.letter > 'Z') return;
  VolumePin& pin = volumePins[entry.letter - 'A'];
  pin.pinned = directoryDevice(entry.directory, &pin.device);
}

std::optional<std::string> liveDriveDirectory(std::string_view driveRoot) {
  std::optional<std::string> directory = driveDirectory(driveTable(), driveRoot);
  if (!directory || !pinnedVolumeStillThere(*findDrive(driveTable(), driveRoot[0]))) return std::nullopt;
  return directory;
}

std::optional<std::string> liveDataFilePath(std::string_view name) {
  std::optional<std::string> path = mapDataFileName(driveTable(), name);
  if (!path) return std::nullopt;
  // Data files live only on a drive a run holds: a letter never pinned
  // could lead anywhere by now.
  const DriveEntry& entry = *findDrive(driveTable(), name[0]);
  if (!volumePinned(entry) || !pinnedVolumeStillThere(entry)) return std::nullopt;
  return path;
}

}  // namespace platform::linux_layer
