/*
 * Prints a progress line at most once per 512 ms slot of the tick count, giving current and
 * average speed in blocks per second and the time left. A closing line gives the overall average.
 * meterBegin must run first: it loads the format and zeroes the slot, the last position and the
 * untimed blocks that meterBlockDone and meterSummary read.
 */
#include "run/progress_meter.h"

#include <cstdio>

#include "messages/console_output.h"
#include "messages/catalogue.h"
#include "platform/platform.h"

namespace {

constexpr int kSlotShift = 9;  // slots of 512 ms

}  // namespace

std::uint32_t truncateToU32(double value) {
  // Beyond +-2^63 (and for nan) there is no meaningful low part.
  if (!(value > -9.2e18 && value < 9.2e18)) return 0;
  // Through a signed 64-bit integer, a negative value keeps its low 32 bits: -1.0 gives
  // 0xFFFFFFFF.
  return static_cast<std::uint32_t>(static_cast<std::int64_t>(value));
}

double averageSpeed(std::uint32_t position, std::int32_t elapsed) {
  if (elapsed == 0) return 0.0;
  return static_cast<double>(position) * 1000.0 / static_cast<double>(elapsed);
}

ProgressFigures progressFigures(std::int32_t elapsed, std::int32_t lastSlot,
                                double previousPosition, std::uint32_t position,
                                double remaining) {
  ProgressFigures figures;
  figures.average = averageSpeed(position, elapsed);

  // Blocks since the previous line over the time since the start of the slot
  // in which that line was printed (the whole elapsed time for the first).
  std::uint32_t delta = truncateToU32(static_cast<double>(position) - previousPosition);
  std::uint32_t deltaPerSecond = delta * 1000u;
  // With elapsed at 1300 ms and the last line printed in slot 2 (from 1024 ms), this gives 276 ms.
  std::int32_t sinceSlotStart = static_cast<std::int32_t>(
      static_cast<std::uint32_t>(elapsed) - static_cast<std::uint32_t>(lastSlot) * 512u);
  if (sinceSlotStart != 0) {
    figures.current = static_cast<double>(deltaPerSecond) / static_cast<double>(sinceSlotStart);
  }

  figures.remaining = truncateToU32(remaining);
  std::uint32_t secondsLeft = 0;
  if (figures.average != 0.0) {
    // Remaining blocks over blocks per second; with no average yet, the time left stays zero.
    secondsLeft = truncateToU32(static_cast<double>(figures.remaining) / figures.average);
  }
  figures.hours = static_cast<int>(secondsLeft / 3600);
  figures.minutes = static_cast<int>(secondsLeft % 3600 / 60);
  figures.seconds = static_cast<int>(secondsLeft % 60);
  return figures;
}

void meterBegin(ProgressMeter* meter, std::uint32_t startTick, MessageId progressMessage) {
  meter->format = loadMessage(progressMessage);
  meter->startTick = startTick;
  meter->elapsed = 0;
  meter->lastSlot = 0;
  meter->previousPosition = 0.0;
  meter->untimedBlocks = 0;
}

void meterBlockDone(ProgressMeter* meter, std::uint32_t position, double remaining) {
  meter->elapsed = static_cast<std::int32_t>(platform::tickCount() - meter->startTick);
  std::int32_t slot = meter->elapsed >> kSlotShift;
  // Nothing is printed within the slot of the previous line; slot 0 never prints, since lastSlot
  // starts at 0.
  if (slot == meter->lastSlot) return;

  // Speeds use the position less the untimed blocks, while the printed line shows the whole
  // position.
  const std::uint32_t timed = position - meter->untimedBlocks;
  ProgressFigures figures = progressFigures(meter->elapsed, meter->lastSlot,
                                            meter->previousPosition, timed, remaining);
  printFormatted(meter->format.c_str(), position, roundingForPrint(figures.current, 2),
                 roundingForPrint(figures.average, 2), figures.remaining, figures.hours,
                 figures.minutes, figures.seconds);

  meter->previousPosition = timed;
  meter->lastSlot = slot;
}

void meterSummary(const ProgressMeter& meter, MessageId message, std::uint32_t shownCount,
                  std::uint32_t position) {
  printMessage(message, shownCount,
               roundingForPrint(averageSpeed(position - meter.untimedBlocks, meter.elapsed), 2));
}
