// The verify pass: reads the data set back from the drive and compares it
// with the regenerated stream, block by block.
#pragma once

#include <cstdint>

#include "run/run_listener.h"
#include "run/run_settings.h"
#include "run/transfer.h"

// Raises *damagedBlocks by one for every block that does not match, and for
// every block missing from the drive: those a file before the last one of
// the set lacks of its 2048, and those of the filledBlocks the set should
// hold that the pass found no data for: what a fill in the same loop
// wrote, or what the record of an earlier fill says it left (0 when
// neither is known). True when the pass reached the end of the data;
// false when it reported a failure and the run ends.
bool runVerifyPass(const RunSettings& settings, Transfer* transfer, std::uint32_t filledBlocks,
                   std::uint32_t* damagedBlocks, RunListener& listener);
