// Jump-ahead for the xorshift128 stream. One step is linear over GF(2) on
// the 128 state bits, so n steps are one 128x128 bit matrix, found by
// repeated squaring. The lane paths need the matrix for one lane's length.
#include "engine/pattern_paths.h"

namespace {

constexpr int kStateBits = 128;

// Column j is the image of state bit j (bits 0-31 are x, 32-63 y, 64-95 z,
// 96-127 w), so a product with a state is the XOR of the columns of its set
// bits.
struct StepMatrix {
  PatternGenerator column[kStateBits];
};

std::uint32_t& wordOf(PatternGenerator& state, int index) {
  switch (index) {
    case 0: return state.x;
    case 1: return state.y;
    case 2: return state.z;
    default: return state.w;
  }
}

void xorInto(PatternGenerator& target, const PatternGenerator& source) {
  target.x ^= source.x;
  target.y ^= source.y;
  target.z ^= source.z;
  target.w ^= source.w;
}

PatternGenerator apply(const StepMatrix& matrix, PatternGenerator state) {
  PatternGenerator result;
  for (int word = 0; word < 4; ++word) {
    std::uint32_t bits = wordOf(state, word);
    for (int bit = 0; bit < 32; ++bit) {
      if ((bits >> bit) & 1u) xorInto(result, matrix.column[32 * word + bit]);
    }
  }
  return result;
}

// (a * b) applies b first, then a.
StepMatrix multiply(const StepMatrix& a, const StepMatrix& b) {
  StepMatrix product;
  for (int j = 0; j < kStateBits; ++j) product.column[j] = apply(a, b.column[j]);
  return product;
}

PatternGenerator unitState(int bit) {
  PatternGenerator state;
  wordOf(state, bit / 32) = 1u << (bit % 32);
  return state;
}

StepMatrix identityMatrix() {
  StepMatrix matrix;
  for (int j = 0; j < kStateBits; ++j) matrix.column[j] = unitState(j);
  return matrix;
}

StepMatrix oneStepMatrix() {
  StepMatrix matrix;
  for (int j = 0; j < kStateBits; ++j) {
    PatternGenerator state = unitState(j);
    patternStep(state.x, state.y, state.z, state.w);
    matrix.column[j] = state;
  }
  return matrix;
}

StepMatrix stepsMatrix(std::uint64_t steps) {
  StepMatrix result = identityMatrix();
  StepMatrix square = oneStepMatrix();
  while (steps != 0) {
    if (steps & 1u) result = multiply(square, result);
    steps >>= 1;
    if (steps != 0) square = multiply(square, square);
  }
  return result;
}

// One lane's length for each lane count a path uses, built once on first
// use (a function-local static, so the first use may come from any thread).
struct LaneJumps {
  StepMatrix quarter;    // 4 lanes
  StepMatrix eighth;     // 8 lanes
  StepMatrix sixteenth;  // 16 lanes
};

const LaneJumps& laneJumps() {
  static const LaneJumps jumps = {stepsMatrix(kPatternWordsPerBlock / 4),
                                  stepsMatrix(kPatternWordsPerBlock / 8),
                                  stepsMatrix(kPatternWordsPerBlock / 16)};
  return jumps;
}

}  // namespace

PatternGenerator jumpAhead(const PatternGenerator& state, std::uint64_t steps) {
  return apply(stepsMatrix(steps), state);
}

void laneStartStates(const PatternGenerator& start, int laneCount, PatternGenerator* lanes) {
  const LaneJumps& jumps = laneJumps();
  const StepMatrix& laneLength = laneCount == 4   ? jumps.quarter
                                 : laneCount == 8 ? jumps.eighth
                                                  : jumps.sixteenth;
  lanes[0] = start;
  for (int i = 1; i < laneCount; ++i) lanes[i] = apply(laneLength, lanes[i - 1]);
}
