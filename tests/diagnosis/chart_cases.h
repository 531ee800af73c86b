// Run records of the runs a chart must tell apart from a plain finished one:
// a verify that found MiB missing between MiB it read, a run that a signal
// stopped in its fill, and a run refused before it began. Shared by the
// chart's unit tests and the samples the render test draws.
#pragma once

#include "diagnosis/run_record.h"

namespace chart_cases {

// 256 MiB written in one go; the verify read MiB 1-64 and 193-256, while
// MiB 65-192 were missing from the drive (nothing read there).
inline RunRecord missingBand() {
  RunRecord record;
  record.drive.letter = 'E';
  record.drive.mountPoint = "/media/stick";
  record.verdict = RunVerdict::fail;
  record.finished = true;
  record.settings.loopCount = 1;
  record.loops.emplace_back();
  PassRecord& fill = record.loops[0].fill;
  fill.ran = fill.complete = true;
  fill.mib = fill.confirmedMiB = 256;
  for (std::uint32_t at = 0; at < 256; at += 16) fill.points.push_back({at, 16, 160 + at % 48});
  PassRecord& verify = record.loops[0].verify;
  verify.ran = verify.complete = true;
  verify.mib = 256;
  verify.missingMiB = 128;
  verify.damagedMiB = 128;
  for (std::uint32_t at = 0; at < 64; at += 16) verify.points.push_back({at, 16, 80});
  for (std::uint32_t at = 192; at < 256; at += 16) verify.points.push_back({at, 16, 90});
  verify.ranges = {{65, 192, DamageClass::missing, 0, 0, 0}};
  verify.estimate = {true, 64, 64u, false};
  return record;
}

// SIGTERM in the fill of loop 1 of 2, after 300 MiB.
inline RunRecord stoppedInFill() {
  RunRecord record;
  record.drive.letter = 'E';
  record.drive.mountPoint = "/media/stick";
  record.verdict = RunVerdict::stopped;
  record.finished = true;
  record.stopSignal = "SIGTERM";
  record.settings.loopCount = 2;
  record.loops.emplace_back();
  PassRecord& fill = record.loops[0].fill;
  fill.ran = true;
  fill.mib = fill.confirmedMiB = 300;
  for (std::uint32_t at = 0; at < 288; at += 16) fill.points.push_back({at, 16, 200});
  fill.points.push_back({288, 12, 150});
  return record;
}

// Refused before anything was done: another run holds the drive.
inline RunRecord refused() {
  RunRecord record;
  record.drive.letter = 'E';
  record.drive.mountPoint = "/media/stick";
  record.verdict = RunVerdict::error;
  record.finished = true;
  record.errorReason = "Drive E: is in use by another run of this program; this run ends without writing.";
  return record;
}

}  // namespace chart_cases
