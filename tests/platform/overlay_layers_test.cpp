// The file systems behind a path through overlays, from fixtures of the
// mount table: what a fill must leave room on when "/" is an overlay.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/linux/file_system_key.h"

using namespace platform::linux_layer;

namespace {

std::string numbers(const LayerFileSystems& found) {
  std::string text;
  for (const DeviceNumber& number : found.numbers) {
    text += std::to_string(number.major) + ":" + std::to_string(number.minor) + ";";
  }
  return text + "unplaced " + std::to_string(found.unplaced);
}

// A live system: "/" is an overlay of a squashfs image (on the stick it
// booted from) under a writable layer on a second partition of that stick;
// an SD card is mounted beside it.
const char* const kLiveSystem =
    "20 1 8:17 / /run/live/medium ro - vfat /dev/sdb1 ro\n"
    "21 1 7:0 / /run/live/rootfs/filesystem.squashfs ro - squashfs /dev/loop0 ro\n"
    "22 1 8:18 / /run/live/persistence/sdb2 rw - ext4 /dev/sdb2 rw\n"
    "23 1 0:30 / / rw - overlay overlay rw,lowerdir=/run/live/rootfs/filesystem.squashfs/,"
    "upperdir=/run/live/persistence/sdb2/rw,workdir=/run/live/persistence/sdb2/work\n"
    "24 23 179:1 / /media/card rw - exfat /dev/mmcblk0p1 rw\n"
    "25 23 8:18 /data /media/data rw - ext4 /dev/sdb2 rw\n";

TEST(OverlayLayers, EveryLayerOfAnOverlayRootIsFound) {
  const std::vector<MountRecord> mounts = parseMountInfo(kLiveSystem);
  EXPECT_EQ(numbers(fileSystemsBehind(mounts, "/", true)), "0:30;8:18;7:0;unplaced 0");
  // Only the upper layer takes writes.
  EXPECT_EQ(numbers(fileSystemsBehind(mounts, "/", false)), "0:30;8:18;unplaced 0");
  // The persistence partition mounted again elsewhere is the same file
  // system; the card is not.
  EXPECT_EQ(numbers(fileSystemsBehind(mounts, "/media/data", false)), "8:18;unplaced 0");
  EXPECT_EQ(numbers(fileSystemsBehind(mounts, "/media/card/sub", false)), "179:1;unplaced 0");
}

TEST(OverlayLayers, TableOfCases) {
  struct Case {
    const char* name;
    const char* mounts;
    const char* path;
    bool withLowers;
    const char* expected;
  };
  const Case cases[] = {
      {"a plain root", "1 0 259:2 / / rw - ext4 /dev/nvme0n1p2 rw\n", "/", true, "259:2;unplaced 0"},
      // A container: the layers are the host's folders, which its own
      // mount table does not show; they resolve to the overlay itself.
      {"a container's root",
       "500 400 0:99 / / rw - overlay overlay rw,lowerdir=/var/lib/docker/overlay2/l/A:/var/lib/docker/overlay2/l/B,"
       "upperdir=/var/lib/docker/overlay2/x/diff,workdir=/var/lib/docker/overlay2/x/work\n"
       "502 500 254:1 /data /data rw - ext4 /dev/vda1 rw\n",
       "/", true, "0:99;unplaced 3"},
      // An overlay drive whose upper layer lies on an overlay in turn, and
      // that one's on a disk: followed down to the disk.
      {"overlay on overlay",
       "1 0 8:1 / / rw - ext4 /dev/sda1 rw\n"
       "2 1 8:33 / /mnt/disk rw - ext4 /dev/sdc1 rw\n"
       "3 1 0:40 / /mnt/inner rw - overlay overlay rw,lowerdir=/usr,upperdir=/mnt/disk/u,workdir=/mnt/disk/w\n"
       "4 1 0:41 / /mnt/outer rw - overlay overlay rw,lowerdir=/opt,upperdir=/mnt/inner/u,workdir=/mnt/inner/w\n",
       "/mnt/outer", false, "0:41;0:40;8:33;unplaced 0"},
      {"overlay on overlay, lowers too",
       "1 0 8:1 / / rw - ext4 /dev/sda1 rw\n"
       "2 1 8:33 / /mnt/disk rw - ext4 /dev/sdc1 rw\n"
       "3 1 0:40 / /mnt/inner rw - overlay overlay rw,lowerdir=/usr,upperdir=/mnt/disk/u,workdir=/mnt/disk/w\n"
       "4 1 0:41 / /mnt/outer rw - overlay overlay rw,lowerdir=/opt,upperdir=/mnt/inner/u,workdir=/mnt/inner/w\n",
       "/mnt/outer", true, "0:41;0:40;8:1;8:33;unplaced 0"},
      // Layer names with a comma and a colon, escaped as the kernel shows them.
      {"escaped names",
       "1 0 8:1 / / rw - overlay overlay rw,lowerdir=/m/a\\:b,upperdir=/n/c\\,d,workdir=/n/w\n"
       "2 1 8:2 / /m rw - ext4 /dev/sda2 rw\n"
       "3 1 8:3 / /n rw - ext4 /dev/sda3 rw\n",
       "/", true, "8:1;8:3;8:2;unplaced 0"},
      // A read-only overlay has no upper layer: only its lowers hold it.
      {"read-only overlay, writes",
       "1 0 0:50 / / ro - overlay overlay ro,lowerdir=/l1:/l2\n"
       "2 1 7:1 / /l1 ro - squashfs /dev/loop1 ro\n"
       "3 1 7:2 / /l2 ro - squashfs /dev/loop2 ro\n",
       "/", false, "0:50;unplaced 0"},
      {"read-only overlay, layers",
       "1 0 0:50 / / ro - overlay overlay ro,lowerdir=/l1:/l2\n"
       "2 1 7:1 / /l1 ro - squashfs /dev/loop1 ro\n"
       "3 1 7:2 / /l2 ro - squashfs /dev/loop2 ro\n",
       "/", true, "0:50;7:1;7:2;unplaced 0"},
      // An overlay whose layer is on itself would loop forever; it counts
      // as a layer this table cannot place.
      {"layer inside itself", "1 0 0:60 / / rw - overlay overlay rw,lowerdir=/x,upperdir=/y,workdir=/z\n", "/", true,
       "0:60;unplaced 2"},
      {"no mount holds the path", "", "/", true, "unplaced 0"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(numbers(fileSystemsBehind(parseMountInfo(c.mounts), c.path, c.withLowers)), c.expected) << c.name;
  }
}

}  // namespace
