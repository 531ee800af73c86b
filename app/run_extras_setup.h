// The extras of a run asked for by options: none unless --report, --chart
// or --fail-fast is given, so a run without them is the plain test.
#pragma once

#include "app/options.h"
#include "diagnosis/run_extras.h"

bool wantsRunExtras(const ProgramOptions& options);

// Takes the paths and switches from the options and the facts of the drive
// the run will test (identity, size, where it is mounted).
void setUpRunExtras(const ProgramOptions& options, const char* driveRoot, RunExtras* extras);
