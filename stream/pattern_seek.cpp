// Jumps to any position of the data set's stream, and the byte tables that
// make a fixed jump cheap.
#include "stream/pattern_matrix.h"

namespace {

// Word positions up to 2^48 (1 PiB of data) are reachable.
constexpr int kPowerCount = 48;

struct PowerJumps {
  StepMatrix power[kPowerCount];  // 2^k steps
};

const PowerJumps& powerJumps() {
  // Function-local static: built once, thread-safely, on first use.
  static const PowerJumps* const jumps = [] {
    auto* built = new PowerJumps;
    built->power[0] = stepsMatrix(1);
    for (int k = 1; k < kPowerCount; ++k) {
      built->power[k] = multiplyMatrices(built->power[k - 1], built->power[k - 1]);
    }
    return built;
  }();
  return *jumps;
}

}  // namespace

void buildByteJumpTable(const StepMatrix& matrix, ByteJumpTable* table) {
  for (int byte = 0; byte < 16; ++byte) {
    for (int value = 0; value < 256; ++value) {
      PatternGenerator result;
      for (int bit = 0; bit < 8; ++bit) {
        if ((value >> bit) & 1) {
          const PatternGenerator& column = matrix.column[8 * byte + bit];
          result.x ^= column.x;
          result.y ^= column.y;
          result.z ^= column.z;
          result.w ^= column.w;
        }
      }
      table->entry[byte][value] = result;
    }
  }
}

PatternGenerator streamStateAt(std::uint64_t words) {
  PatternGenerator state;
  seedForPass(&state);
  const PowerJumps& jumps = powerJumps();
  for (int k = 0; k < kPowerCount && (words >> k) != 0; ++k) {
    if ((words >> k) & 1u) state = applyMatrix(jumps.power[k], state);
  }
  return state;
}
