// Byte figures of a volume as four 32-bit counts.
#include <gtest/gtest.h>

#include <cstdint>

#include "platform/linux/free_space.h"

using platform::DiskCounts;
using platform::linux_layer::diskCountsFromBlocks;

namespace {

// Bytes per cluster, widened to 64 bits before the multiply so large clusters cannot overflow.
std::uint64_t clusterBytes(const DiskCounts& c) {
  return std::uint64_t{c.sectorsPerCluster} * c.bytesPerSector;
}

// One volume's block size and block counts, with a label printed on failure.
struct Volume {
  const char* what;
  std::uint64_t blockBytes, freeBlocks, totalBlocks;
};

// 2^40 bytes.
constexpr std::uint64_t kTiB = 1ull << 40;

TEST(DiskCounts, ProductsGiveTheExactBytes) {
  // Some totals pass 2^32 blocks; 20 TiB of 4096-byte blocks is 5368709120. Those counts fit in 32
  // bits only if the cluster grows, and the bytes must still come out exact.
  const Volume volumes[] = {
      {"8 GiB stick, 4 KiB blocks", 4096, 1234567, 2097152},
      {"FAT32 card, 32 KiB clusters", 32768, 1000, 950000},
      {"empty file system", 4096, 0, 0},
      {"full file system", 4096, 0, 1000},
      {"odd block size", 1000, 77, 99},
      {"1 KiB blocks", 1024, 3, 5},
      {"just under 16 TiB", 4096, 5, 0xffffffffull},
      {"20 TiB, even counts", 4096, 20 * kTiB / 4096 - 2, 20 * kTiB / 4096},
      {"64 TiB", 4096, 64 * kTiB / 4096 - 8000, 64 * kTiB / 4096},
      {"2^31 clusters", 4096, 1ull << 31, 1ull << 31},
      {"odd counts past 2^32 with a common factor", 4096, 3ull * 1500000001ull, 3ull * 1600000001ull},
  };
  for (const Volume& v : volumes) {
    DiskCounts c;
    ASSERT_TRUE(diskCountsFromBlocks(v.blockBytes, v.freeBlocks, v.totalBlocks, &c)) << v.what;
    // Free and total bytes must both be rebuilt exactly, so the chosen cluster has to divide both
    // byte figures.
    EXPECT_EQ(clusterBytes(c) * c.freeClusters, v.blockBytes * v.freeBlocks) << v.what;
    EXPECT_EQ(clusterBytes(c) * c.totalClusters, v.blockBytes * v.totalBlocks) << v.what;
    // The sector is either 512 bytes or the whole block.
    EXPECT_TRUE(c.bytesPerSector == 512 || c.bytesPerSector == v.blockBytes) << v.what;
  }
}

TEST(DiskCounts, SmallVolumesUseTheBlockAsCluster) {
  DiskCounts c;
  // Counts that already fit in 32 bits stay as they are, and the 4096-byte block becomes 8 sectors
  // of 512 bytes.
  ASSERT_TRUE(diskCountsFromBlocks(4096, 10, 20, &c));
  EXPECT_EQ(c.bytesPerSector, 512u);
  EXPECT_EQ(c.sectorsPerCluster, 8u);
  EXPECT_EQ(c.freeClusters, 10u);
  EXPECT_EQ(c.totalClusters, 20u);
}

TEST(DiskCounts, CountsWithoutACommonFactorRoundDownByLessThanACluster) {
  // Two large primes: no cluster size divides both, so exactness is
  // impossible; the figures must never be overstated.
  const std::uint64_t freeBlocks = 4294967311ull, totalBlocks = 8589934609ull;
  DiskCounts c;
  ASSERT_TRUE(diskCountsFromBlocks(4096, freeBlocks, totalBlocks, &c));
  const std::uint64_t cluster = clusterBytes(c);
  // The reported bytes may sit below the true figure but must be less than one cluster short.
  EXPECT_LE(cluster * c.freeClusters, 4096 * freeBlocks);
  EXPECT_GT(cluster * c.freeClusters + cluster, 4096 * freeBlocks);
  EXPECT_LE(cluster * c.totalClusters, 4096 * totalBlocks);
  EXPECT_GT(cluster * c.totalClusters + cluster, 4096 * totalBlocks);
}

TEST(DiskCounts, ZeroBlockSizeFailsWithZeroCounts) {
  // Nonzero starting values show that the failure clears every field.
  DiskCounts c{1, 2, 3, 4};
  EXPECT_FALSE(diskCountsFromBlocks(0, 10, 20, &c));
  EXPECT_EQ(c.sectorsPerCluster, 0u);
  EXPECT_EQ(c.bytesPerSector, 0u);
  EXPECT_EQ(c.freeClusters, 0u);
  EXPECT_EQ(c.totalClusters, 0u);
}

}  // namespace
