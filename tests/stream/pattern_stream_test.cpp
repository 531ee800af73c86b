#include <cstring>
#include <random>

#include "tests/stream/pattern_test_support.h"

namespace {

const std::uint8_t kFirstBytes[16] = {0xe6, 0x16, 0x51, 0x1b, 0xaa, 0x49, 0x10, 0x95,
                                      0xb0, 0x00, 0x8d, 0xd8, 0x5e, 0x82, 0xc7, 0x1e};

TEST(PatternStream, ReferenceBeginsWithTheKnownBytes) {
  std::vector<std::uint8_t> block(kTestBlockBytes);
  PatternGenerator generator;
  seedForPass(&generator);
  fillBlockReference(&generator, block.data());
  EXPECT_EQ(0, std::memcmp(block.data(), kFirstBytes, sizeof kFirstBytes));
}

TEST(PatternStream, FillThenCheckAfterFreshSeedsAgrees) {
  constexpr int kBlocks = 3;
  std::vector<std::uint8_t> data(kBlocks * kTestBlockBytes);
  PatternGenerator generator;
  seedForPass(&generator);
  for (int b = 0; b < kBlocks; ++b) fillBlock(&generator, data.data() + b * kTestBlockBytes);
  EXPECT_EQ(0, std::memcmp(data.data(), kFirstBytes, sizeof kFirstBytes));
  seedForPass(&generator);
  for (int b = 0; b < kBlocks; ++b) {
    EXPECT_TRUE(checkBlock(&generator, data.data() + b * kTestBlockBytes)) << "block " << b;
  }
}

// Spot checks read a piece of a block: the piece's words are the block's
// first words, a change anywhere in them is found, and the stream goes on
// exactly past the words checked.
TEST(PatternStream, APieceChecksLikeTheStartOfItsBlock) {
  constexpr std::uint32_t kPieceWords = 16384;
  std::vector<std::uint8_t> block(kTestBlockBytes);
  PatternGenerator start;
  seedForPass(&start);
  PatternGenerator generator = start;
  fillBlock(&generator, block.data());
  PatternGenerator checker = start;
  EXPECT_TRUE(checkWords(&checker, block.data(), kPieceWords));
  expectSameState(jumpAhead(start, kPieceWords), checker);
  for (std::size_t at : {std::size_t{0}, std::size_t{4 * kPieceWords - 1}}) {
    SCOPED_TRACE(at);
    std::vector<std::uint8_t> damaged = block;
    damaged[at] ^= 0x10;
    checker = start;
    EXPECT_FALSE(checkWords(&checker, damaged.data(), kPieceWords));
  }
  // A change past the piece is not the piece's business.
  block[4 * kPieceWords] ^= 0x10;
  checker = start;
  EXPECT_TRUE(checkWords(&checker, block.data(), kPieceWords));
}

TEST(PatternStream, TheChosenPathIsAvailable) {
  EXPECT_TRUE(patternPathAvailable(fastestPatternPath()));
}

using PatternPathStream = PatternPathTest;

TEST_P(PatternPathStream, BeginsWithTheKnownBytes) {
  std::vector<std::uint8_t> block(kTestBlockBytes);
  PatternGenerator generator;
  seedForPass(&generator);
  fillBlockWith(GetParam(), &generator, block.data());
  EXPECT_EQ(0, std::memcmp(block.data(), kFirstBytes, sizeof kFirstBytes));
}

// Several passes from the seed and from arbitrary states, many blocks each,
// on buffers that are not vector aligned: every byte and every state after
// every block must be those of the one-word-at-a-time loop.
TEST_P(PatternPathStream, MatchesTheReferenceBlockForBlock) {
  constexpr int kPasses = 3;
  constexpr int kBlocksPerPass = 12;
  std::vector<std::uint8_t> fastBuffer(kTestBlockBytes + 64), referenceBuffer(kTestBlockBytes);
  std::mt19937 random(2024);
  for (int pass = 0; pass < kPasses; ++pass) {
    PatternGenerator fast, reference;
    if (pass == 0) {
      seedForPass(&reference);
    } else {
      reference = randomState(random);
    }
    fast = reference;
    PatternGenerator checking = reference;
    for (int b = 0; b < kBlocksPerPass; ++b) {
      SCOPED_TRACE(testing::Message() << "pass " << pass << " block " << b);
      std::uint8_t* block = fastBuffer.data() + (b % 4) * 3;  // offsets 0, 3, 6, 9
      fillBlockWith(GetParam(), &fast, block);
      fillBlockReference(&reference, referenceBuffer.data());
      ASSERT_EQ(0, std::memcmp(block, referenceBuffer.data(), kTestBlockBytes));
      expectSameState(reference, fast);
      EXPECT_TRUE(checkBlockWith(GetParam(), &checking, referenceBuffer.data()));
      expectSameState(reference, checking);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(AllPaths, PatternPathStream, KORVEL_ALL_PATTERN_PATHS);

}  // namespace
