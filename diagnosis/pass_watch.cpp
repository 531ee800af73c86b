/*
 * Turns the tick taken after each block into the speed figures of a PassRecord. watchBegin resets
 * both the watch and the record; watchBlock follows every block, watchSkip covers stretches that
 * took no transfer, and watchEnd closes the last stretch and file. A speed point is cut whenever
 * kSpeedPointMiB or more have passed since the previous one. A file's figures close when the next
 * file starts or the pass skips or ends, with the minimum and maximum taken from the points cut
 * while it was open.
 */
#include "diagnosis/pass_watch.h"

namespace {

void closeFile(PassWatch* watch, std::uint32_t position, std::uint32_t tick) {
  // Index 0 means no file is open (before the first block or after a skip), and a file that added
  // no MiB is not recorded.
  if (watch->fileIndex == 0 || position <= watch->fileMiB) return;
  FileSpeed file;
  file.index = watch->fileIndex;
  file.mib = position - watch->fileMiB;
  file.ms = tick - watch->fileTick;
  const double average = speedOf(file.mib, file.ms);
  // When no point fell inside the file, its minimum and maximum are its own average.
  file.minSpeed = watch->filePointSeen ? watch->fileMin : average;
  file.maxSpeed = watch->filePointSeen ? watch->fileMax : average;
  watch->pass->files.push_back(file);
}

}  // namespace

void watchBegin(PassWatch* watch, PassRecord* pass, std::uint32_t tick) {
  *watch = PassWatch{};
  watch->pass = pass;
  *pass = PassRecord{};
  pass->ran = true;
  watch->startTick = tick;
  watch->pointTick = tick;
  watch->fileTick = tick;
  watch->lastTick = tick;
}

void watchBlock(PassWatch* watch, std::uint32_t fileIndex, std::uint32_t position, std::uint32_t tick) {
  if (fileIndex != watch->fileIndex) {
    // position already counts this file's first block, which began when
    // the previous block ended.
    closeFile(watch, position - 1, watch->lastTick);
    watch->fileIndex = fileIndex;
    watch->fileMiB = position - 1;
    watch->fileTick = watch->lastTick;
    watch->filePointSeen = false;
  }
  watch->lastTick = tick;
  watch->pass->mib = position;
  watch->pass->confirmedMiB = position;
  watch->pass->ms = tick - watch->startTick;
  // With points every 16 MiB, a pass at position 16 with pointMiB 0 records the point {0, 16, ms}
  // and moves the start to 16.
  if (position - watch->pointMiB >= kSpeedPointMiB) {
    SpeedPoint point{watch->pointMiB, position - watch->pointMiB, tick - watch->pointTick};
    watch->pass->points.push_back(point);
    const double speed = speedOf(point.mib, point.ms);
    if (!watch->filePointSeen || speed < watch->fileMin) watch->fileMin = speed;
    if (!watch->filePointSeen || speed > watch->fileMax) watch->fileMax = speed;
    watch->filePointSeen = true;
    watch->pointMiB = position;
    watch->pointTick = tick;
  }
}

void watchSkip(PassWatch* watch, std::uint32_t position) {
  const std::uint32_t before = watch->pass->mib;
  // The partial stretch before the gap is saved with the time it really took, so the skipped MiB
  // enter no point; the next stretch starts at position from the last tick.
  if (before > watch->pointMiB) {
    watch->pass->points.push_back({watch->pointMiB, before - watch->pointMiB, watch->lastTick - watch->pointTick});
  }
  closeFile(watch, before, watch->lastTick);
  // With no file open, the next watchBlock opens a fresh file without closing this one a second
  // time.
  watch->fileIndex = 0;
  watch->pointMiB = position;
  watch->pointTick = watch->lastTick;
  // These MiB count in mib but not in its speed: passHead subtracts missingMiB before dividing by
  // the time.
  watch->pass->missingMiB += position - before;
  watch->pass->mib = position;
}

void watchEnd(PassWatch* watch, std::uint32_t position, std::uint32_t tick, bool complete) {
  if (position > watch->pointMiB) {
    watch->pass->points.push_back({watch->pointMiB, position - watch->pointMiB, tick - watch->pointTick});
  }
  closeFile(watch, position, tick);
  watch->pass->mib = position;
  watch->pass->confirmedMiB = position;
  watch->pass->ms = tick - watch->startTick;
  watch->pass->complete = complete;
}
