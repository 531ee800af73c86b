// Eight lanes in 256-bit registers, for processors with AVX2. Compiled for
// the baseline instruction set; only these functions use AVX2, and they are
// called only after the processor was seen to support it.
#if defined(__x86_64__)

#include <immintrin.h>

#include "stream/pattern_paths.h"

#define AVX2_CODE __attribute__((target("avx2")))
// The per-step helpers must melt into the block loop so the rows stay in
// registers.
#define AVX2_INLINE __attribute__((target("avx2"), always_inline)) inline

namespace {

constexpr int kLanes = 8;
constexpr int kLaneWords = kPatternWordsPerBlock / kLanes;

// Word n of each lane sits in vector lane i; four vectors hold the state.
struct LaneState {
  __m256i x, y, z, w;
};

AVX2_CODE LaneState startLanes(const PatternGenerator& start) {
  PatternGenerator s[kLanes];
  laneStartStates(start, kLanes, s);
  return {_mm256_setr_epi32(s[0].x, s[1].x, s[2].x, s[3].x, s[4].x, s[5].x, s[6].x, s[7].x),
          _mm256_setr_epi32(s[0].y, s[1].y, s[2].y, s[3].y, s[4].y, s[5].y, s[6].y, s[7].y),
          _mm256_setr_epi32(s[0].z, s[1].z, s[2].z, s[3].z, s[4].z, s[5].z, s[6].z, s[7].z),
          _mm256_setr_epi32(s[0].w, s[1].w, s[2].w, s[3].w, s[4].w, s[5].w, s[6].w, s[7].w)};
}

// The last lane ends where the block ends.
AVX2_CODE void keepLastLane(const LaneState& lanes, PatternGenerator* generator) {
  generator->x = static_cast<std::uint32_t>(_mm256_extract_epi32(lanes.x, 7));
  generator->y = static_cast<std::uint32_t>(_mm256_extract_epi32(lanes.y, 7));
  generator->z = static_cast<std::uint32_t>(_mm256_extract_epi32(lanes.z, 7));
  generator->w = static_cast<std::uint32_t>(_mm256_extract_epi32(lanes.w, 7));
}

// One step in every lane: x is the word four back, w the latest.
AVX2_INLINE __m256i nextWord(__m256i x, __m256i w) {
  __m256i t = _mm256_xor_si256(x, _mm256_slli_epi32(x, 11));
  return _mm256_xor_si256(_mm256_xor_si256(w, _mm256_srli_epi32(w, 19)),
                          _mm256_xor_si256(t, _mm256_srli_epi32(t, 8)));
}

// Eight steps: word[n] holds word n of every lane. Afterwards each row[i]
// holds those eight words of lane i in order (an 8x8 transpose).
AVX2_INLINE void nextEightRows(LaneState& lanes, __m256i row[kLanes]) {
  __m256i r0 = nextWord(lanes.x, lanes.w);
  __m256i r1 = nextWord(lanes.y, r0);
  __m256i r2 = nextWord(lanes.z, r1);
  __m256i r3 = nextWord(lanes.w, r2);
  __m256i r4 = nextWord(r0, r3);
  __m256i r5 = nextWord(r1, r4);
  __m256i r6 = nextWord(r2, r5);
  __m256i r7 = nextWord(r3, r6);
  lanes = {r4, r5, r6, r7};

  // Pairs of words, then quads, within each 128-bit half...
  __m256i t0 = _mm256_unpacklo_epi32(r0, r1), t1 = _mm256_unpackhi_epi32(r0, r1);
  __m256i t2 = _mm256_unpacklo_epi32(r2, r3), t3 = _mm256_unpackhi_epi32(r2, r3);
  __m256i t4 = _mm256_unpacklo_epi32(r4, r5), t5 = _mm256_unpackhi_epi32(r4, r5);
  __m256i t6 = _mm256_unpacklo_epi32(r6, r7), t7 = _mm256_unpackhi_epi32(r6, r7);
  __m256i u0 = _mm256_unpacklo_epi64(t0, t2), u1 = _mm256_unpackhi_epi64(t0, t2);
  __m256i u2 = _mm256_unpacklo_epi64(t1, t3), u3 = _mm256_unpackhi_epi64(t1, t3);
  __m256i u4 = _mm256_unpacklo_epi64(t4, t6), u5 = _mm256_unpackhi_epi64(t4, t6);
  __m256i u6 = _mm256_unpacklo_epi64(t5, t7), u7 = _mm256_unpackhi_epi64(t5, t7);
  // ...then the halves: lanes 0-3 come from the low halves, 4-7 the high.
  row[0] = _mm256_permute2x128_si256(u0, u4, 0x20);
  row[1] = _mm256_permute2x128_si256(u1, u5, 0x20);
  row[2] = _mm256_permute2x128_si256(u2, u6, 0x20);
  row[3] = _mm256_permute2x128_si256(u3, u7, 0x20);
  row[4] = _mm256_permute2x128_si256(u0, u4, 0x31);
  row[5] = _mm256_permute2x128_si256(u1, u5, 0x31);
  row[6] = _mm256_permute2x128_si256(u2, u6, 0x31);
  row[7] = _mm256_permute2x128_si256(u3, u7, 0x31);
}

}  // namespace

AVX2_CODE void fillBlockAvx2(PatternGenerator* generator, std::uint8_t* block) {
  LaneState lanes = startLanes(*generator);
  auto* words = reinterpret_cast<__m256i*>(block);
  for (int n = 0; n < kLaneWords; n += 8) {
    __m256i row[kLanes];
    nextEightRows(lanes, row);
    for (int i = 0; i < kLanes; ++i) {
      _mm256_storeu_si256(words + (i * kLaneWords + n) / 8, row[i]);
    }
  }
  keepLastLane(lanes, generator);
}

AVX2_CODE bool checkBlockAvx2(PatternGenerator* generator, const std::uint8_t* block) {
  LaneState lanes = startLanes(*generator);
  const auto* words = reinterpret_cast<const __m256i*>(block);
  __m256i difference = _mm256_setzero_si256();
  for (int n = 0; n < kLaneWords; n += 8) {
    __m256i row[kLanes];
    nextEightRows(lanes, row);
    for (int i = 0; i < kLanes; ++i) {
      __m256i stored = _mm256_loadu_si256(words + (i * kLaneWords + n) / 8);
      difference = _mm256_or_si256(difference, _mm256_xor_si256(stored, row[i]));
    }
  }
  keepLastLane(lanes, generator);
  return _mm256_testz_si256(difference, difference) != 0;
}

#endif  // __x86_64__
