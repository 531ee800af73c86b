// btrfs's extent map placed on its device through the chunk tree: the
// chunks below are those of a 600 MiB volume as mkfs.btrfs made it (data
// chunks 42 MiB further on on the device than in btrfs's own addresses).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/linux/btrfs_places.h"

using platform::FileExtent;
using platform::linux_layer::ChunkPlace;
using platform::linux_layer::placeOnDevice;

namespace {

constexpr std::uint64_t kMiB = 1048576;

const std::vector<ChunkPlace> kChunks = {
    {13631488, 8388608, 13631488},    // data, at its own address
    {22020096, 8388608, 22020096},    // system (DUP): the first copy
    {30408704, 33554432, 38797312},   // metadata (DUP)
    {63963136, 67108864, 105906176},  // data chunks from here on, 67108864 apart
    {131072000, 67108864, 173015040},
    {198180864, 67108864, 240123904},
    {265289728, 67108864, 307232768},
};

struct Case {
  const char* what;
  std::vector<FileExtent> extents;
  bool placed;
  std::vector<FileExtent> expected;
};

TEST(BtrfsPlaces, ExtentsArePlacedThroughTheirChunks) {
  const Case cases[] = {
      {"inside one chunk", {{0, 63963136 + kMiB, 4 * kMiB}}, true, {{0, 105906176 + kMiB, 4 * kMiB}}},
      {"at its own address", {{0, 13631488, 8388608}}, true, {{0, 13631488, 8388608}}},
      // A file from btrfs's 61 MiB to its 260 MiB: split at each chunk's
      // end, and its last byte at the device's 300 MiB.
      {"over three chunk ends",
       {{8 * kMiB, 63963136, 199 * kMiB}},
       true,
       {{8 * kMiB, 105906176, 67108864},
        {8 * kMiB + 67108864, 173015040, 67108864},
        {8 * kMiB + 2 * 67108864, 240123904, 67108864},
        {8 * kMiB + 3 * 67108864, 307232768, 199 * kMiB - 3 * 67108864}}},
      {"two extents", {{0, 131072000, kMiB}, {kMiB, 13631488, kMiB}}, true,
       {{0, 173015040, kMiB}, {kMiB, 13631488, kMiB}}},
      {"before the first chunk", {{0, 4096, 4096}}, false, {}},
      {"past the last chunk", {{0, 265289728 + 67108864, 4096}}, false, {}},
      {"running past the last chunk", {{0, 265289728 + 67108864 - 4096, 8192}}, false, {}},
      {"no extents", {}, true, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<FileExtent> extents = c.extents;
    EXPECT_EQ(placeOnDevice(kChunks, &extents), c.placed);
    const std::vector<FileExtent>& expected = c.placed ? c.expected : c.extents;
    ASSERT_EQ(extents.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(extents[i].fileOffset, expected[i].fileOffset);
      EXPECT_EQ(extents[i].deviceOffset, expected[i].deviceOffset);
      EXPECT_EQ(extents[i].length, expected[i].length);
    }
  }
}

}  // namespace
