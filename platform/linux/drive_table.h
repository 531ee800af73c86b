// Drive letters on Linux: the table that maps "E:" to a directory, and the
// parsers that build it from the mount table or from KORVEL_DRIVES.
//
// The parsers are pure functions over text so that tests and fuzzers can
// feed them anything. processDrives() is the one object that holds this
// process's drives; what changes it takes it by pointer.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::linux_layer {

// One line of /proc/self/mountinfo, octal escapes decoded.
struct MountRecord {
  unsigned devMajor = 0;   // st_dev of the file system
  unsigned devMinor = 0;
  std::string root;        // the part of the file system seen at the mount
  std::string mountPoint;
  std::string fsType;
  std::string source;      // e.g. "/dev/sdb1", or "proc" for pseudo file systems
  std::string superOptions;  // the file system's own options ("rw,upperdir=/u,...")
};

struct DriveEntry {
  char letter = 0;         // 'C'..'Z', upper case
  std::string directory;
  // From the mount table; empty / zero for entries given by KORVEL_DRIVES,
  // where the device is found from the directory when it is needed.
  std::string source;
  std::string fsType;
  unsigned devMajor = 0;
  unsigned devMinor = 0;
};

using DriveTable = std::vector<DriveEntry>;

// Drive letters are ASCII letters in either case; the table keeps them in
// upper case.
inline bool isAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
inline char upperLetter(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// Every well-formed line of a mountinfo text, in order; malformed lines
// (missing fields, no " - " separator) are skipped.
std::vector<MountRecord> parseMountInfo(std::string_view text);

// Decodes the \ooo escapes the kernel writes for space, tab, newline and
// backslash in mount points; anything else is kept as it is.
std::string decodeMountField(std::string_view field);

// True for file systems that live on a block device and can hold test data:
// a /dev/ source or fuseblk, and not a pseudo, network or read-only image
// file system.
bool isBlockBackedMount(const MountRecord& mount);

// C: for "/", then D:, E:, ... for every other block-backed mount in mount
// order, one letter per device (its first mount). usableMountPoint, when
// given, can veto a mount point (e.g. one that is a file, not a directory).
DriveTable driveTableFromMounts(const std::vector<MountRecord>& mounts,
                                bool (*usableMountPoint)(const std::string&) = nullptr);

struct OverrideResult {
  DriveTable table;
  std::vector<std::string> errors;  // one line each, newline included, safe to print
};

// "E=/media/stick,f=/mnt/card": one entry per comma-separated item.
OverrideResult parseDriveOverride(std::string_view text);

// The table for an override text (KORVEL_DRIVES, may be null) and a
// mountinfo text: the override when it is set and not empty, with its
// error lines appended to errors, else the mount table.
DriveTable chooseDriveTable(const char* overrideText, std::string_view mountInfoText,
                            std::vector<std::string>* errors,
                            bool (*usableMountPoint)(const std::string&) = nullptr);

// The path with links, "." and ".." resolved; the path itself where it
// cannot be resolved.
std::string canonicalPath(const std::string& path);

// The mount that holds canonicalPath (an absolute path without "." or ".."
// parts or links): the longest mount point above it, the latest one where
// several are stacked on the same point.
std::optional<MountRecord> mountHoldingPath(const std::vector<MountRecord>& mounts,
                                            const std::string& canonicalPath);

// Kernel file systems that show the kernel's own state and hold no files a
// user could write test data into: proc, sysfs, cgroup and the like.
bool isKernelStateFileSystem(std::string_view fsType);

// The letter for the file system mounted at mount.mountPoint: the letter of
// the entry whose directory is that mount point (canonical gives an entry
// directory's canonical form), else the first letter from D to Z that the
// table does not use, added to the table for this mount. 0 when every
// letter is taken.
char letterForMount(DriveTable* table, const MountRecord& mount,
                    std::string (*canonical)(const std::string&));

// The text of /proc/self/mountinfo as this process sees it now.
std::string readMountInfo();

// A drive a run holds, and the file system its directory was on then.
struct VolumePin {
  char letter = 0;
  std::uint64_t device = 0;  // st_dev
};

// The drives of this process: the table of letters and, for every drive a
// run holds, the file system pinned to it.
struct Drives {
  DriveTable table;
  std::vector<VolumePin> pins;
  // Several drives' runs at once (korvel --batch) pin their drives while
  // the others open files: the pins change only under this guard and are
  // read under it.
  mutable std::mutex pinsGuard;
};

// This process's drives, built on first use from KORVEL_DRIVES when it is
// set and not empty, else from the mount table; malformed override entries
// are reported on standard error at that moment. Drive letters are the
// system's names for drives and every file function of the platform takes
// them, so the table lives as long as the process, as the system's own
// letters do elsewhere; it changes only where a function takes it by
// pointer (a drive named by its mount point, a drive held).
Drives& processDrives();
// Its table, for looking up.
const DriveTable& driveTable();

// The entry for a letter in either case, or nullptr.
const DriveEntry* findDrive(const DriveTable& table, char letter);

// The directory behind "L:" (also accepts "L:\"), or nothing.
std::optional<std::string> driveDirectory(const DriveTable& table, std::string_view driveRoot);

// "L:\NAME" with a plain NAME becomes DIR/NAME; any other shape, or a
// letter not in the table, gives nothing.
std::optional<std::string> mapDataFileName(const DriveTable& table, std::string_view name);

// A drive's directory is only the place where its volume was mounted. If
// the mount goes away during a run (a lazy unmount, a stick pulled out),
// the same path becomes a plain folder of another file system, often this
// machine's own disk, and a fill must not go on there. Holding the drive
// for a run (holdDrive) pins the file system its directory is on; from then
// on the drive's directory and files are only handed out while that file
// system is still the one there, and the files of a drive never pinned not
// at all.
void pinDriveVolume(Drives* drives, char letter);

// The directory behind "L:" for use now: nothing for an unknown letter or
// when the pinned volume is no longer there.
std::optional<std::string> liveDriveDirectory(const Drives& drives, std::string_view driveRoot);

// DIR/NAME for "L:\NAME" for use now, on the same terms; nothing while
// the drive is not pinned.
std::optional<std::string> liveDataFilePath(const Drives& drives, std::string_view name);

}  // namespace platform::linux_layer
