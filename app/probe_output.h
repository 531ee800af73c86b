// What korvel --probe and --restore tell the user and the report: the
// refusals and their reasons, the progress line, the answer, the journals
// put back or left, the report's probe object and the exit status.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "diagnosis/run_extras.h"
#include "messages/console_output.h"
#include "platform/raw_device.h"
#include "probe/left_journals.h"
#include "probe/probe_run.h"
#include "probe/restore.h"

// A line on standard error, after what standard output has so far.
template <typename... Arguments>
void probeNotice(MessageId n, Arguments... arguments) {
  printNotice(messageString(n, arguments...).c_str());
}

// Why a probe or a restore cannot go on: the user reads it in their
// language, the report keeps it in English.
struct Reason {
  std::string shown;
  std::string english;
};

template <typename... Arguments>
Reason reasonOf(MessageId n, Arguments... arguments) {
  return Reason{messageString(n, arguments...), englishString(n, arguments...)};
}

// Why the disk was not opened.
Reason refusalReason(const platform::RawOpen& open);

// The journals' folder, made when missing; or false and why there is none.
[[nodiscard]] bool findJournalFolder(std::string* folder, Reason* why);

std::uint64_t mibOf(std::uint64_t bytes);

// The journals put back for a disk now called diskName, and the one that
// stopped the search; what became of each on standard output and error.
void tellLeftJournals(const probe::LeftJournals& left, const std::string& diskName);

// korvel --restore without a disk: the journals left in the folder, and
// whose they are.
void listLeftJournals(const std::string& folder);

// The answer on standard output.
void printVerdict(const probe::ProbeResult& result, const std::string& name, const probe::ProbeLimits& limits);

// The answer's exit status before the report: the verdict's, or
// kProbeNotRestored where writes are not back.
[[nodiscard]] int probeAnswerStatus(const probe::ProbeResult& result);

// Why a probe gave no answer (verdict error), in one line.
std::string probeFailureText(probe::ProbeFailure failure);

// The report's probe object and verdict filled from the answer.
void recordProbeAnswer(const probe::ProbeResult& result, RunExtras* extras);

// The progress line, rewritten in place; at most a few times a second.
class ProgressLine {
 public:
  void show(const probe::ProbeProgress& progress);
  void end();

 private:
  bool shown_ = false;
  std::chrono::steady_clock::time_point last_;
};
