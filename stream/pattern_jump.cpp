// Jump-ahead for the xorshift128 stream. One step is linear over GF(2) on
// the 128 state bits, so n steps are one 128x128 bit matrix, found by
// repeated squaring. The lane paths need the matrix for one lane's length.
#include "stream/pattern_matrix.h"
#include "stream/pattern_paths.h"

namespace {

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

}  // namespace

PatternGenerator applyMatrix(const StepMatrix& matrix, PatternGenerator state) {
  PatternGenerator result;
  for (int word = 0; word < 4; ++word) {
    std::uint32_t bits = wordOf(state, word);
    for (int bit = 0; bit < 32; ++bit) {
      if ((bits >> bit) & 1u) xorInto(result, matrix.column[32 * word + bit]);
    }
  }
  return result;
}

StepMatrix multiplyMatrices(const StepMatrix& a, const StepMatrix& b) {
  StepMatrix product;
  for (int j = 0; j < kStateBits; ++j) product.column[j] = applyMatrix(a, b.column[j]);
  return product;
}

namespace {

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

}  // namespace

StepMatrix stepsMatrix(std::uint64_t steps) {
  StepMatrix result = identityMatrix();
  StepMatrix square = oneStepMatrix();
  while (steps != 0) {
    if (steps & 1u) result = multiplyMatrices(square, result);
    steps >>= 1;
    if (steps != 0) square = multiplyMatrices(square, square);
  }
  return result;
}

namespace {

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
  return applyMatrix(stepsMatrix(steps), state);
}

void laneStartStates(const PatternGenerator& start, int laneCount, PatternGenerator* lanes) {
  const LaneJumps& jumps = laneJumps();
  const StepMatrix& laneLength = laneCount == 4   ? jumps.quarter
                                 : laneCount == 8 ? jumps.eighth
                                                  : jumps.sixteenth;
  lanes[0] = start;
  for (int i = 1; i < laneCount; ++i) lanes[i] = applyMatrix(laneLength, lanes[i - 1]);
}
