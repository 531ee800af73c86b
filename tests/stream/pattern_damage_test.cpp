#include <cstring>
#include <random>

#include "tests/stream/pattern_test_support.h"

namespace {

constexpr std::size_t kWordsPerTestBlock = kTestBlockBytes / 4;

// Word positions where a fast path changes lanes or vector rows: the first
// and last word, and both sides of every lane boundary of every path.
std::vector<std::size_t> boundaryWords() {
  std::vector<std::size_t> words = {0, 1, kWordsPerTestBlock - 1};
  for (std::size_t lanes : {4u, 8u, 16u}) {
    std::size_t laneWords = kWordsPerTestBlock / lanes;
    for (std::size_t i = 1; i < lanes; ++i) {
      words.push_back(i * laneWords - 1);
      words.push_back(i * laneWords);
    }
  }
  return words;
}

// Three consecutive blocks of the stream; the middle one gets damaged.
class PatternDamage : public PatternPathTest {
 protected:
  void SetUp() override {
    PatternPathTest::SetUp();
    if (IsSkipped()) return;
    data_.resize(3 * kTestBlockBytes);
    seedForPass(&start_);
    PatternGenerator generator = start_;
    for (int b = 0; b < 3; ++b) {
      fillBlockReference(&generator, data_.data() + b * kTestBlockBytes);
      after_[b] = generator;
    }
  }

  // Checks all three blocks from the start of the stream; the results and
  // states must be those of the undamaged stream except for block 1's
  // result, which is returned.
  bool middleBlockChecks() {
    PatternGenerator generator = start_;
    bool results[3];
    for (int b = 0; b < 3; ++b) {
      results[b] = checkBlockWith(GetParam(), &generator, data_.data() + b * kTestBlockBytes);
      expectSameState(after_[b], generator);
    }
    EXPECT_TRUE(results[0]);
    EXPECT_TRUE(results[2]) << "the block after a damaged one must still check";
    return results[1];
  }

  void flipBit(std::size_t word, int bit) {
    data_[kTestBlockBytes + 4 * word + bit / 8] ^= static_cast<std::uint8_t>(1u << (bit % 8));
  }

  std::vector<std::uint8_t> data_;
  PatternGenerator start_;
  PatternGenerator after_[3];
};

TEST_P(PatternDamage, UndamagedBlocksCheck) { EXPECT_TRUE(middleBlockChecks()); }

TEST_P(PatternDamage, OneFlippedBitAtEveryBoundaryIsFound) {
  for (std::size_t word : boundaryWords()) {
    for (int bit : {0, 31}) {
      SCOPED_TRACE(testing::Message() << "word " << word << " bit " << bit);
      flipBit(word, bit);
      EXPECT_FALSE(middleBlockChecks());
      flipBit(word, bit);
    }
  }
}

TEST_P(PatternDamage, OneFlippedBitAnywhereIsFound) {
  std::mt19937 random(99);
  for (int i = 0; i < 32; ++i) {
    std::size_t word = random() % kWordsPerTestBlock;
    int bit = static_cast<int>(random() % 32);
    SCOPED_TRACE(testing::Message() << "word " << word << " bit " << bit);
    flipBit(word, bit);
    EXPECT_FALSE(middleBlockChecks());
    flipBit(word, bit);
  }
}

// A block with nothing right in it still consumes exactly one block of the
// stream, so the next block lines up.
TEST_P(PatternDamage, WhollyWrongBlockKeepsTheStreamAligned) {
  std::memset(data_.data() + kTestBlockBytes, 0, kTestBlockBytes);
  EXPECT_FALSE(middleBlockChecks());
}

INSTANTIATE_TEST_SUITE_P(AllPaths, PatternDamage, KORVEL_ALL_PATTERN_PATHS);

}  // namespace
