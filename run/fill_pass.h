// The fill pass: writes the pattern stream into test data files until the
// drive has no more than 1 MiB free, or refuses a write as full.
#pragma once

#include "run/run_listener.h"
#include "run/run_settings.h"
#include "run/transfer.h"

// True when the loop goes on to the verify pass. False when the run ends
// here: after a reported failure, or after the fill when verify is off.
// *confirmedBlocks: the blocks the drive confirmed written, which the verify
// must find.
bool runFillPass(const RunSettings& settings, Transfer* transfer, RunListener& listener,
                 std::uint32_t* confirmedBlocks);
