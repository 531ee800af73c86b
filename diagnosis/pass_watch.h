// Speeds of a pass for reports: per stretch of kSpeedPointMiB and per data
// file, from the millisecond tick taken after each block.
#pragma once

#include <cstdint>

#include "diagnosis/run_record.h"

constexpr std::uint32_t kSpeedPointMiB = 16;

struct PassWatch {
  PassRecord* pass = nullptr;
  std::uint32_t startTick = 0;
  std::uint32_t lastTick = 0;  // after the latest block
  std::uint32_t pointTick = 0, pointMiB = 0;
  std::uint32_t fileTick = 0, fileMiB = 0, fileIndex = 0;
  double fileMin = 0.0, fileMax = 0.0;
  bool filePointSeen = false;
};

void watchBegin(PassWatch* watch, PassRecord* pass, std::uint32_t tick);

// After each block: the file it belongs to and the blocks done in the pass.
void watchBlock(PassWatch* watch, std::uint32_t fileIndex, std::uint32_t position, std::uint32_t tick);

// Blocks up to position took no transfer (missing from the drive): they
// count in the pass's MiB but in no speed.
void watchSkip(PassWatch* watch, std::uint32_t position);

void watchEnd(PassWatch* watch, std::uint32_t position, std::uint32_t tick, bool complete);
