// Small files read whole (fill records, the probe's journal): every byte,
// across the read chunks, and nothing over the limit.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/linux/whole_file.h"
#include "temp_tree.h"

using platform::linux_layer::readWholeFile;

namespace {

struct Case {
  std::size_t bytes;
  std::size_t limit;
  bool read;
};

// Bytes of every value, NUL among them, that differ from chunk to chunk.
std::string contentOf(std::size_t bytes) {
  std::string text(bytes, '\0');
  for (std::size_t i = 0; i < bytes; ++i) text[i] = static_cast<char>((i * 7 + i / 65536) % 256);
  return text;
}

TEST(WholeFile, ReadsEveryByteUpToTheLimit) {
  const std::string folder = korvel_test::makeTempDirectory();
  const Case cases[] = {
      {0, 0, true},
      {1, 0, false},
      {100, 100, true},
      {100, 99, false},
      {65536, 65536, true},      // exactly one chunk
      {65537, 65536, false},     // one byte into the next
      {200000, 200000, true},    // several chunks, the last a short one
      {200000, 199999, false},
      {200000, 131072, false},   // over at a chunk's end
      {200000, SIZE_MAX, true},  // no limit
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.bytes) + " bytes, limit " + std::to_string(c.limit));
    const std::string path = folder + "/file";
    const std::string bytes = contentOf(c.bytes);
    korvel_test::writeFileAt(path, bytes);
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    std::string content = "before";
    EXPECT_EQ(readWholeFile(fd, c.limit, &content), c.read);
    close(fd);
    // A file over the limit leaves the caller's text as it was.
    EXPECT_TRUE(content == (c.read ? bytes : std::string("before")));
  }
  korvel_test::removeTree(folder);
}

TEST(WholeFile, AReadErrorIsNoContent) {
  // A folder opens but cannot be read (EISDIR).
  const std::string folder = korvel_test::makeTempDirectory();
  const int fd = open(folder.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  std::string content = "before";
  EXPECT_FALSE(readWholeFile(fd, SIZE_MAX, &content));
  EXPECT_EQ(content, "before");
  close(fd);
  korvel_test::removeTree(folder);
}

}  // namespace
