// Naming a drive by its mount point or its block device instead of a
// letter, and showing where each letter leads.
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstdlib>

#include "platform/linux/drive_table.h"
#include "platform/platform.h"

namespace platform::linux_layer {
namespace {

// A prefix match must end at a path separator: "/mnt/a" is under "/mnt", but "/mntx" is not. The
// mount point "/" holds every path.
bool pathIsUnder(const std::string& path, const std::string& mountPoint) {
  if (mountPoint == "/") return true;
  if (path.compare(0, mountPoint.size(), mountPoint) != 0) return false;
  return path.size() == mountPoint.size() || path[mountPoint.size()] == '/';
}

// stat follows links. st_rdev is the device the node itself names, not the file system the node
// lies on.
bool isBlockNode(const std::string& path, dev_t* number) {
  struct stat info;
  if (stat(path.c_str(), &info) != 0 || !S_ISBLK(info.st_mode)) return false;
  *number = info.st_rdev;
  return true;
}

// Mounted from this block device: the file system names it in its device
// number, or (FUSE, btrfs) in the mount's source.
bool mountedFrom(const MountRecord& mount, dev_t device) {
  // The mount's own device number is tried first. Where it differs from the block device, the
  // source path is stat'ed instead.
  if (mount.devMajor == major(device) && mount.devMinor == minor(device)) return true;
  dev_t sourceNumber;
  return mount.source.rfind("/dev/", 0) == 0 && isBlockNode(mount.source, &sourceNumber) &&
         sourceNumber == device;
}

// A lookup with only its status set, and every other field left at its default.
DrivePathLookup withStatus(DrivePathStatus status) {
  DrivePathLookup lookup;
  lookup.status = status;
  return lookup;
}

// The one place a block device is mounted at, or why there is none.
DrivePathLookup deviceMount(const std::vector<MountRecord>& mounts, dev_t device, MountRecord* found) {
  // Several records of one device (bind mounts) at the same point count as one place. Distinct
  // points give MountedAtSeveral, with all of them listed.
  std::vector<const MountRecord*> ofDevice;
  for (const MountRecord& mount : mounts)
    if (mountedFrom(mount, device)) ofDevice.push_back(&mount);
  DrivePathLookup lookup;
  for (const MountRecord* mount : ofDevice)
    if (std::find(lookup.places.begin(), lookup.places.end(), mount->mountPoint) == lookup.places.end())
      lookup.places.push_back(mount->mountPoint);
  if (lookup.places.empty()) return withStatus(DrivePathStatus::NotMounted);
  if (lookup.places.size() > 1) {
    lookup.status = DrivePathStatus::MountedAtSeveral;
    return lookup;
  }
  // Another file system mounted over the same point hides this one: its
  // mount point leads somewhere else now.
  const std::optional<MountRecord> visible = mountHoldingPath(mounts, lookup.places.front());
  // If the latest mount at that point is of another device, this device cannot be reached there.
  if (!visible || !mountedFrom(*visible, device)) return withStatus(DrivePathStatus::NotMounted);
  *found = *visible;
  lookup.status = DrivePathStatus::Found;
  return lookup;
}

}  // namespace

// The realpath result goes into a PATH_MAX buffer. On failure the text comes back unchanged, so it
// is compared as written.
std::string canonicalPath(const std::string& path) {
  char resolved[PATH_MAX];
  if (!realpath(path.c_str(), resolved)) return path;
  return resolved;
}

std::optional<MountRecord> mountHoldingPath(const std::vector<MountRecord>& mounts,
                                            const std::string& canonicalPath) {
  std::optional<MountRecord> best;
  for (const MountRecord& mount : mounts) {
    if (!pathIsUnder(canonicalPath, mount.mountPoint)) continue;
    // The >= lets a later record at the same point replace an earlier one. With "/mnt" mounted
    // twice, the second record wins, and "/mnt/a" still beats both by length.
    if (!best || mount.mountPoint.size() >= best->mountPoint.size()) best = mount;
  }
  return best;
}


char letterForMount(DriveTable* table, const MountRecord& mount,
                    std::string (*canonical)(const std::string&)) {
  // Comparing the canonical form also matches an entry whose directory reaches the mount point
  // through a link.
  for (const DriveEntry& entry : *table)
    if (entry.directory == mount.mountPoint || canonical(entry.directory) == mount.mountPoint)
      return entry.letter;
  // C is never handed out here. Sorting after the push keeps the table in letter order for later
  // scans.
  for (char letter = 'D'; letter <= 'Z'; ++letter) {
    if (findDrive(*table, letter)) continue;
    table->push_back(
        DriveEntry{letter, mount.mountPoint, mount.source, mount.fsType, mount.devMajor, mount.devMinor});
    std::sort(table->begin(), table->end(),
              [](const DriveEntry& a, const DriveEntry& b) { return a.letter < b.letter; });
    return letter;
  }
  // Every letter from D to Z is already in the table.
  return 0;
}

}  // namespace platform::linux_layer

namespace platform {

std::vector<DriveLocation> driveLocations() {
  using namespace linux_layer;
  // The mount table is read afresh on each call, so it shows where letters lead now, not when the
  // table was built.
  const std::vector<MountRecord> mounts = parseMountInfo(readMountInfo());
  std::vector<DriveLocation> locations;
  for (const DriveEntry& entry : driveTable()) {
    DriveLocation location;
    location.letter = entry.letter;
    location.directory = entry.directory;
    char resolved[PATH_MAX];
    // When the directory cannot be resolved (for example, it was removed), the mount fields stay
    // empty.
    if (realpath(entry.directory.c_str(), resolved)) {
      if (const std::optional<MountRecord> holder = mountHoldingPath(mounts, resolved)) {
        // True only when the directory is the mount point itself, not a folder inside it.
        location.isMountPoint = holder->mountPoint == resolved;
        location.mountPoint = holder->mountPoint;
        location.device = holder->source;
        location.fileSystem = holder->fsType;
      }
    }
    locations.push_back(std::move(location));
  }
  // Override entries stay in the order the user wrote them, so the list is sorted here.
  std::sort(locations.begin(), locations.end(),
            [](const DriveLocation& a, const DriveLocation& b) { return a.letter < b.letter; });
  return locations;
}

DrivePathLookup assignDriveLetter(const char* path) {
  using namespace linux_layer;
  struct stat info;
  // stat follows links, so a link to a device node or a folder is taken as its target.
  if (stat(path, &info) != 0) return withStatus(DrivePathStatus::Missing);
  const std::vector<MountRecord> mounts = parseMountInfo(readMountInfo());

  MountRecord mount;
  if (S_ISBLK(info.st_mode)) {
    // Only a device with exactly one visible mount point goes on.
    DrivePathLookup lookup = deviceMount(mounts, info.st_rdev, &mount);
    if (lookup.status != DrivePathStatus::Found) return lookup;
  } else if (S_ISDIR(info.st_mode)) {
    const std::string canonical = canonicalPath(path);
    const std::optional<MountRecord> holder = mountHoldingPath(mounts, canonical);
    if (!holder) return withStatus(DrivePathStatus::Missing);
    // A folder inside a file system is refused, and the mount point to name instead is returned.
    if (holder->mountPoint != canonical) {
      DrivePathLookup lookup = withStatus(DrivePathStatus::InsideFileSystem);
      lookup.mountPoint = holder->mountPoint;
      return lookup;
    }
    mount = *holder;
  } else {
    return withStatus(DrivePathStatus::NotFolder);
  }

  // Mounts such as proc or sysfs get no letter, whichever way they were named.
  if (isKernelStateFileSystem(mount.fsType)) return withStatus(DrivePathStatus::NoDataFileSystem);
  DrivePathLookup lookup = withStatus(DrivePathStatus::Found);
  lookup.mountPoint = mount.mountPoint;
  // This may add an entry to the process's own table, so later lookups of the new letter find it.
  lookup.letter = letterForMount(&processDrives().table, mount, canonicalPath);
  if (lookup.letter == 0) lookup.status = DrivePathStatus::NoFreeLetter;
  return lookup;
}

}  // namespace platform
