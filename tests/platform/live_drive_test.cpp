// Free space, device query and the pre-verify flush on the temporary drive T:.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/mount.h>
#include <unistd.h>

#include "platform/platform.h"
#include "temp_tree.h"

using namespace platform;

namespace {

TEST(LiveDrive, FreeSpaceCountsMatchTheFileSystem) {
  const std::string directory = korvel_test::emptyTestDrive();
  DiskCounts counts;
  ASSERT_TRUE(diskFreeSpace("T:", &counts));
  struct statvfs info;
  ASSERT_EQ(statvfs(directory.c_str(), &info), 0);
  const std::uint64_t cluster = std::uint64_t{counts.sectorsPerCluster} * counts.bytesPerSector;
  EXPECT_EQ(cluster * counts.totalClusters, std::uint64_t{info.f_blocks} * info.f_frsize);
  // Free space moves with the rest of the machine; allow some slack.
  const double reported = double(cluster) * counts.freeClusters;
  const double actual = double(info.f_bavail) * double(info.f_frsize);
  EXPECT_NEAR(reported, actual, 256.0 * 1048576.0);
  EXPECT_TRUE(diskFreeSpace("t:", &counts));
}

TEST(LiveDrive, FreeSpaceOfAnUnknownLetterIsZero) {
  korvel_test::emptyTestDrive();
  DiskCounts counts{1, 2, 3, 4};
  EXPECT_FALSE(diskFreeSpace("Q:", &counts));
  EXPECT_EQ(counts.sectorsPerCluster + counts.bytesPerSector + counts.freeClusters + counts.totalClusters, 0u);
  EXPECT_FALSE(diskFreeSpace("T:\\KRV00001.BIN", &counts));
}

TEST(LiveDrive, VolumeDeviceOpensOnlyKnownLetters) {
  korvel_test::emptyTestDrive();
  DeviceHandle device = openVolumeDevice('t');
  ASSERT_GE(device.handle, 0);
  EXPECT_EQ(device.letter, 'T');
  queryDeviceIdentity(device);  // whatever disk this machine has; must not fail loudly
  closeVolumeDevice(device);
  EXPECT_LT(device.handle, 0);

  DeviceHandle missing = openVolumeDevice('Q');
  EXPECT_LT(missing.handle, 0);
  const DeviceIdentity none = queryDeviceIdentity(missing);
  EXPECT_FALSE(none.removable);
  EXPECT_FALSE(none.vendor || none.product || none.revision);
}

TEST(LiveDrive, PrepareForVerifyPrintsNothingAndKeepsTheData) {
  const std::string directory = korvel_test::emptyTestDrive();
  korvel_test::writeFileAt(directory + "/KRV00001.BIN", "data");
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  // Whether it can be sure depends on this machine's /tmp; a healthy disk
  // takes every flush.
  EXPECT_FALSE(prepareVolumeForVerify("T:", "T:\\KRV00001.BIN").writeBackRefused);
  for (const MediumCheck& unknown : {prepareVolumeForVerify("Q:", "Q:\\KRV00001.BIN"),
                                     prepareVolumeForVerify(nullptr, nullptr)}) {
    EXPECT_FALSE(unknown.fromMedium);
    EXPECT_FALSE(unknown.rootWouldHelp);
    EXPECT_FALSE(unknown.writeBackRefused);
  }
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_TRUE(fileExists("T:\\KRV00001.BIN"));
}

}  // namespace

// A drive whose mount goes away mid-run leaves a bare folder of another file
// system at its path; nothing of the drive may be used there. Mounting a
// small tmpfs over the drive's directory shows the same change of file
// system without touching any disk (needs root).
TEST(LiveDrive, NothingIsHandedOutOnceTheOpenedVolumeIsGone) {
  if (geteuid() != 0) GTEST_SKIP() << "mounting needs root";
  const std::string directory = korvel_test::emptyTestDrive();
  korvel_test::writeFileAt(directory + "/KRV00001.BIN", "data");
  ASSERT_EQ(mount("korvel-test", directory.c_str(), "tmpfs", 0, "size=4m"), 0);
  // Unmounted also when an assertion below ends the test early.
  struct UnmountAtEnd {
    std::string path;
    ~UnmountAtEnd() { umount2(path.c_str(), MNT_DETACH); }
  } unmountAtEnd{directory};

  DiskCounts counts;
  EXPECT_FALSE(diskFreeSpace("T:", &counts));
  EXPECT_EQ(counts.freeClusters, 0u);
  EXPECT_FALSE(fileExists("T:\\KRV00001.BIN"));
  EXPECT_EQ(openDataFile("T:\\KRV00002.BIN", FileAccess::Fill), kNoFile);
  EXPECT_FALSE(removeFile("T:\\KRV00001.BIN"));
  struct stat info;
  EXPECT_NE(lstat((directory + "/KRV00002.BIN").c_str(), &info), 0)
      << "a file was created on the file system that took the drive's place";

  // Holding the drive again takes the volume now mounted there.
  holdDrive("T:");
  EXPECT_TRUE(diskFreeSpace("T:", &counts));
  // The hold keeps a descriptor of the tmpfs open: only a lazy unmount goes.
  ASSERT_EQ(umount2(directory.c_str(), MNT_DETACH), 0);

  // Back on the first file system after another hold: its file is there.
  holdDrive("T:");
  EXPECT_TRUE(fileExists("T:\\KRV00001.BIN"));
}

// The pin is taken where a run holds its drive. A letter no run holds hands
// out no data file: it may have been looked at long ago and lead to another
// file system by now. Its free space is still shown.
TEST(LiveDrive, DataFilesOfADriveNotHeldAreRefused) {
  const std::string directory = korvel_test::emptyTestDrive();
  korvel_test::writeFileAt(directory + "/unheld/KRV00001.BIN", "data");
  DeviceHandle device = openVolumeDevice('U');
  ASSERT_GE(device.handle, 0);
  closeVolumeDevice(device);
  DiskCounts counts;
  EXPECT_TRUE(diskFreeSpace("U:", &counts));
  EXPECT_FALSE(fileExists("U:\\KRV00001.BIN"));
  EXPECT_EQ(openDataFile("U:\\KRV00002.BIN", FileAccess::Fill), kNoFile);
  struct stat info;
  EXPECT_NE(lstat((directory + "/unheld/KRV00002.BIN").c_str(), &info), 0);

  holdDrive("U:");
  EXPECT_TRUE(fileExists("U:\\KRV00001.BIN"));
}
