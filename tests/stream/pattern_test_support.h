// Shared by the pattern tests: one block buffer and the paths to run.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "stream/pattern_paths.h"

constexpr std::size_t kTestBlockBytes = 1048576;

inline std::string pathName(const testing::TestParamInfo<PatternPath>& info) {
  switch (info.param) {
    case PatternPath::avx2: return "Avx2";
    case PatternPath::avx512: return "Avx512";
    default: return "Portable";
  }
}

inline void expectSameState(const PatternGenerator& expected, const PatternGenerator& actual) {
  EXPECT_EQ(expected.x, actual.x);
  EXPECT_EQ(expected.y, actual.y);
  EXPECT_EQ(expected.z, actual.z);
  EXPECT_EQ(expected.w, actual.w);
}

inline PatternGenerator randomState(std::mt19937& random) {
  auto word = [&random] { return static_cast<std::uint32_t>(random()); };
  PatternGenerator state;
  state.x = word();
  state.y = word();
  state.z = word();
  state.w = word();
  return state;
}

// A parameterised test over every path; a path this processor lacks is
// skipped, never quietly replaced by another.
class PatternPathTest : public testing::TestWithParam<PatternPath> {
 protected:
  void SetUp() override {
    if (!patternPathAvailable(GetParam())) GTEST_SKIP() << "processor lacks this path";
  }
};

#define KORVEL_ALL_PATTERN_PATHS                                                  \
  testing::Values(PatternPath::portable, PatternPath::avx2, PatternPath::avx512), \
      pathName
