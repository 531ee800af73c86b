// The file system named by a device's first sectors, for volumes that the
// mount table shows only as "fuseblk".
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/linux/file_system_probe.h"

using platform::linux_layer::fileSystemFromSuperblock;

namespace {

struct Mark {
  std::size_t at;
  std::vector<unsigned char> bytes;
};

// The marks are set in a whole 8 KiB head; length is how much of it counts
// as read, so a mark may lie past what the probe is given.
std::string probe(const std::vector<Mark>& marks, std::size_t length = 8192) {
  std::vector<unsigned char> head(8192, 0);
  for (const Mark& mark : marks) std::memcpy(head.data() + mark.at, mark.bytes.data(), mark.bytes.size());
  return fileSystemFromSuperblock(head.data(), length);
}

std::vector<unsigned char> text(const char* value) { return {value, value + std::strlen(value)}; }

}  // namespace

TEST(FileSystemProbe, BootSectorsAndSuperblocksNameTheirFileSystem) {
  EXPECT_EQ(probe({{3, text("EXFAT   ")}}), "exfat");
  EXPECT_EQ(probe({{3, text("NTFS    ")}}), "ntfs");
  EXPECT_EQ(probe({{82, text("FAT32   ")}}), "vfat");
  EXPECT_EQ(probe({{54, text("FAT16   ")}}), "vfat");
  // ext: magic 0xEF53 at 1080; extents (incompatible 0x40) make ext4, a
  // journal (compatible 0x4) without them ext3.
  EXPECT_EQ(probe({{1080, {0x53, 0xEF}}, {1120, {0x40, 0, 0, 0}}}), "ext4");
  EXPECT_EQ(probe({{1080, {0x53, 0xEF}}, {1116, {0x04, 0, 0, 0}}}), "ext3");
  EXPECT_EQ(probe({{1080, {0x53, 0xEF}}}), "ext2");
  // Nothing known, or too little read to tell.
  EXPECT_EQ(probe({}), "");
  EXPECT_EQ(probe({{3, text("EXFA")}}), "");
  EXPECT_EQ(probe({{1080, {0x53, 0xEF}}}, 1100), "");
  EXPECT_EQ(probe({{3, text("EXFAT   ")}}, 8), "");
}
