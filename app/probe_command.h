// korvel --probe DEVICE and korvel --restore DEVICE: the quick counterfeit
// probe of a whole disk, and putting back what a probe cut short left
// overwritten. Both return the program's exit status.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/options.h"
#include "app/probe_output.h"
#include "diagnosis/run_extras.h"
#include "probe/probe_run.h"

namespace probe {
class RawDisk;
}

// Exit statuses of the probe.
constexpr int kProbeGenuine = 0;
constexpr int kProbeCounterfeit = 1;
constexpr int kProbeRefused = 2;
constexpr int kProbeFailed = 3;        // stopped or failed, every byte put back
constexpr int kProbeNotRestored = 4;   // a journal is left: korvel --restore DEVICE
// An answer whose report (--report=FILE) could not be written: a script
// tells a good disk with a lost report from a failed probe.
constexpr int kProbeGenuineUnreported = 5;
constexpr int kProbeCounterfeitUnreported = 6;
constexpr int kProbeFailingDisk = 7;  // reads or writes failed or data was lost; or write-protected

// The probe's exit status once it is known whether its report was written:
// an answer keeps its meaning in a status of its own; a probe that was
// refused, stopped or failed keeps its status, the bigger news.
int probeExitStatus(int probeStatus, bool reportFailed);

// The worse of two probe statuses (the exit status of several disks probed
// at once), from worst to best: kProbeNotRestored, kProbeFailed,
// kProbeRefused, kProbeFailingDisk, kProbeCounterfeit, kProbeGenuine.
[[nodiscard]] int worseProbeStatus(int a, int b);

// extras: the report asked for, or null.
int runProbeCommand(const std::string& device, RunExtras* extras);
int runRestoreCommand(const std::string& device);

// The steps of runProbeCommand, for several disks probed at once.

// A disk opened for the probe, the journals an earlier probe of it left put
// back; or, without a disk, why not: told on standard error, in the report
// (extras, or null) and in why, with the status.
struct ProbeStart {
  std::unique_ptr<probe::RawDisk> disk;
  int status = kProbeGenuine;
  Reason why;
};
ProbeStart startProbe(const std::string& device, const std::string& folder, RunExtras* extras);

// False, with why, when the journals' folder cannot take the journals of
// this many disks probed at once.
[[nodiscard]] bool journalFolderHasRoom(const std::string& folder, std::size_t disks, Reason* why);

// The end of a probe: its result once it ran (else why it did not), and
// its status.
struct ProbeEnd {
  int status = kProbeFailed;
  std::optional<probe::ProbeResult> result;
  Reason why;
};

// Probes a disk startProbe opened, the folder's room checked: its journal
// made, the probe run, the answer told and recorded in extras (or null).
// progress: after every step of the probe; null shows the progress line.
ProbeEnd probeOpenedDisk(probe::RawDisk& disk, const std::string& folder, RunExtras* extras,
                         const std::function<void(const probe::ProbeProgress&)>& progress);
