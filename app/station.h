// korvel --batch DRIVE DRIVE ...: fills and verifies every drive named at
// the same time, each on its own thread with its own transfers, hold and
// refusals, exactly as a run of that drive alone; one screen shows them
// all and a summary ends it. Nothing is asked.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "app/options.h"

// True when the options and the drives named ask for the station: --batch
// with two or more drives. --batch with one drive is the plain run.
bool isStationCommand(const ProgramOptions& options, std::size_t driveCount);

// The loop count --loops asks for (1 without it); 0 when its value is no
// whole number from 1 on.
std::int32_t batchLoopCount(const ProgramOptions& options);

// Empty when --batch and --loops may be used as given, else the line for
// standard error (line feed included): --loops without --batch, --batch
// with the probe or without a drive, a loop count that is no number.
std::string batchOptionConflict(const ProgramOptions& options, std::size_t driveCount);

// drives: the arguments after the options, as given. Returns the exit
// status (the worst of the drives').
int runStationCommand(const std::vector<const char*>& drives, const ProgramOptions& options);

// korvel --probe DISK DISK ...: probes every disk named at the same time,
// each on its own thread with its own journal, refusals and restore, as a
// probe of that disk alone; the same screen and summary as the batch. The
// exit status is the worst of the disks' (worseProbeStatus).
int runProbeStation(const std::vector<std::string>& disks, const ProgramOptions& options);
