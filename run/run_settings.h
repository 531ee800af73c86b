// What the user asked for: which drive, whether to verify, how many loops.
#pragma once

#include <cstdint>

struct RunSettings {
  // Drive letter and ":" with no backslash, for example "E:".
  char driveRoot[3] = {0, ':', 0};
  bool verifyAfterFill = true;
  std::int32_t loopCount = 1;
  bool continueAfterFailure = false;
};
