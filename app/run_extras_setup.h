// The extras of a run asked for by options: none unless --report, --chart
// or --fail-fast is given, so a run without them is the plain test.
#pragma once

#include "app/options.h"
#include "diagnosis/run_extras.h"

bool wantsRunExtras(const ProgramOptions& options);

// Before the run: the switches, the program's version and the start time.
void beginRunExtras(const ProgramOptions& options, RunExtras* extras);

// Once the drive is known: the facts of the drive the run will test
// (identity, size, where it is mounted).
void describeRunDrive(const char* driveRoot, RunExtras* extras);
