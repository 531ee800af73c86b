// korvel --probe DEVICE and korvel --restore DEVICE: the quick counterfeit
// probe of a whole disk, and putting back what a probe cut short left
// overwritten. Both return the program's exit status.
#pragma once

#include <string>

#include "app/options.h"
#include "diagnosis/run_extras.h"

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

// extras: the report asked for, or null.
int runProbeCommand(const std::string& device, RunExtras* extras);
int runRestoreCommand(const std::string& device);
