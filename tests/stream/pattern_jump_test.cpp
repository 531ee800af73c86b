/*
 * Checks jumpAhead against plain one-word stepping over small, power-of-two and odd step counts
 * from random states, and checks that laneStartStates spaces each lane's start state evenly
 * through one block.
 */
#include "tests/stream/pattern_test_support.h"

namespace {

PatternGenerator stepped(PatternGenerator state, std::uint64_t steps) {
  for (std::uint64_t i = 0; i < steps; ++i) patternStep(state.x, state.y, state.z, state.w);
  return state;
}

TEST(PatternJump, MatchesSteppingOneByOne) {
  std::mt19937 random(7);
  for (std::uint64_t steps : {0ull, 1ull, 2ull, 3ull, 4ull, 5ull, 31ull, 32ull, 33ull, 1000ull,
                              16384ull, 32768ull, 65536ull, 262144ull, 300001ull}) {
    SCOPED_TRACE(steps);
    PatternGenerator start = randomState(random);
    expectSameState(stepped(start, steps), jumpAhead(start, steps));
  }
}

// The tables built for the lane paths: lane i must start exactly i lane
// lengths further on.
TEST(PatternJump, LaneStartsAreWholeLanesApart) {
  PatternGenerator seeded;
  seedForPass(&seeded);
  for (int laneCount : {4, 8, 16}) {
    SCOPED_TRACE(laneCount);
    PatternGenerator lanes[16];
    laneStartStates(seeded, laneCount, lanes);
    PatternGenerator expected = seeded;
    for (int i = 0; i < laneCount; ++i) {
      expectSameState(expected, lanes[i]);
      // Each lane covers kPatternWordsPerBlock / laneCount words, so the next lane starts that
      // many single steps further on.
      expected = stepped(expected, kPatternWordsPerBlock / laneCount);
    }
  }
}

}  // namespace
