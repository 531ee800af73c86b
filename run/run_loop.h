// The test run: loops of fill and verify, cleanup between loops, verdict.
#pragma once

#include "diagnosis/run_extras.h"
#include "run/run_settings.h"
#include "run/transfer.h"

// Runs after the drive report succeeded: starts the workers and runs the
// loops. Every end, normal or after a reported failure, returns here.
// extras: the report, chart and spot checks asked for, or nullptr.
void runTest(const RunSettings& settings, Transfer* transfer, RunExtras* extras = nullptr);
