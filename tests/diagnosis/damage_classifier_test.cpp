// Naming the damage of single blocks, on plain buffers.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "diagnosis/damage_classifier.h"
#include "stream/pattern_matrix.h"
#include "stream/pattern_paths.h"
#include "stream/stream_index.h"

namespace {

constexpr std::uint64_t kBlock = 1048576;
constexpr std::uint64_t kBlockWords = kBlock / 4;
constexpr std::uint64_t kSetBlocks = 3000;  // the data set these tests verify

// `bytes` bytes of the stream from word position `word` on.
std::vector<std::uint8_t> streamAt(std::uint64_t word, std::size_t bytes) {
  std::vector<std::uint8_t> data(bytes + kBlock);
  PatternGenerator generator = streamStateAt(word);
  for (std::size_t at = 0; at < bytes; at += kBlock) fillBlockReference(&generator, data.data() + at);
  data.resize(bytes);
  return data;
}

class Classify : public ::testing::Test {
 protected:
  void SetUp() override { beginClassifier(&classifier, kSetBlocks * kBlockWords); }
  BlockDamage classify(std::uint64_t blockIndex, const std::vector<std::uint8_t>& block) {
    return classifyDamagedBlock(&classifier, blockIndex, streamStateAt(blockIndex * kBlockWords), block.data());
  }
  DamageClassifier classifier;
};

TEST_F(Classify, UniformBlocksAreDroppedWrites) {
  EXPECT_EQ(classify(7, std::vector<std::uint8_t>(kBlock, 0x00)).kind, DamageClass::zeros);
  EXPECT_EQ(classify(7, std::vector<std::uint8_t>(kBlock, 0xFF)).kind, DamageClass::ones);
}

// Pages of zeros after good pages (a block cut where the drive's real
// capacity ends) are dropped writes too; zeros mixed with foreign data are not.
TEST_F(Classify, GoodPagesThenZerosAreZeros) {
  std::vector<std::uint8_t> block = streamAt(40 * kBlockWords, kBlock);
  std::memset(block.data() + 37 * 4096, 0, kBlock - 37 * 4096);
  BlockDamage damage = classify(40, block);
  EXPECT_EQ(damage.kind, DamageClass::zeros);
  EXPECT_EQ(damage.firstPage, 37u);

  std::mt19937 random(3);
  for (int i = 0; i < 4096; ++i) block[i] = static_cast<std::uint8_t>(random());
  EXPECT_EQ(classify(40, block).kind, DamageClass::other);
}

TEST_F(Classify, FewFlippedBitsAreCountedExactly) {
  struct Case {
    std::vector<std::uint32_t> bitsToFlip;  // bit numbers within the block
    DamageClass kind;
    std::uint32_t firstPage;
  };
  std::vector<std::uint32_t> limit, overLimit;
  for (std::uint32_t i = 0; i < kBitErrorLimit; ++i) limit.push_back(i * 16381 + 5);
  overLimit = limit;
  overLimit.push_back(8 * kBlock - 1);
  const Case cases[] = {
      {{0}, DamageClass::bitErrors, 0},
      {{8 * kBlock - 1}, DamageClass::bitErrors, 255},
      {{70000, 70001, 5000000, 8000000}, DamageClass::bitErrors, 2},
      {limit, DamageClass::bitErrors, 0},
      {overLimit, DamageClass::other, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bitsToFlip.size());
    std::vector<std::uint8_t> block = streamAt(11 * kBlockWords, kBlock);
    for (std::uint32_t bit : c.bitsToFlip) block[bit / 8] ^= static_cast<std::uint8_t>(1u << (bit % 8));
    BlockDamage damage = classify(11, block);
    EXPECT_EQ(damage.kind, c.kind);
    if (c.kind == DamageClass::bitErrors) {
      EXPECT_EQ(damage.bits, c.bitsToFlip.size());
      EXPECT_EQ(damage.firstPage, c.firstPage);
    }
  }
}

// A wrapping drive: the block shows data written to another place of the
// set, from any page boundary on, and that place is found.
TEST_F(Classify, ForeignStreamDataIsAliasedWithItsSource) {
  struct Case {
    std::uint64_t block;
    std::uint32_t firstForeignPage;
    std::uint64_t sourceWord;  // where the foreign pages' data begins
  };
  const Case cases[] = {
      {5, 0, 2900 * kBlockWords},                  // a later block, whole
      {2999, 0, 12 * kBlockWords},                 // an earlier one
      {100, 100, 1300 * kBlockWords + 77 * 1024},  // not block-aligned, from page 100
      {0, 255, 2999 * kBlockWords + 255 * 1024},   // the set's very last page
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.block);
    beginClassifier(&classifier, kSetBlocks * kBlockWords);
    std::vector<std::uint8_t> block = streamAt(c.block * kBlockWords, kBlock);
    const std::size_t foreignBytes = kBlock - 4096 * c.firstForeignPage;
    std::vector<std::uint8_t> foreign = streamAt(c.sourceWord, foreignBytes);
    std::memcpy(block.data() + 4096 * c.firstForeignPage, foreign.data(), foreignBytes);
    BlockDamage damage = classify(c.block, block);
    EXPECT_EQ(damage.kind, DamageClass::aliased);
    EXPECT_EQ(damage.firstPage, c.firstForeignPage);
    EXPECT_EQ(damage.aliasedPage, c.firstForeignPage);
    EXPECT_EQ(damage.sourceByte, 4 * c.sourceWord);
  }
}

// Once a distance is known, the next blocks at that distance need no search.
TEST_F(Classify, ARunOfAliasedBlocksSearchesOnce) {
  const std::uint64_t distance = 1300 * kBlockWords + 3 * 1024;
  for (std::uint64_t b = 200; b < 232; ++b) {
    BlockDamage damage = classify(b, streamAt(b * kBlockWords + distance, kBlock));
    ASSERT_EQ(damage.kind, DamageClass::aliased);
    EXPECT_EQ(damage.sourceByte, 4 * (b * kBlockWords + distance));
  }
  EXPECT_EQ(classifier.fullSearches, 1u);
  // The other direction: an earlier place's data.
  for (std::uint64_t b = 2000; b < 2004; ++b) {
    BlockDamage damage = classify(b, streamAt(b * kBlockWords - distance, kBlock));
    ASSERT_EQ(damage.kind, DamageClass::aliased);
    EXPECT_EQ(damage.sourceByte, 4 * (b * kBlockWords - distance));
  }
  EXPECT_EQ(classifier.fullSearches, 2u);
}

TEST_F(Classify, DataFromNowhereInTheSetIsOther) {
  // Stream data, but from beyond the end of the set being verified.
  EXPECT_EQ(classify(9, streamAt((kSetBlocks + 50) * kBlockWords, kBlock)).kind, DamageClass::other);
  std::vector<std::uint8_t> noise(kBlock);
  std::mt19937 random(11);
  for (auto& byte : noise) byte = static_cast<std::uint8_t>(random());
  EXPECT_EQ(classify(9, noise).kind, DamageClass::other);
  // Pages whose halves come from two places of the set are no one place's page.
  std::vector<std::uint8_t> block = streamAt(2000 * kBlockWords, kBlock);
  std::vector<std::uint8_t> elsewhere = streamAt(2500 * kBlockWords, kBlock);
  for (std::size_t page = 0; page < 256; ++page) {
    std::memcpy(block.data() + page * 4096 + 2048, elsewhere.data() + page * 4096 + 2048, 2048);
  }
  EXPECT_EQ(classify(9, block).kind, DamageClass::other);
}

TEST(StreamIndex, FindsPositionsAcrossTheSet) {
  for (std::uint64_t setWords : {std::uint64_t{5000}, 3000 * kBlockWords, (std::uint64_t{2} << 40) / 4}) {
    SCOPED_TRACE(setWords);
    StreamIndex index;
    buildStreamIndex(&index, setWords);
    EXPECT_LE(streamIndexBytes(index), std::uint64_t{8} << 20);
    std::mt19937_64 random(setWords);
    std::vector<std::uint64_t> positions = {0, 1, setWords / 2, setWords - 1, setWords};
    for (int i = 0; i < 6; ++i) positions.push_back(random() % setWords);
    for (std::uint64_t position : positions) {
      SCOPED_TRACE(position);
      std::uint64_t found = ~std::uint64_t{0};
      ASSERT_TRUE(findStreamPosition(index, streamStateAt(position), &found));
      EXPECT_EQ(found, position);
    }
    std::uint64_t found = 0;
    EXPECT_FALSE(findStreamPosition(index, streamStateAt(setWords + index.strideWords + 7), &found));
  }
}

TEST(StreamState, JumpsLandWhereSteppingDoes) {
  PatternGenerator stepped;
  seedForPass(&stepped);
  std::uint64_t at = 0;
  for (std::uint64_t target : {std::uint64_t{0}, std::uint64_t{1}, std::uint64_t{4}, std::uint64_t{1023},
                               std::uint64_t{262144}, std::uint64_t{1000003}}) {
    for (; at < target; ++at) patternStep(stepped.x, stepped.y, stepped.z, stepped.w);
    EXPECT_TRUE(sameState(streamStateAt(target), stepped)) << target;
  }
}

}  // namespace
