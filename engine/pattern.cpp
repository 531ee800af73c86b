/*
 * Fills and checks 1 MiB test blocks with the xorshift128 stream. Both carry the generator state
 * from block to block, so a pass calls seedForPass once and then one fill or check per block, in
 * order. The verify pass reproduces the fill's stream by seeding the same way. fillBlock and
 * checkBlock hand on to the reference loops.
 */
#include "engine/pattern.h"

#include <cstring>

namespace {

// 262144 four-byte words make one block of 1048576 bytes.
constexpr int kWordsPerBlock = 1048576 / 4;

// xorshift128, one step; the output is the new w.
inline std::uint32_t step(std::uint32_t& x, std::uint32_t& y, std::uint32_t& z,
                          std::uint32_t& w) {
  std::uint32_t t = x ^ (x << 11);
  x = y;
  y = z;
  z = w;
  w = w ^ (w >> 19) ^ t ^ (t >> 8);
  return w;
}

}  // namespace

void seedForPass(PatternGenerator* generator) {
  // The standard starting values advanced by one step.
  generator->x = 0x159A55E5;
  generator->y = 0x1F123BB5;
  generator->z = 0x05491333;
  generator->w = 0xDCA345EA;
}

void fillBlockReference(PatternGenerator* generator, std::uint8_t* block) {
  std::uint32_t x = generator->x, y = generator->y, z = generator->z, w = generator->w;
  for (int i = 0; i < kWordsPerBlock; ++i) {
    std::uint32_t word = step(x, y, z, w);
    std::memcpy(block + 4 * i, &word, 4);  // native order: little-endian
  }
  generator->x = x;
  generator->y = y;
  generator->z = z;
  generator->w = w;
}

bool checkBlockReference(PatternGenerator* generator, const std::uint8_t* block) {
  std::uint32_t x = generator->x, y = generator->y, z = generator->z, w = generator->w;
  // Differences are ORed rather than returned early, so every word is stepped and the state ends
  // where the fill's did.
  std::uint32_t difference = 0;
  for (int i = 0; i < kWordsPerBlock; ++i) {
    std::uint32_t word;
    std::memcpy(&word, block + 4 * i, 4);
    difference |= word ^ step(x, y, z, w);
  }
  // Stored even for a damaged block, so the next block is compared against the right part of the
  // stream.
  generator->x = x;
  generator->y = y;
  generator->z = z;
  generator->w = w;
  return difference == 0;
}

void fillBlock(PatternGenerator* generator, std::uint8_t* block) {
  fillBlockReference(generator, block);
}

bool checkBlock(PatternGenerator* generator, const std::uint8_t* block) {
  return checkBlockReference(generator, block);
}
