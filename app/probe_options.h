// Which options go with --probe and --restore.
#pragma once

#include <string>

#include "app/options.h"

// Empty when the options go together (or neither --probe nor --restore is
// given), else the line for standard error. The arguments after the options
// are more disks to probe or put back.
std::string probeOptionConflict(const ProgramOptions& options);
