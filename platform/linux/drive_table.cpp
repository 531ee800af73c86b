// This process's drives and the mapping of drive names to paths.
#include <sys/stat.h>

#include <algorithm>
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

bool directoryDevice(const std::string& directory, dev_t* device) {
  struct stat info;
  if (stat(directory.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return false;
  *device = info.st_dev;
  return true;
}

// The letter's pin, copied under the guard; nothing when it has none.
std::optional<VolumePin> pinOf(const Drives& drives, char letter) {
  const std::lock_guard<std::mutex> guard(drives.pinsGuard);
  for (const VolumePin& pin : drives.pins)
    if (pin.letter == letter) return pin;
  return std::nullopt;
}

// True unless the drive was held on a file system that is no longer the
// one at its directory.
bool pinnedVolumeStillThere(const Drives& drives, const DriveEntry& entry) {
  const std::optional<VolumePin> pin = pinOf(drives, entry.letter);
  if (!pin) return true;
  dev_t device;
  return directoryDevice(entry.directory, &device) && device == pin->device;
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

Drives& processDrives() {
  static Drives drives{loadDriveTable(), {}, {}};
  return drives;
}

const DriveTable& driveTable() { return processDrives().table; }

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

void pinDriveVolume(Drives* drives, char letter) {
  const DriveEntry* entry = findDrive(drives->table, letter);
  if (!entry) return;
  dev_t device;
  const bool found = directoryDevice(entry->directory, &device);
  const std::lock_guard<std::mutex> guard(drives->pinsGuard);
  drives->pins.erase(std::remove_if(drives->pins.begin(), drives->pins.end(),
                                    [entry](const VolumePin& pin) { return pin.letter == entry->letter; }),
                     drives->pins.end());
  if (found) drives->pins.push_back(VolumePin{entry->letter, device});
}

std::optional<std::string> liveDriveDirectory(const Drives& drives, std::string_view driveRoot) {
  std::optional<std::string> directory = driveDirectory(drives.table, driveRoot);
  if (!directory || !pinnedVolumeStillThere(drives, *findDrive(drives.table, driveRoot[0]))) return std::nullopt;
  return directory;
}

std::optional<std::string> liveDataFilePath(const Drives& drives, std::string_view name) {
  std::optional<std::string> path = mapDataFileName(drives.table, name);
  if (!path) return std::nullopt;
  // Data files live only on a drive a run holds: a letter never pinned
  // could lead anywhere by now.
  const DriveEntry& entry = *findDrive(drives.table, name[0]);
  if (!pinOf(drives, entry.letter) || !pinnedVolumeStillThere(drives, entry)) return std::nullopt;
  return path;
}

}  // namespace platform::linux_layer
