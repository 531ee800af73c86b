// The path for any processor: four lanes of plain 32-bit arithmetic stepped
// in one loop, so the four dependency chains overlap instead of one chain
// setting the pace as in the one-word-at-a-time loop.
#include <cstring>

#include "stream/pattern_paths.h"

namespace {

constexpr int kLanes = 4;
constexpr int kLaneWords = kPatternWordsPerBlock / kLanes;

struct LaneWords {
  std::uint32_t x[kLanes], y[kLanes], z[kLanes], w[kLanes];
};

LaneWords startLanes(const PatternGenerator& start) {
  PatternGenerator states[kLanes];
  laneStartStates(start, kLanes, states);
  LaneWords lanes;
  for (int i = 0; i < kLanes; ++i) {
    lanes.x[i] = states[i].x;
    lanes.y[i] = states[i].y;
    lanes.z[i] = states[i].z;
    lanes.w[i] = states[i].w;
  }
  return lanes;
}

// The last lane ends where the block ends.
void keepLastLane(const LaneWords& lanes, PatternGenerator* generator) {
  generator->x = lanes.x[kLanes - 1];
  generator->y = lanes.y[kLanes - 1];
  generator->z = lanes.z[kLanes - 1];
  generator->w = lanes.w[kLanes - 1];
}

}  // namespace

void fillBlockPortable(PatternGenerator* generator, std::uint8_t* block) {
  LaneWords lanes = startLanes(*generator);
  for (int n = 0; n < kLaneWords; ++n) {
    for (int i = 0; i < kLanes; ++i) {
      std::uint32_t word = patternStep(lanes.x[i], lanes.y[i], lanes.z[i], lanes.w[i]);
      std::memcpy(block + 4 * (i * kLaneWords + n), &word, 4);
    }
  }
  keepLastLane(lanes, generator);
}

bool checkBlockPortable(PatternGenerator* generator, const std::uint8_t* block) {
  LaneWords lanes = startLanes(*generator);
  std::uint32_t difference = 0;
  for (int n = 0; n < kLaneWords; ++n) {
    for (int i = 0; i < kLanes; ++i) {
      std::uint32_t word;
      std::memcpy(&word, block + 4 * (i * kLaneWords + n), 4);
      difference |= word ^ patternStep(lanes.x[i], lanes.y[i], lanes.z[i], lanes.w[i]);
    }
  }
  keepLastLane(lanes, generator);
  return difference == 0;
}
