// What a run with a report or chart keeps of itself: the drive, the
// settings, per loop the speeds of each pass and the damage found, the
// estimate drawn from it, and the verdict. Plain data; report_json and
// speed_chart turn it into files.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "diagnosis/damage_class.h"
#include "run/run_listener.h"
#include "run/run_settings.h"

struct DriveFacts {
  char letter = 0;
  std::string mountPoint, device, fileSystem;
  bool removable = false;
  std::optional<std::string> vendor, product, revision;
  double totalBytes = 0.0, freeBytes = 0.0;
};

// Speed over one stretch of a pass: firstMiB counts from 0.
struct SpeedPoint {
  std::uint32_t firstMiB = 0;
  std::uint32_t mib = 0;
  std::uint32_t ms = 0;
};

// MiB/s over a stretch; one shorter than the tick's resolution counts as
// one tick, so a fast stretch never shows as standing still.
inline double speedOf(std::uint32_t mib, std::uint32_t ms) {
  return static_cast<double>(mib) * 1000.0 / static_cast<double>(ms == 0 ? 1 : ms);
}

struct FileSpeed {
  std::uint32_t index = 0;
  std::uint32_t mib = 0;
  std::uint32_t ms = 0;
  double minSpeed = 0.0, maxSpeed = 0.0;  // MiB/s over the file's stretches
};

// Adjacent damaged blocks of one class; first and last are numbered from 1
// as the "Error at" lines number them.
struct DamageRange {
  std::uint32_t first = 0, last = 0;
  DamageClass kind = DamageClass::other;
  std::uint64_t bits = 0;  // bitErrors: the sum over the range
  // aliased, for the range's first block: the block (numbered from 1)
  // whose data it shows, and the distance between the two on the device
  // (or in the data set where the device map is missing), in bytes.
  std::uint32_t aliasedBlock = 0;
  std::uint64_t distanceBytes = 0;
};

struct DamageEstimate {
  bool measured = false;      // a verify pass has run
  std::uint32_t goodMiB = 0;  // read back good before the first damage
  // The real size: where dropped writes begin on the device, or the wrap
  // distance of data found at another place.
  std::optional<std::uint64_t> realMiB;
  bool fromDeviceMap = false;  // positions were device positions
};

struct PassRecord {
  bool ran = false;
  bool complete = false;  // the pass reached its end
  // The figure of the pass's closing line. A fill's closing line counts a
  // write still in flight at the free-space stop, which confirmedMiB leaves
  // out.
  std::uint32_t mib = 0;
  std::uint32_t confirmedMiB = 0;
  std::uint32_t ms = 0;
  std::vector<FileSpeed> files;
  std::vector<SpeedPoint> points;
  // Fill: a spot check found damage and ended the fill early.
  bool stoppedBySample = false;
  std::uint32_t sampleReads = 0;
  // Fill: the block (from 0) refused by the drive, where the fill ended.
  std::optional<std::uint32_t> refusedBlock;
  // Verify:
  std::uint32_t damagedMiB = 0;
  std::uint32_t missingMiB = 0;  // counted in mib and damagedMiB, never read
  std::vector<DamageRange> ranges;
  bool rangesCut = false;  // more ranges than are kept
  DamageEstimate estimate;
};

struct LoopRecord {
  PassRecord fill, verify;
};

// Requests of one kind the disk failed during a probe.
struct ProbeErrorsSeen {
  std::uint64_t count = 0;
  std::uint64_t firstMiB = 0;
};

// Test units that read back other than written, and the places they lie
// in: [first MiB, last MiB] of neighbouring lost units, lowest first.
struct ProbeLostSeen {
  std::uint64_t count = 0;
  std::uint64_t firstMiB = 0;
  std::uint64_t lastMiB = 0;
  std::vector<std::pair<std::uint64_t, std::uint64_t>> placesMiB;
  bool placesCut = false;  // there were more places than listed
};

// The quick counterfeit probe's answer, for the report's "probe" object.
struct ProbeRecord {
  std::string verdict = "error";  // genuine, counterfeit, stopped or error
  std::uint64_t claimedMiB = 0;
  std::optional<std::uint64_t> realMiB;  // a counterfeit: where the good space ends
  std::optional<std::string> kind;       // a counterfeit: wrap, drop or other
  std::optional<std::uint64_t> cacheMiB; // where the drive's cache showed
  double seconds = 0.0;
  std::uint64_t writtenMiB = 0;
  std::optional<ProbeErrorsSeen> readErrors, writeErrors;
  std::optional<ProbeLostSeen> lost;
  std::optional<std::uint64_t> goodBelowMiB;  // no answer behind a cache reads keep alive
};

struct RunRecord {
  std::string version;
  DriveFacts drive;
  RunSettings settings;
  bool failFast = false;
  std::vector<LoopRecord> loops;
  RunVerdict verdict = RunVerdict::stopped;
  bool finished = false;       // the run has ended
  std::string startedAt, finishedAt;  // UTC, ISO 8601; finishedAt empty while running
  unsigned errorMessage = 0;   // verdict error: the message number, 0 for a refusal
  std::string errorFile;       // and the file it names
  std::string errorReason;     // a refusal: the line the user was shown
  std::optional<ProbeRecord> probe;  // a probe run, not a fill and verify
  // The signal that stopped the run ("SIGTERM", "Ctrl+C"), empty when none did.
  std::string stopSignal;
  // An earlier run on the same drive that left the same report file
  // unfinished (killed, or the machine went down): when it started, empty
  // when its report did not say.
  std::optional<std::string> earlierRunCutShort;
};
