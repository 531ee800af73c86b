// The live progress line of a pass and its closing line.
//
// A line is printed right after a completed block when a new 512 ms slot
// has begun since the previous line, so a fast drive gets one line per slot
// and a slow one a line per block. The line's format is the pass's progress
// message; the meter keeps its own copy, so other messages printed during
// the pass (an "Error at" line) cannot change it.
#pragma once

#include <cstdint>
#include <string>

#include "messages/message_ids.h"

struct ProgressMeter {
  std::uint32_t startTick = 0;
  std::int32_t elapsed = 0;   // ms from the start to the latest completed block
  std::int32_t lastSlot = 0;  // elapsed / 512 when the latest line was printed
  double previousPosition = 0.0;
  // Blocks counted in the position that took no transfer (missing from the
  // drive): left out of the speeds.
  std::uint32_t untimedBlocks = 0;
  std::string format;         // the progress message, as fetched
};

// The figures of one progress line.
struct ProgressFigures {
  double current = 0.0;  // MiB/s since the start of the previous line's slot
  double average = 0.0;  // MiB/s since the start of the pass
  std::uint32_t remaining = 0;  // whole MiB
  int hours = 0, minutes = 0, seconds = 0;
};

// progressMessage: kMsgFillProgress or kMsgVerifyProgress.
void meterBegin(ProgressMeter* meter, std::uint32_t startTick, MessageId progressMessage);

// The tick of the latest completed block.
inline std::uint32_t meterTick(const ProgressMeter& meter) {
  return meter.startTick + static_cast<std::uint32_t>(meter.elapsed);
}

// After each completed block: position is the count of blocks completed in
// the pass, remaining the MiB still to go.
void meterBlockDone(ProgressMeter* meter, std::uint32_t position, double remaining);

// The closing line: kMsgFillClosing or kMsgVerifyClosing with shownCount and the average over
// position blocks.
void meterSummary(const ProgressMeter& meter, MessageId message, std::uint32_t shownCount,
                  std::uint32_t position);

// The arithmetic behind a progress line; figures are not yet rounded.
ProgressFigures progressFigures(std::int32_t elapsed, std::int32_t lastSlot,
                                double previousPosition, std::uint32_t position,
                                double remaining);

// MiB per second; 0 when no time has passed.
double averageSpeed(std::uint32_t position, std::int32_t elapsed);

// Truncates toward zero and keeps the low 32 bits, as a cast to a 32-bit
// unsigned would on the figures that occur; never undefined.
std::uint32_t truncateToU32(double value);
