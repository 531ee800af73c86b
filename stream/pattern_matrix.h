// The stream's step as a linear map. One xorshift128 step is linear over
// GF(2) on the 128 state bits, so any number of steps is one 128x128 bit
// matrix, found by repeated squaring; applying it to a state jumps the
// stream ahead without generating the words in between.
#pragma once

#include <cstdint>

#include "stream/pattern.h"

constexpr int kStateBits = 128;

// Column j is the image of state bit j (bits 0-31 are x, 32-63 y, 64-95 z,
// 96-127 w), so a product with a state is the XOR of the columns of its set
// bits.
struct StepMatrix {
  PatternGenerator column[kStateBits];
};

PatternGenerator applyMatrix(const StepMatrix& matrix, PatternGenerator state);

// (a * b) applies b first, then a.
StepMatrix multiplyMatrices(const StepMatrix& a, const StepMatrix& b);

// The matrix of `steps` steps.
StepMatrix stepsMatrix(std::uint64_t steps);

// The same map as sixteen byte-indexed tables (64 KiB): applying it is
// sixteen lookups, for jumps taken once per page or per block.
struct ByteJumpTable {
  PatternGenerator entry[16][256];
};

void buildByteJumpTable(const StepMatrix& matrix, ByteJumpTable* table);

inline PatternGenerator applyByteTable(const ByteJumpTable& table, const PatternGenerator& state) {
  const std::uint32_t words[4] = {state.x, state.y, state.z, state.w};
  PatternGenerator result;
  for (int byte = 0; byte < 16; ++byte) {
    const PatternGenerator& part = table.entry[byte][(words[byte / 4] >> (8 * (byte % 4))) & 0xFFu];
    result.x ^= part.x;
    result.y ^= part.y;
    result.z ^= part.z;
    result.w ^= part.w;
  }
  return result;
}

inline bool sameState(const PatternGenerator& a, const PatternGenerator& b) {
  return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w;
}

// The state after seedForPass and `words` steps: the next output is word
// `words` of the data set (counted from 0). Built on tables of the
// power-of-two jumps, made once on first use.
PatternGenerator streamStateAt(std::uint64_t words);
