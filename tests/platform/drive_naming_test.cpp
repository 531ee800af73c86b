// Finding the mount that holds a path, and the letter a named mount gets.
#include <gtest/gtest.h>

#include <string>

#include "platform/linux/drive_table.h"

using namespace platform::linux_layer;

namespace {

// Each line follows the /proc/self/mountinfo layout: the fifth field is the mount point, and the
// type and source come after " - ". STICK/inner is nested under STICK. STICK2 shares STICK's
// prefix, so the two can only be told apart at a "/" boundary. Two mounts are stacked on
// /mnt/stack.
const char* const kMounts =
    "28 1 259:2 / / rw - ext4 /dev/nvme0n1p2 rw\n"
    "22 28 0:21 / /proc rw - proc proc rw\n"
    "40 28 8:17 / /media/me/STICK rw - vfat /dev/sdb1 rw\n"
    "41 28 8:33 / /media/me/STICK2 rw - exfat /dev/sdc1 rw\n"
    "42 40 8:49 / /media/me/STICK/inner rw - ext4 /dev/sdd1 rw\n"
    "43 28 0:60 / /mnt/stack rw - ext4 /dev/sde1 rw\n"
    "44 28 0:61 / /mnt/stack rw - xfs /dev/sdf1 rw\n"
    "45 28 0:62 / /home/me/remote rw - fuse.sshfs me@host: rw\n";

// Joins the mount point and source of the record that mountHoldingPath picks, or gives "none" if
// it finds nothing, so each case compares as one string. The table is parsed again on every call.
std::string holder(const std::string& path) {
  const std::optional<MountRecord> mount = mountHoldingPath(parseMountInfo(kMounts), path);
  return mount ? mount->mountPoint + " " + mount->source : "none";
}

// Gives every path back unchanged, for mounts whose points already equal the table's directories.
std::string identity(const std::string& path) { return path; }

// Gives the first parsed record whose mount point matches exactly. If none matches, it records a
// failure and returns an empty record, so the test goes on and reports every miss.
MountRecord mountAt(const std::string& mountPoint) {
  for (const MountRecord& mount : parseMountInfo(kMounts))
    if (mount.mountPoint == mountPoint) return mount;
  ADD_FAILURE() << mountPoint;
  return {};
}

}  // namespace

TEST(DriveNaming, TheLongestMountPointAboveAPathHoldsIt) {
  const std::pair<const char*, const char*> cases[] = {
      {"/", "/ /dev/nvme0n1p2"},
      {"/home/me", "/ /dev/nvme0n1p2"},
      {"/media/me/STICK", "/media/me/STICK /dev/sdb1"},
      {"/media/me/STICK/photos", "/media/me/STICK /dev/sdb1"},
      // A name that only begins like a mount point is not under it.
      {"/media/me/STICK2", "/media/me/STICK2 /dev/sdc1"},
      {"/media/me/STICKY", "/ /dev/nvme0n1p2"},
      {"/media/me/STICK/inner/x", "/media/me/STICK/inner /dev/sdd1"},
      // Stacked on one point: the later mount is the one seen there.
      {"/mnt/stack", "/mnt/stack /dev/sdf1"},
      {"/proc/self", "/proc proc"},
  };
  // The path is printed with a failure so that the failing row can be found.
  for (const auto& [path, expected] : cases) EXPECT_EQ(holder(path), expected) << path;
  // An empty mount list holds nothing, not even for a path that any root mount would cover.
  EXPECT_EQ(mountHoldingPath({}, "/anything"), std::nullopt);
}

// proc, sysfs and similar types count as kernel state. Disk, network, tmpfs and FUSE types do not,
// and neither does the empty type.
TEST(DriveNaming, KernelStateFileSystemsAreKnown) {
  for (const char* type : {"proc", "sysfs", "devtmpfs", "cgroup2", "debugfs", "autofs"})
    EXPECT_TRUE(isKernelStateFileSystem(type)) << type;
  for (const char* type : {"ext4", "vfat", "exfat", "fuseblk", "tmpfs", "fuse.sshfs", "btrfs", "nfs4", ""})
    EXPECT_FALSE(isKernelStateFileSystem(type)) << type;
}

TEST(DriveNaming, AMountKeepsItsLetterOrGetsTheFirstFreeOne) {
  // The assertion that D went to the STICK mount fixes the starting layout that the later letter
  // arithmetic depends on.
  DriveTable table = driveTableFromMounts(parseMountInfo(kMounts));
  ASSERT_EQ(findDrive(table, 'D')->directory, "/media/me/STICK");
  // The size is taken before any lookup, so later checks can tell whether letterForMount appended
  // an entry.
  const std::size_t size = table.size();

  // A mount that already has an entry gets that letter back, and the table does not grow.
  EXPECT_EQ(letterForMount(&table, mountAt("/media/me/STICK"), identity), 'D');
  EXPECT_EQ(letterForMount(&table, mountAt("/"), identity), 'C');
  EXPECT_EQ(table.size(), size);

  // The sshfs mount has no letter: it gets the first free one, for good.
  const char added = letterForMount(&table, mountAt("/home/me/remote"), identity);
  // This assumes the table holds C plus consecutive letters from D. For example, with 6 entries (C
  // and D to H) the first free letter is 'D' + 5, which is I.
  EXPECT_EQ(added, static_cast<char>('D' + size - 1));
  ASSERT_NE(findDrive(table, added), nullptr);
  EXPECT_EQ(findDrive(table, added)->directory, "/home/me/remote");
  // A second request finds the entry just added, so the letter stays the same and only one entry
  // was appended.
  EXPECT_EQ(letterForMount(&table, mountAt("/home/me/remote"), identity), added);
  EXPECT_EQ(table.size(), size + 1);
}

TEST(DriveNaming, AnEntryIsMatchedByItsCanonicalDirectory) {
  // KORVEL_DRIVES may name the mount point through a link or with a "/" at
  // the end; the entry's letter still holds it.
  DriveTable table = parseDriveOverride("E=/run/media/stick/,F=/link-to-card").table;
  // Sends the two override spellings to the real mount points and leaves other paths alone. A
  // match is therefore found only if the entries are compared through this function, not as raw
  // strings.
  auto canonical = [](const std::string& path) -> std::string {
    if (path == "/run/media/stick/") return "/run/media/stick";
    if (path == "/link-to-card") return "/media/card";
    return path;
  };
  MountRecord stick;
  stick.mountPoint = "/run/media/stick";
  MountRecord card;
  card.mountPoint = "/media/card";
  EXPECT_EQ(letterForMount(&table, stick, canonical), 'E');
  EXPECT_EQ(letterForMount(&table, card, canonical), 'F');
  // Neither lookup appended anything, so both mounts matched the entries from the override.
  EXPECT_EQ(table.size(), 2u);
}

TEST(DriveNaming, NoLetterWhenDToZAreTaken) {
  DriveTable table;
  // Takes every letter from D to Z, which is 23 entries. C is absent here, yet it is not handed
  // out either.
  for (char letter = 'D'; letter <= 'Z'; ++letter) table.push_back(DriveEntry{letter, std::string("/m/") + letter, {}, {}, 0, 0});
  MountRecord other;
  other.mountPoint = "/elsewhere";
  // With no free letter the call returns 0 and leaves the table at its 23 entries.
  EXPECT_EQ(letterForMount(&table, other, identity), 0);
  EXPECT_EQ(table.size(), 23u);
}
