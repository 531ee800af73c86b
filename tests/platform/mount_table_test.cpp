// Drive letters from the mount table.
#include <gtest/gtest.h>

#include <string>

#include "platform/linux/drive_table.h"

using namespace platform::linux_layer;

namespace {

// A desktop with a USB stick, an SD card (mounted twice), a FUSE NTFS disk,
// a snap image and the usual pseudo file systems, in mount order.
const char* const kDesktopMounts =
    "22 28 0:21 / /proc rw,relatime - proc proc rw\n"
    "23 28 0:22 / /sys rw,relatime - sysfs sysfs rw\n"
    "28 1 259:2 / / rw,relatime shared:1 - ext4 /dev/nvme0n1p2 rw\n"
    "24 28 0:6 / /dev rw,relatime - devtmpfs devtmpfs rw,size=123k\n"
    "30 28 259:1 / /boot/efi rw,relatime shared:2 - vfat /dev/nvme0n1p1 rw\n"
    "31 28 0:40 / /run rw - tmpfs tmpfs rw\n"
    "32 28 7:0 / /snap/core/1 ro shared:3 - squashfs /dev/loop0 ro\n"
    "40 31 8:17 / /media/me/STICK\\040ONE rw,nosuid shared:40 - vfat /dev/sdb1 rw\n"
    "41 31 179:1 / /media/me/card rw shared:41 - exfat /dev/mmcblk0p1 rw\n"
    "42 28 179:1 / /mnt/card-again rw shared:41 - exfat /dev/mmcblk0p1 rw\n"
    "43 31 0:50 / /media/me/Windows rw shared:43 - fuseblk /dev/sdc1 rw,user_id=0\n"
    "44 28 0:51 / /mnt/share rw - nfs4 server:/export rw\n"
    "45 28 0:52 / /mnt/ovl rw - overlay overlay rw,lowerdir=/a\n"
    "46 28 11:0 / /media/cdrom ro - iso9660 /dev/sr0 ro\n"
    "47 28 0:53 / /mnt/archive ro - fuse.archivemount /dev/fuse ro\n";

// Joins each entry as "letter=directory;" in table order, so one string comparison checks the
// letters, their order and the decoded paths together.
std::string lettersAndDirectories(const DriveTable& table) {
  std::string text;
  for (const DriveEntry& entry : table) text += std::string(1, entry.letter) + "=" + entry.directory + ";";
  return text;
}

// "/" is the third line of kDesktopMounts but is expected as C, and the rest follow in line order.
// The expectation leaves out the pseudo file systems, the loop squashfs, the second mount of
// 179:1, nfs4, overlay, iso9660 and fuse.archivemount. "\040" in the stick's mount point comes out
// as a space.
TEST(MountTable, RootIsCAndBlockDevicesFollowInMountOrder) {
  const DriveTable table = driveTableFromMounts(parseMountInfo(kDesktopMounts));
  EXPECT_EQ(lettersAndDirectories(table),
            "C=/;D=/boot/efi;E=/media/me/STICK ONE;F=/media/me/card;G=/media/me/Windows;");
}

TEST(MountTable, EntriesKeepTheDeviceBehindTheLetter) {
  const DriveTable table = driveTableFromMounts(parseMountInfo(kDesktopMounts));
  // Asked with a lowercase 'e', findDrive is expected to find drive E. Its device number comes
  // from the "8:17" field.
  const DriveEntry* stick = findDrive(table, 'e');
  ASSERT_NE(stick, nullptr);
  EXPECT_EQ(stick->source, "/dev/sdb1");
  EXPECT_EQ(stick->fsType, "vfat");
  EXPECT_EQ(stick->devMajor, 8u);
  EXPECT_EQ(stick->devMinor, 17u);
  const DriveEntry* fuse = findDrive(table, 'G');
  ASSERT_NE(fuse, nullptr);
  EXPECT_EQ(fuse->fsType, "fuseblk");
  EXPECT_EQ(fuse->source, "/dev/sdc1");
}

// Two mounts sit on "/": rootfs first, then /dev/sda1. Only one C is expected, and it carries the
// later source.
TEST(MountTable, LaterMountOnRootHidesTheEarlierOne) {
  const DriveTable table = driveTableFromMounts(parseMountInfo(
      "1 1 0:2 / / rw - rootfs rootfs rw\n"
      "20 1 8:1 / / rw - ext4 /dev/sda1 rw\n"
      "21 20 8:2 / /home rw - ext4 /dev/sda2 rw\n"));
  EXPECT_EQ(lettersAndDirectories(table), "C=/;D=/home;");
  EXPECT_EQ(table[0].source, "/dev/sda1");
}

// The second argument gets each mount point and drops it when it returns false. /data stays and
// becomes D although it shares device 254:1 with the dropped /etc/hosts.
TEST(MountTable, RootOnOverlayStillGetsC) {
  // Inside a container "/" is an overlay; the other bind mounts of the
  // host disk (single files like /etc/hosts) are vetoed by the caller.
  const DriveTable table = driveTableFromMounts(
      parseMountInfo("500 400 0:99 / / rw - overlay overlay rw\n"
                     "501 500 254:1 /hosts /etc/hosts rw - ext4 /dev/vda1 rw\n"
                     "502 500 254:1 /data /data rw - ext4 /dev/vda1 rw\n"),
      [](const std::string& path) { return path != "/etc/hosts"; });
  EXPECT_EQ(lettersAndDirectories(table), "C=/;D=/data;");
}

// Only a backslash followed by three octal digits is decoded. A cut-off escape at the end ("\04"),
// non-octal digits ("\999") and "\000", which would give a NUL, stay as written. The last case has
// two escapes back to back at the start.
TEST(MountTable, DecodesOctalEscapesInMountPoints) {
  struct Case {
    const char* field;
    const char* decoded;
  };
  const Case cases[] = {
      {"/media/a\\040b", "/media/a b"},   {"/t\\011ab", "/t\tab"},
      {"/new\\012line", "/new\nline"},    {"/back\\134slash", "/back\\slash"},
      {"/end\\04", "/end\\04"},           {"/not\\999octal", "/not\\999octal"},
      {"/nul\\000kept", "/nul\\000kept"}, {"\\040\\040", "  "},
  };
  for (const Case& c : cases) EXPECT_EQ(decodeMountField(c.field), c.decoded) << c.field;
}

// Rejected lines: the empty one, a single word, one without the "-" separator, one with nothing
// after the file system type, a non-numeric device number, and one whose "-" falls where the mount
// point should be. A line with no super options ("/good") is kept.
TEST(MountTable, SkipsLinesWithMissingFields) {
  const std::vector<MountRecord> mounts = parseMountInfo(
      "\n"
      "garbage\n"
      "40 31 8:17 / /no/separator rw vfat /dev/sdb1 rw\n"
      "41 31 8:18 / /no/source rw - vfat\n"
      "42 31 bad / /bad/devnum rw - vfat /dev/sdb3 rw\n"
      "43 31 8:19 / - vfat /dev/sdb4 rw\n"
      "44 31 8:20 / /good rw - vfat /dev/sdb5\n"
      "45 31 8:21 / /last rw - vfat /dev/sdb6 rw");  // no final newline
  // Only the last two lines survive, and the final one is read without a trailing newline.
  ASSERT_EQ(mounts.size(), 2u);
  EXPECT_EQ(mounts[0].mountPoint, "/good");
  EXPECT_EQ(mounts[1].mountPoint, "/last");
}

// A 20000-character mount point and a 5000-character option field must come through whole, with no
// fixed line length cutting them.
TEST(MountTable, HandlesVeryLongLines) {
  const std::string deep = "/media/" + std::string(20000, 'x');
  const std::string text = "1 1 8:1 / / rw - ext4 /dev/sda1 rw\n"
                           "2 1 8:17 / " + deep + " rw " + std::string(5000, 'o') + " - vfat /dev/sdb1 rw\n";
  const DriveTable table = driveTableFromMounts(parseMountInfo(text));
  ASSERT_EQ(table.size(), 2u);
  EXPECT_EQ(table[1].directory, deep);
}

// Root takes C and the 30 other mounts compete for D to Z, which leaves 23 letters: /m1 to /m23
// get them and /m24 to /m30 get none.
TEST(MountTable, LettersStopAtZ) {
  std::string text = "1 1 8:0 / / rw - ext4 /dev/sda rw\n";
  for (int i = 1; i <= 30; ++i)
    text += "2 1 8:" + std::to_string(i) + " / /m" + std::to_string(i) + " rw - ext4 /dev/sd" + std::to_string(i) +
            " rw\n";
  const DriveTable table = driveTableFromMounts(parseMountInfo(text));
  ASSERT_EQ(table.size(), 24u);  // C..Z
  EXPECT_EQ(table.back().letter, 'Z');
  EXPECT_EQ(table.back().directory, "/m23");
}

// Without a "/" mount C stays unused, and the first other drive still starts at D.
TEST(MountTable, NoRootMeansNoC) {
  const DriveTable table = driveTableFromMounts(parseMountInfo("2 1 8:17 / /media/s rw - vfat /dev/sdb1 rw\n"));
  EXPECT_EQ(lettersAndDirectories(table), "D=/media/s;");
}

}  // namespace
