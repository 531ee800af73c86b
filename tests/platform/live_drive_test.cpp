// Free space, device query and the pre-verify flush on the temporary drive T:.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/statvfs.h>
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
  ASSERT_GE(device.fd, 0);
  EXPECT_EQ(device.letter, 'T');
  queryDeviceIdentity(device);  // whatever disk this machine has; must not fail loudly
  closeVolumeDevice(device);
  EXPECT_LT(device.fd, 0);

  DeviceHandle missing = openVolumeDevice('Q');
  EXPECT_LT(missing.fd, 0);
  const DeviceIdentity none = queryDeviceIdentity(missing);
  EXPECT_FALSE(none.removable);
  EXPECT_FALSE(none.vendor || none.product || none.revision);
}

TEST(LiveDrive, PrepareForVerifyPrintsNothingAndKeepsTheData) {
  const std::string directory = korvel_test::emptyTestDrive();
  korvel_test::writeFileAt(directory + "/KRV00001.BIN", "data");
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  prepareVolumeForVerify("T:");
  prepareVolumeForVerify("Q:");
  prepareVolumeForVerify(nullptr);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_TRUE(fileExists("T:\\KRV00001.BIN"));
}

}  // namespace
