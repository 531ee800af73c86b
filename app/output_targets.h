// The report and chart paths, checked before anything is written: neither
// may lead to a file named as the test's data files (KRV00001.BIN, ...;
// wherever it lies, since the drive may not be known yet and a data file of
// a drive is a data file wherever it is mounted), nor to a disk, and the
// two may not lead to the same file.
#pragma once

#include <string>
#include <vector>

#include "app/options.h"
#include "diagnosis/run_extras.h"

// Empty when the paths may be written, else the line for standard error,
// line feed included. On success, the files of extras take the paths, and
// a path that leads to a device or FIFO is marked as a stream.
std::string takeOutputTargets(const ProgramOptions& options, RunExtras* extras);

// "--report E: y" would take the drive for the report's name and test
// nothing: a word after --report or --chart that is a drive (a letter, a
// mount point, a disk) is refused. Empty when none is, else the line for
// standard error, line feed included.
std::string refuseDriveAsFile(const std::vector<SeparateValue>& separateValues);
