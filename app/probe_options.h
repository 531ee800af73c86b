// Which options go with --probe and --restore.
#pragma once

#include <cstddef>
#include <string>

#include "app/options.h"

// Empty when the options go together (or neither --probe nor --restore is
// given), else the line for standard error. otherArguments: the arguments
// left after the options.
std::string probeOptionConflict(const ProgramOptions& options, std::size_t otherArguments);
