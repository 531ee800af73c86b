// Whole test runs against the in-memory platform, with the console output
// captured, and the fixed texts the expected outputs are built from.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "diagnosis/run_extras.h"
#include "run/run_settings.h"
#include "fake_platform.h"

constexpr std::uint64_t kMiB = 1048576;

class EngineRun : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
};

RunSettings settingsFor(bool verify, std::int32_t loops = 1, bool continueAfterFailure = false);

// Runs the test on drive E: with fresh transfer resources whose first
// transfer uses buffer firstBuffer (0 or 1), and gives everything it printed.
std::string runCaptured(const RunSettings& settings, int firstBuffer = 0, RunExtras* extras = nullptr);

// Expected texts (English).
std::string loopHead(int loop, int loops);
extern const char* const kColumnHeader;
std::string writtenLine(unsigned count, const char* average);
std::string verifiedLine(unsigned count, const char* average);
std::string errorLine(unsigned position);
extern const char* const kPassedLoop;
std::string damagedLoop(unsigned blocks);
extern const char* const kRemoving;
extern const char* const kFillOnlyDone;
extern const char* const kPassedPicture;
extern const char* const kFailedPicture;
