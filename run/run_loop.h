// The test run: loops of fill and verify, cleanup between loops, verdict.
#pragma once

#include "run/run_listener.h"
#include "run/run_settings.h"
#include "run/transfer.h"

// Runs after the drive report succeeded: holds the drive, starts the
// workers and runs the loops. Every end, normal or after a reported
// failure, returns here.
void runTest(const RunSettings& settings, Transfer* transfer, RunListener& listener = quietListener());
