// Inside the pattern generator: the fast ways of producing one block, the
// jump-ahead that lets them split a block into lanes, and a selector so that
// tests and benchmarks can drive each way explicitly.
//
// A block's 262,144 words are cut into equal lanes, one contiguous run of
// the stream each. Every lane starts from the generator state jumped ahead
// to its first word, all lanes step side by side in vector registers, and a
// transpose turns "word n of every lane" into "words n.. of one lane" so that
// each lane writes its own part of the block in order. The bytes written are
// exactly those of the one-word-at-a-time loop.
#pragma once

#include <cstdint>

#include "platform/block_size.h"
#include "stream/pattern.h"

enum class PatternPath { portable, avx2, avx512 };

constexpr int kPatternWordsPerBlock = static_cast<int>(kBlockBytes / 4);

// xorshift128, one step; the output is the new w.
inline std::uint32_t patternStep(std::uint32_t& x, std::uint32_t& y, std::uint32_t& z,
                                 std::uint32_t& w) {
  std::uint32_t t = x ^ (x << 11);
  x = y;
  y = z;
  z = w;
  w = w ^ (w >> 19) ^ t ^ (t >> 8);
  return w;
}

// Whether this processor (and its operating system) can run the path.
bool patternPathAvailable(PatternPath path);

// The fastest available path; fillBlock and checkBlock use it.
PatternPath fastestPatternPath();

// Lanes a path splits one block into.
int patternLaneCount(PatternPath path);

// The named path; the caller makes sure it is available.
void fillBlockWith(PatternPath path, PatternGenerator* generator, std::uint8_t* block);
bool checkBlockWith(PatternPath path, PatternGenerator* generator, const std::uint8_t* block);

// The state `steps` steps after `state`, by squaring the step matrix over
// GF(2); for any count, used by tests to check the lane tables.
PatternGenerator jumpAhead(const PatternGenerator& state, std::uint64_t steps);

// lanes[0] = start, lanes[i] = start jumped ahead by i * (block words / lane
// count). laneCount must be that of a path (4, 8 or 16).
void laneStartStates(const PatternGenerator& start, int laneCount, PatternGenerator* lanes);

// One path each; the vector ones exist on x86-64 only.
void fillBlockPortable(PatternGenerator* generator, std::uint8_t* block);
bool checkBlockPortable(PatternGenerator* generator, const std::uint8_t* block);
#if defined(__x86_64__)
void fillBlockAvx2(PatternGenerator* generator, std::uint8_t* block);
bool checkBlockAvx2(PatternGenerator* generator, const std::uint8_t* block);
void fillBlockAvx512(PatternGenerator* generator, std::uint8_t* block);
bool checkBlockAvx512(PatternGenerator* generator, const std::uint8_t* block);
#endif
