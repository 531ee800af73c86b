// Sixteen lanes in 512-bit registers, for processors with AVX-512F.
// Compiled for the baseline instruction set; only these functions use
// AVX-512, and they are called only after the processor was seen to
// support it.
#if defined(__x86_64__)

// GCC 12's AVX-512 intrinsics start some results from a deliberately
// undefined register, which -Wuninitialized reports once they are inlined.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#if !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <immintrin.h>
#pragma GCC diagnostic pop

#include "stream/pattern_paths.h"

#define AVX512_CODE __attribute__((target("avx512f")))
// The per-step helpers must melt into the block loop so the rows stay in
// registers.
#define AVX512_INLINE __attribute__((target("avx512f"), always_inline)) inline

namespace {

constexpr int kLanes = 16;
constexpr int kLaneWords = kPatternWordsPerBlock / kLanes;
constexpr int kXorOfThree = 0x96;  // truth table of a ^ b ^ c

// Word n of each lane sits in vector lane i; four vectors hold the state.
struct LaneState {
  __m512i x, y, z, w;
};

AVX512_CODE LaneState startLanes(const PatternGenerator& start) {
  PatternGenerator s[kLanes];
  laneStartStates(start, kLanes, s);
  alignas(64) std::uint32_t words[4][kLanes];
  for (int i = 0; i < kLanes; ++i) {
    words[0][i] = s[i].x;
    words[1][i] = s[i].y;
    words[2][i] = s[i].z;
    words[3][i] = s[i].w;
  }
  return {_mm512_load_si512(words[0]), _mm512_load_si512(words[1]),
          _mm512_load_si512(words[2]), _mm512_load_si512(words[3])};
}

// The last lane ends where the block ends.
AVX512_CODE void keepLastLane(const LaneState& lanes, PatternGenerator* generator) {
  alignas(64) std::uint32_t last[4][kLanes];
  _mm512_store_si512(last[0], lanes.x);
  _mm512_store_si512(last[1], lanes.y);
  _mm512_store_si512(last[2], lanes.z);
  _mm512_store_si512(last[3], lanes.w);
  generator->x = last[0][kLanes - 1];
  generator->y = last[1][kLanes - 1];
  generator->z = last[2][kLanes - 1];
  generator->w = last[3][kLanes - 1];
}

// One step in every lane: x is the word four back, w the latest.
AVX512_INLINE __m512i nextWord(__m512i x, __m512i w) {
  __m512i t = _mm512_xor_si512(x, _mm512_slli_epi32(x, 11));
  __m512i mixed = _mm512_ternarylogic_epi32(w, _mm512_srli_epi32(w, 19), t, kXorOfThree);
  return _mm512_xor_si512(mixed, _mm512_srli_epi32(t, 8));
}

// Sixteen steps: r[n] holds word n of every lane. Afterwards row[i] holds
// those sixteen words of lane i in order (a 16x16 transpose).
AVX512_INLINE void nextSixteenRows(LaneState& lanes, __m512i row[kLanes]) {
  __m512i r[16];
  r[0] = nextWord(lanes.x, lanes.w);
  r[1] = nextWord(lanes.y, r[0]);
  r[2] = nextWord(lanes.z, r[1]);
  r[3] = nextWord(lanes.w, r[2]);
  for (int n = 4; n < 16; ++n) r[n] = nextWord(r[n - 4], r[n - 1]);
  lanes = {r[12], r[13], r[14], r[15]};

  // Pairs, then quads of words within each 128-bit quarter: u[4g + k]
  // quarter q holds word 4q + k of lanes 4g .. 4g + 3.
  __m512i u[16];
  for (int g = 0; g < 4; ++g) {
    __m512i lo01 = _mm512_unpacklo_epi32(r[4 * g], r[4 * g + 1]);
    __m512i hi01 = _mm512_unpackhi_epi32(r[4 * g], r[4 * g + 1]);
    __m512i lo23 = _mm512_unpacklo_epi32(r[4 * g + 2], r[4 * g + 3]);
    __m512i hi23 = _mm512_unpackhi_epi32(r[4 * g + 2], r[4 * g + 3]);
    u[4 * g] = _mm512_unpacklo_epi64(lo01, lo23);
    u[4 * g + 1] = _mm512_unpackhi_epi64(lo01, lo23);
    u[4 * g + 2] = _mm512_unpacklo_epi64(hi01, hi23);
    u[4 * g + 3] = _mm512_unpackhi_epi64(hi01, hi23);
  }
  // Then the quarters: row 4q + k takes quarter q of u[k], u[4 + k],
  // u[8 + k], u[12 + k]. 0x88 picks quarters 0 and 2 of each source, 0xDD
  // quarters 1 and 3.
  for (int k = 0; k < 4; ++k) {
    __m512i ab02 = _mm512_shuffle_i32x4(u[k], u[4 + k], 0x88);
    __m512i ab13 = _mm512_shuffle_i32x4(u[k], u[4 + k], 0xDD);
    __m512i cd02 = _mm512_shuffle_i32x4(u[8 + k], u[12 + k], 0x88);
    __m512i cd13 = _mm512_shuffle_i32x4(u[8 + k], u[12 + k], 0xDD);
    row[k] = _mm512_shuffle_i32x4(ab02, cd02, 0x88);
    row[8 + k] = _mm512_shuffle_i32x4(ab02, cd02, 0xDD);
    row[4 + k] = _mm512_shuffle_i32x4(ab13, cd13, 0x88);
    row[12 + k] = _mm512_shuffle_i32x4(ab13, cd13, 0xDD);
  }
}

}  // namespace

AVX512_CODE void fillBlockAvx512(PatternGenerator* generator, std::uint8_t* block) {
  LaneState lanes = startLanes(*generator);
  for (int n = 0; n < kLaneWords; n += 16) {
    __m512i row[kLanes];
    nextSixteenRows(lanes, row);
    for (int i = 0; i < kLanes; ++i) {
      _mm512_storeu_si512(block + 4 * (i * kLaneWords + n), row[i]);
    }
  }
  keepLastLane(lanes, generator);
}

AVX512_CODE bool checkBlockAvx512(PatternGenerator* generator, const std::uint8_t* block) {
  LaneState lanes = startLanes(*generator);
  __m512i difference = _mm512_setzero_si512();
  for (int n = 0; n < kLaneWords; n += 16) {
    __m512i row[kLanes];
    nextSixteenRows(lanes, row);
    for (int i = 0; i < kLanes; ++i) {
      __m512i stored = _mm512_loadu_si512(block + 4 * (i * kLaneWords + n));
      difference = _mm512_or_si512(difference, _mm512_xor_si512(stored, row[i]));
    }
  }
  keepLastLane(lanes, generator);
  return _mm512_test_epi32_mask(difference, difference) == 0;
}

#endif  // __x86_64__
