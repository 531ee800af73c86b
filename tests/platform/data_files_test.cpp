// Data files on a temporary directory that the layer knows as drive T:.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "platform/platform.h"
#include "temp_tree.h"

using namespace platform;

namespace {

// Each test gets a fresh drive T: from emptyTestDrive and a transfer buffer from
// allocateTransferBuffer, which TearDown frees. pathOf names a file in the same directory by its
// real path.
class DataFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    directory_ = korvel_test::emptyTestDrive();
    buffer_ = static_cast<unsigned char*>(allocateTransferBuffer());
    ASSERT_NE(buffer_, nullptr);
  }
  void TearDown() override { freeTransferBuffer(buffer_); }

  std::string pathOf(const char* name) const { return directory_ + "/" + name; }

  void fillBuffer(unsigned seed) {
    // Byte i is (i*131 + seed) >> 3 cut to eight bits, so i = 1 with seed 0 gives 16. Each block
    // number gives its own pattern to compare against.
    for (std::size_t i = 0; i < kTransferBytes; ++i) buffer_[i] = static_cast<unsigned char>((i * 131 + seed) >> 3);
  }

  // Writes blocks 0..count-1 (seeded with their number) as a fresh file.
  void writeBlocks(const char* name, unsigned count) {
    FileHandle file = openDataFile(name, FileAccess::Fill);
    ASSERT_NE(file, kNoFile);
    for (unsigned block = 0; block < count; ++block) {
      fillBuffer(block);
      const TransferOutcome outcome = writeBlock(file, buffer_);
      ASSERT_TRUE(outcome.ok);
      ASSERT_EQ(outcome.bytes, kTransferBytes);
      ASSERT_FALSE(outcome.volumeFull);
    }
    closeFile(file);
  }

  std::string directory_;
  unsigned char* buffer_ = nullptr;
};

TEST_F(DataFiles, TransferBufferIsAlignedForDirectTransfers) {
  // The buffer's address must be a multiple of 4096.
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(buffer_) % 4096, 0u);
}

TEST_F(DataFiles, BlocksWrittenAreReadBackWithoutTheCache) {
  writeBlocks("T:\\KRV00001.BIN", 2);
  FileHandle file = openDataFile("T:\\KRV00001.BIN", FileAccess::Verify);
  ASSERT_NE(file, kNoFile);
  // The verify handle must be blocking.
  EXPECT_EQ(fcntl(file, F_GETFL) & O_NONBLOCK, 0);
  // On a file system that takes direct transfers the handle bypasses the cache.
  EXPECT_NE(fcntl(file, F_GETFL) & O_DIRECT, 0);
  EXPECT_EQ(fileSizeLow(file), 2 * kTransferBytes);
  for (unsigned block = 0; block < 2; ++block) {
    std::memset(buffer_, 0, kTransferBytes);
    const TransferOutcome outcome = readBlock(file, buffer_);
    ASSERT_TRUE(outcome.ok);
    ASSERT_EQ(outcome.bytes, kTransferBytes);
    // Only the first and last byte of each block are compared with the regenerated pattern.
    const unsigned char first = buffer_[0], last = buffer_[kTransferBytes - 1];
    fillBuffer(block);
    EXPECT_EQ(first, buffer_[0]);
    EXPECT_EQ(last, buffer_[kTransferBytes - 1]);
  }
  // A read at the end of the file succeeds with a count of zero.
  const TransferOutcome end = readBlock(file, buffer_);
  EXPECT_TRUE(end.ok);
  EXPECT_EQ(end.bytes, 0u);
  closeFile(file);
}

TEST_F(DataFiles, CachedTransfersWhereDirectOnesAreRefused) {
  // A file system that refuses O_DIRECT leaves the handle without it; the
  // transfers then go through the cache with a flush after each write.
  auto withoutDirect = [](FileHandle file) {
    // F_SETFL clears O_DIRECT on the open handle, as on a file system that refused it.
    EXPECT_EQ(fcntl(file, F_SETFL, fcntl(file, F_GETFL) & ~O_DIRECT), 0);
    return file;
  };
  FileHandle file = withoutDirect(openDataFile("T:\\KRV00001.BIN", FileAccess::Fill));
  for (unsigned block = 0; block < 2; ++block) {
    fillBuffer(block);
    const TransferOutcome outcome = writeBlock(file, buffer_);
    ASSERT_TRUE(outcome.ok);
    ASSERT_EQ(outcome.bytes, kTransferBytes);
  }
  closeFile(file);
  // Cutting the file to one block plus 77 bytes makes the reads give a full block, then 77 bytes,
  // then 0.
  ASSERT_EQ(truncate(pathOf("KRV00001.BIN").c_str(), kTransferBytes + 77), 0);
  file = withoutDirect(openDataFile("T:\\KRV00001.BIN", FileAccess::Verify));
  const std::uint32_t expected[] = {kTransferBytes, 77, 0};
  for (unsigned block = 0; block < 3; ++block) {
    const TransferOutcome outcome = readBlock(file, buffer_);
    ASSERT_TRUE(outcome.ok);
    ASSERT_EQ(outcome.bytes, expected[block]);
    if (outcome.bytes == 0) break;
    const unsigned char tail = buffer_[outcome.bytes - 1];
    fillBuffer(block);
    EXPECT_EQ(tail, buffer_[outcome.bytes - 1]);
  }
  closeFile(file);
}

// Reopening for Fill must keep all three blocks.
TEST_F(DataFiles, FillOpenKeepsExistingContent) {
  writeBlocks("T:\\KRV00002.BIN", 3);
  FileHandle file = openDataFile("T:\\KRV00002.BIN", FileAccess::Fill);
  ASSERT_NE(file, kNoFile);
  EXPECT_EQ(fileSizeLow(file), 3 * kTransferBytes) << "opening for filling must not truncate";
  closeFile(file);
}

TEST_F(DataFiles, ReadOfAnUnalignedTailGivesTheShortCount) {
  // Sizes whose tails are not whole 4096-byte pages: under a page, a page plus 100, a block plus
  // 5000, and one byte short of two blocks.
  const std::size_t sizes[] = {100, 4096 + 100, kTransferBytes + 5000, 2 * kTransferBytes - 1};
  for (std::size_t size : sizes) {
    korvel_test::emptyTestDrive();
    writeBlocks("T:\\KRV00001.BIN", 2);
    ASSERT_EQ(truncate(pathOf("KRV00001.BIN").c_str(), static_cast<off_t>(size)), 0);
    FileHandle file = openDataFile("T:\\KRV00001.BIN", FileAccess::Verify);
    ASSERT_NE(file, kNoFile);
    std::size_t total = 0;
    for (unsigned block = 0;; ++block) {
      // Filling with 0xEE first means that a read reporting more bytes than it delivered would
      // leave a wrong tail byte.
      std::memset(buffer_, 0xEE, kTransferBytes);
      const TransferOutcome outcome = readBlock(file, buffer_);
      ASSERT_TRUE(outcome.ok) << size;
      if (outcome.bytes == 0) break;
      // Each read gives a full block or what remains; for kTransferBytes + 5000 that is a full
      // block, then 5000, then 0.
      ASSERT_EQ(outcome.bytes, std::min(kTransferBytes, size - total)) << size;
      const unsigned char tail = buffer_[outcome.bytes - 1];
      fillBuffer(block);
      EXPECT_EQ(tail, buffer_[outcome.bytes - 1]) << size;
      total += outcome.bytes;
      // No size here needs more than three reads, so a read loop that never reached the end fails
      // here.
      ASSERT_LE(block, 2u);
    }
    EXPECT_EQ(total, size);
    closeFile(file);
  }
}

TEST_F(DataFiles, SizeIsTheLowThirtyTwoBits) {
  const std::string path = pathOf("KRV00001.BIN");
  const int fd = open(path.c_str(), O_CREAT | O_WRONLY, 0644);
  ASSERT_GE(fd, 0);
  // The file is 2^32 + 12288 bytes and sparse, so it takes no room. fileSizeLow drops the bits
  // above 32 and gives 12288.
  ASSERT_EQ(ftruncate(fd, (off_t{1} << 32) + 4096 * 3), 0);  // sparse
  close(fd);
  FileHandle file = openDataFile("T:\\KRV00001.BIN", FileAccess::Size);
  ASSERT_NE(file, kNoFile);
  EXPECT_EQ(fileSizeLow(file), 4096u * 3);
  closeFile(file);
}

TEST_F(DataFiles, SizeAndVerifyNeedAnExistingFileFillCreatesIt) {
  EXPECT_EQ(openDataFile("T:\\KRV00009.BIN", FileAccess::Size), kNoFile);
  EXPECT_EQ(openDataFile("T:\\KRV00009.BIN", FileAccess::Verify), kNoFile);
  EXPECT_FALSE(fileExists("T:\\KRV00009.BIN"));
  // Only Fill creates a missing file.
  FileHandle file = openDataFile("T:\\KRV00009.BIN", FileAccess::Fill);
  ASSERT_NE(file, kNoFile);
  closeFile(file);
  EXPECT_TRUE(fileExists("T:\\KRV00009.BIN"));
  struct stat info;
  ASSERT_EQ(stat(pathOf("KRV00009.BIN").c_str(), &info), 0);
  // Clearing the 0022 bits on both sides checks the mode 0644 whatever group and other write bits
  // the umask left.
  EXPECT_EQ(info.st_mode & 0777 & ~0022u, 0644u & ~0022u);
}

// A link under a data file's name fails every kind of open, whether its target is missing or
// present, and Fill must not create the target through it.
TEST_F(DataFiles, LinkInADataFilesPlaceIsNeverFollowed) {
  const std::string target = pathOf("target");
  ASSERT_EQ(symlink(target.c_str(), pathOf("KRV00001.BIN").c_str()), 0);
  for (FileAccess access : {FileAccess::Fill, FileAccess::Size, FileAccess::Verify})
    EXPECT_EQ(openDataFile("T:\\KRV00001.BIN", access), kNoFile);
  EXPECT_TRUE(fileExists("T:\\KRV00001.BIN")) << "a dangling link is something under that name";
  struct stat info;
  EXPECT_NE(lstat(target.c_str(), &info), 0) << "Fill created the link's target";

  // Also when the target exists.
  korvel_test::writeFileAt(target, "x");
  for (FileAccess access : {FileAccess::Fill, FileAccess::Size, FileAccess::Verify})
    EXPECT_EQ(openDataFile("T:\\KRV00001.BIN", access), kNoFile);
}

TEST_F(DataFiles, DirectoryFifoOrDeviceInADataFilesPlaceFailsTheOpen) {
  ASSERT_EQ(mkdir(pathOf("KRV00001.BIN").c_str(), 0755), 0);
  // A FIFO opened for reading alone would block until a writer came.
  ASSERT_EQ(mkfifo(pathOf("KRV00002.BIN").c_str(), 0644), 0);
  // Like /dev/null; only root may make it, so without root it is left out.
  const bool haveDevice = mknod(pathOf("KRV00003.BIN").c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0;
  // Without root the third name repeats the directory, so the loop keeps its shape.
  for (const char* name : {"T:\\KRV00001.BIN", "T:\\KRV00002.BIN", haveDevice ? "T:\\KRV00003.BIN" : "T:\\KRV00001.BIN"})
    for (FileAccess access : {FileAccess::Fill, FileAccess::Size, FileAccess::Verify})
      EXPECT_EQ(openDataFile(name, access), kNoFile) << name;
}

// removeFile reports true only when it deleted something, and refuses the name "..".
TEST_F(DataFiles, RemoveDeletesOnlyWhatIsThere) {
  writeBlocks("T:\\KRV00001.BIN", 1);
  EXPECT_TRUE(removeFile("T:\\KRV00001.BIN"));
  EXPECT_FALSE(fileExists("T:\\KRV00001.BIN"));
  EXPECT_FALSE(removeFile("T:\\KRV00001.BIN"));
  EXPECT_FALSE(removeFile("T:\\.."));
}

TEST_F(DataFiles, UnknownLettersAndBadNamesTouchNothing) {
  // An unknown letter, a name without a backslash after the colon, a name with a slash, and "."
  // are each rejected alike by open, exists and remove.
  for (const char* name : {"Q:\\KRV00001.BIN", "T:KRV00001.BIN", "T:\\sub/KRV00001.BIN", "T:\\."}) {
    EXPECT_EQ(openDataFile(name, FileAccess::Fill), kNoFile) << name;
    EXPECT_FALSE(fileExists(name)) << name;
    EXPECT_FALSE(removeFile(name)) << name;
  }
  // Null names give false and kNoFile.
  EXPECT_FALSE(fileExists(nullptr));
  EXPECT_EQ(openDataFile(nullptr, FileAccess::Size), kNoFile);
}

TEST_F(DataFiles, TransfersOnNoFileFail) {
  // Transfers on kNoFile report failure, and its size reads as 0.
  EXPECT_FALSE(readBlock(kNoFile, buffer_).ok);
  EXPECT_FALSE(writeBlock(kNoFile, buffer_).ok);
  EXPECT_EQ(fileSizeLow(kNoFile), 0u);
}

}  // namespace
