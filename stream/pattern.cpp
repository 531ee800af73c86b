/*
 * Seeds the pass generator, checks or fills a block one word at a time, and sends fill and check
 * to the portable, AVX2 or AVX-512 path. The word-at-a-time functions copy the four state words
 * into locals, step them once per word and write them back, so the next call continues the stream
 * where this block ended. fillBlock and checkBlock use the path picked once by fastestPatternPath;
 * fillBlockWith and checkBlockWith take a named path instead.
 */
#include "stream/pattern.h"

#include <cstring>

#include "stream/pattern_paths.h"

void seedForPass(PatternGenerator* generator) {
  // The standard starting values advanced by one step.
  generator->x = 0x159A55E5;
  generator->y = 0x1F123BB5;
  generator->z = 0x05491333;
  generator->w = 0xDCA345EA;
}

void fillBlockReference(PatternGenerator* generator, std::uint8_t* block) {
  std::uint32_t x = generator->x, y = generator->y, z = generator->z, w = generator->w;
  for (int i = 0; i < kPatternWordsPerBlock; ++i) {
    std::uint32_t word = patternStep(x, y, z, w);
    std::memcpy(block + 4 * i, &word, 4);  // native order: little-endian
  }
  generator->x = x;
  generator->y = y;
  generator->z = z;
  generator->w = w;
}

// Each word's XOR with the expected word is ORed in, so any differing bit leaves difference
// nonzero. There is no early exit, so the generator still advances by all `words` steps and the
// next check stays aligned after a mismatch. With words == 0 it returns true and leaves the state
// unchanged.
bool checkWords(PatternGenerator* generator, const std::uint8_t* bytes, std::uint32_t words) {
  std::uint32_t x = generator->x, y = generator->y, z = generator->z, w = generator->w;
  std::uint32_t difference = 0;
  for (std::uint32_t i = 0; i < words; ++i) {
    std::uint32_t word;
    // size_t{i} widens the index before the multiply, so 4 * i cannot wrap in 32 bits.
    std::memcpy(&word, bytes + 4 * std::size_t{i}, 4);
    difference |= word ^ patternStep(x, y, z, w);
  }
  generator->x = x;
  generator->y = y;
  generator->z = z;
  generator->w = w;
  return difference == 0;
}

bool checkBlockReference(PatternGenerator* generator, const std::uint8_t* block) {
  return checkWords(generator, block, kPatternWordsPerBlock);
}

bool patternPathAvailable(PatternPath path) {
  switch (path) {
    case PatternPath::portable:
      return true;
#if defined(__x86_64__)
    case PatternPath::avx2:
      // __builtin_cpu_init fills the processor data that __builtin_cpu_supports reads, so the
      // query holds even if this runs before static constructors.
      __builtin_cpu_init();
      return __builtin_cpu_supports("avx2");
    case PatternPath::avx512:
      __builtin_cpu_init();
      return __builtin_cpu_supports("avx512f");
#endif
    // On builds other than x86-64 the vector cases are compiled out, so they fall here and report
    // false.
    default:
      return false;
  }
}

PatternPath fastestPatternPath() {
  // Decided once; a function-local static is initialised thread-safely.
  // AVX2 goes first: the 512-bit path measured slower than the 256-bit one
  // (its three shifts per step share a single port, and its sixteen lanes
  // need a deeper transpose), so it is chosen only where AVX2 is missing.
  static const PatternPath fastest = [] {
    if (patternPathAvailable(PatternPath::avx2)) return PatternPath::avx2;
    if (patternPathAvailable(PatternPath::avx512)) return PatternPath::avx512;
    return PatternPath::portable;
  }();
  return fastest;
}

// These counts match the ones laneStartStates accepts (4, 8, 16). Any path other than avx2 or
// avx512 reports the portable path's 4.
int patternLaneCount(PatternPath path) {
  switch (path) {
    case PatternPath::avx2: return 8;
    case PatternPath::avx512: return 16;
    default: return 4;
  }
}

void fillBlockWith(PatternPath path, PatternGenerator* generator, std::uint8_t* block) {
  switch (path) {
#if defined(__x86_64__)
    case PatternPath::avx2: fillBlockAvx2(generator, block); return;
    case PatternPath::avx512: fillBlockAvx512(generator, block); return;
#endif
    // On builds other than x86-64 a forced vector path lands here and runs the portable code.
    default: fillBlockPortable(generator, block); return;
  }
}

bool checkBlockWith(PatternPath path, PatternGenerator* generator, const std::uint8_t* block) {
  switch (path) {
#if defined(__x86_64__)
    case PatternPath::avx2: return checkBlockAvx2(generator, block);
    case PatternPath::avx512: return checkBlockAvx512(generator, block);
#endif
    default: return checkBlockPortable(generator, block);
  }
}

void fillBlock(PatternGenerator* generator, std::uint8_t* block) {
  fillBlockWith(fastestPatternPath(), generator, block);
}

bool checkBlock(PatternGenerator* generator, const std::uint8_t* block) {
  return checkBlockWith(fastestPatternPath(), generator, block);
}
