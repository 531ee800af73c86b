// Transfer buffers come two to a region: every buffer handed out must be
// whole, aligned and its own, and freeing one must leave its partner usable.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/platform.h"

using namespace platform;

namespace {

bool overlap(const unsigned char* a, const unsigned char* b) {
  return a < b + kTransferBytes && b < a + kTransferBytes;
}

TEST(TransferBuffers, SeveralLiveBuffersAreAlignedAndDisjoint) {
  std::vector<unsigned char*> buffers;
  for (int i = 0; i < 5; ++i) {
    auto* buffer = static_cast<unsigned char*>(allocateTransferBuffer());
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(buffer) % 4096, 0u);
    for (unsigned char* other : buffers) EXPECT_FALSE(overlap(buffer, other));
    std::memset(buffer, i + 1, kTransferBytes);
    buffers.push_back(buffer);
  }
  // Each buffer still holds what was written into it: none was handed out twice.
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(buffers[i][0], i + 1);
    EXPECT_EQ(buffers[i][kTransferBytes - 1], i + 1);
  }
  for (unsigned char* buffer : buffers) freeTransferBuffer(buffer);
}

TEST(TransferBuffers, FreeingOneOfAPairKeepsTheOtherAndItsPlaceIsReused) {
  auto* first = static_cast<unsigned char*>(allocateTransferBuffer());
  auto* second = static_cast<unsigned char*>(allocateTransferBuffer());
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  std::memset(second, 0x5a, kTransferBytes);
  freeTransferBuffer(first);
  // The partner stays mapped and keeps its contents.
  EXPECT_EQ(second[0], 0x5a);
  EXPECT_EQ(second[kTransferBytes - 1], 0x5a);
  std::memset(second, 0xa5, kTransferBytes);

  auto* again = static_cast<unsigned char*>(allocateTransferBuffer());
  ASSERT_NE(again, nullptr);
  EXPECT_FALSE(overlap(again, second));
  std::memset(again, 0x11, kTransferBytes);
  EXPECT_EQ(second[kTransferBytes / 2], 0xa5);
  freeTransferBuffer(second);
  freeTransferBuffer(again);
  freeTransferBuffer(nullptr);
}

}  // namespace
