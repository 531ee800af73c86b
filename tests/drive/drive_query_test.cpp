/*
 * Exercises the drive query layer against stub drives: querySpace turns a drive's cluster counts
 * into byte totals held as doubles, and openDevice, queryIdentity and closeDevice open a drive by
 * letter, read what it reports about itself and close it. Each test marks a stub drive present and
 * sets its counts or identity directly. The stubs are reset before and after each test, and the
 * stub record is used to check which roots were queried and that no device stays open.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "drive/drive_query.h"
#include "stub_devices.h"

namespace {

class DriveQuery : public testing::Test {
 protected:
  void SetUp() override { resetStubDrives(); }
  void TearDown() override { resetStubDrives(); }
};

// 8 sectors of 512 bytes make 4096-byte clusters; 0x80000000 clusters * 4096 = 2^43. Both results
// hold only if the counts are read as unsigned.
TEST_F(DriveQuery, CountsWithTheTopBitSetStayPositive) {
  StubDrive& drive = stubDrive('E');
  drive.present = true;
  drive.counts = {8, 512, 0xFFFFFFFFu, 0x80000000u};

  const DriveSpace space = querySpace("E:", true);

  EXPECT_EQ(space.totalBytes, 8796093022208.0);        // 2^43
  EXPECT_EQ(space.freeBytes, 4096.0 * 4294967295.0);
}

// With the second argument false, totalBytes stays 0.0, while free space is still 1 * 512 * 1000 =
// 512000.
TEST_F(DriveQuery, TotalIsFilledOnlyWhenWanted) {
  StubDrive& drive = stubDrive('E');
  drive.present = true;
  drive.counts = {1, 512, 1000, 4000};

  const DriveSpace space = querySpace("E:", false);

  EXPECT_EQ(space.totalBytes, 0.0);
  EXPECT_EQ(space.freeBytes, 512000.0);
}

// A failed query must not turn the stub's leftover counts into sizes.
TEST_F(DriveQuery, FailedSpaceQueryGivesZeroEvenWithCountsLeftBehind) {
  StubDrive& drive = stubDrive('E');
  drive.present = true;
  drive.counts = {8, 512, 1000, 4000};
  drive.spaceQueryFails = true;

  const DriveSpace space = querySpace("E:", true);

  EXPECT_EQ(space.totalBytes, 0.0);
  EXPECT_EQ(space.freeBytes, 0.0);
}

TEST_F(DriveQuery, SpaceQueryReceivesTheRootUnchanged) {
  stubDrive('Q').present = true;
  querySpace("Q:", true);
  EXPECT_EQ(stubRecord().spaceQueryRoots, std::vector<std::string>{"Q:"});
}

// Only E is present, so F gives a negative handle and leaves no device open.
TEST_F(DriveQuery, UnknownLetterDoesNotOpen) {
  stubDrive('E').present = true;
  platform::DeviceHandle device = openDevice('F');
  EXPECT_LT(device.handle, 0);
  EXPECT_EQ(stubRecord().openDevices, 0);
}

// An absent vendor stays nullopt, an empty product stays present but empty, and the revision keeps
// its leading and trailing spaces. closeDevice also leaves the handle negative.
TEST_F(DriveQuery, IdentityKeepsAbsentEmptyAndSpacesApart) {
  StubDrive& drive = stubDrive('E');
  drive.present = true;
  drive.identity.removable = true;
  drive.identity.product = "";
  drive.identity.revision = " 1.0  ";

  platform::DeviceHandle device = openDevice('E');
  ASSERT_GE(device.handle, 0);
  const DriveIdentity identity = queryIdentity(device);
  closeDevice(device);

  EXPECT_TRUE(identity.removable);
  EXPECT_FALSE(identity.vendor.has_value());
  ASSERT_TRUE(identity.product.has_value());
  EXPECT_EQ(*identity.product, "");
  EXPECT_EQ(identity.revision, " 1.0  ");
  EXPECT_LT(device.handle, 0);
  EXPECT_EQ(stubRecord().openDevices, 0);
}

}  // namespace
