// The data set's names, counting, sizing and removal.
#include <string>

#include "run/data_set.h"
#include "fake_platform.h"
#include "gtest/gtest.h"

namespace {

// One mebibyte in bytes, used to size the fake volume and to build the size cases.
constexpr std::uint64_t kMiB = 1048576;

// A name is the drive root, a backslash, "KRV", the index padded with zeros to at least five
// digits, and ".BIN"; index 123456 shows that wider indexes keep all six digits and are not cut.
TEST(TestFileNames, FollowTheDriveRootAndFiveDigitIndex) {
  EXPECT_STREQ(testFileName("E:", 1).text, "E:\\KRV00001.BIN");
  EXPECT_STREQ(testFileName("E:", 0).text, "E:\\KRV00000.BIN");
  EXPECT_STREQ(testFileName("Z:", 12345).text, "Z:\\KRV12345.BIN");
  EXPECT_STREQ(testFileName("E:", 123456).text, "E:\\KRV123456.BIN");
}

// One size case: the number of files, the low 32 bits of the last file's size, and the whole MiB
// expected.
struct DataSetCase {
  std::uint32_t files;
  std::uint32_t lastSizeLow;
  std::uint32_t mib;
};

class DataSetSize : public ::testing::TestWithParam<DataSetCase> {};

TEST_P(DataSetSize, CountsWholeMiB) {
  EXPECT_EQ(dataSetMiB(GetParam().files, GetParam().lastSizeLow), GetParam().mib);
}

// Earlier files count as 2048 MiB each: three files whose last holds 904 MiB give 2 * 2048 + 904 =
// 5000. A last file of 4097 MiB keeps only 1 MiB in its low 32 bits, so it counts as 1.
INSTANTIATE_TEST_SUITE_P(
    Sizes, DataSetSize,
    ::testing::Values(DataSetCase{1, 10 * kMiB + 100, 10},  // the partial MiB is not counted
                      DataSetCase{2, 0x80000000u, 4096},    // two full files of 2048 MiB
                      DataSetCase{3, 904 * kMiB, 5000},
                      DataSetCase{1, 0, 0},
                      // Only the low 32 bits of a 4 GiB + 1 MiB file are seen.
                      DataSetCase{1, static_cast<std::uint32_t>(4096 * kMiB + kMiB), 1}));

class TestFileSet : public ::testing::Test {
 protected:
  // Each test starts from an empty fake platform that has only drive E:, with 64 MiB.
  void SetUp() override {
    fake::reset();
    fake::addVolume('E', 64 * kMiB);
  }
};

// Counting starts at index 1 and stops at the first missing name, so KRV00004 after the gap at 3
// is not counted.
TEST_F(TestFileSet, CountStopsAtTheFirstGap) {
  EXPECT_EQ(countTestFiles("E:"), 0u);
  fake::writePatternFile("E:\\KRV00001.BIN", 1, 0);
  fake::writePatternFile("E:\\KRV00002.BIN", 1, 0);
  fake::writePatternFile("E:\\KRV00004.BIN", 1, 0);
  EXPECT_EQ(countTestFiles("E:"), 2u);
  EXPECT_EQ(countTestFiles("F:"), 0u);  // a drive the platform does not know
}

// Reaching a gap counts as success, so the call returns true and the file after the gap stays on
// the drive.
TEST_F(TestFileSet, RemovalStopsAtTheFirstGapAndLeavesLaterFiles) {
  fake::writePatternFile("E:\\KRV00001.BIN", 1, 0);
  fake::writePatternFile("E:\\KRV00002.BIN", 1, 0);
  fake::writePatternFile("E:\\KRV00004.BIN", 1, 0);
  TestFileName failed{};
  EXPECT_TRUE(removeAllTestFiles("E:", &failed));
  EXPECT_EQ(fake::fileNames('E'), std::vector<std::string>{"E:\\KRV00004.BIN"});
}

// On a failed removal, the call returns false, puts that file's name in failed and keeps that file
// and every later one.
TEST_F(TestFileSet, RemovalStopsAtTheFirstFailureAndNamesIt) {
  fake::writePatternFile("E:\\KRV00001.BIN", 1, 0);
  fake::writePatternFile("E:\\KRV00002.BIN", 1, 0);
  fake::writePatternFile("E:\\KRV00003.BIN", 1, 0);
  fake::Faults faults;
  faults.cannotRemove = "E:\\KRV00002.BIN";
  fake::setFaults(faults);
  TestFileName failed{};
  EXPECT_FALSE(removeAllTestFiles("E:", &failed));
  EXPECT_STREQ(failed.text, "E:\\KRV00002.BIN");
  EXPECT_EQ(fake::fileNames('E'),
            (std::vector<std::string>{"E:\\KRV00002.BIN", "E:\\KRV00003.BIN"}));
}

// With no files the count is 0, and file 0 is never created, so opening it gives kNoFile.
TEST_F(TestFileSet, NoDataSetMeansFileZeroWhichCannotBeOpened) {
  EXPECT_EQ(openTestFile("E:", countTestFiles("E:"), platform::FileAccess::Size), platform::kNoFile);
}

}  // namespace
