// The speed chart: an SVG picture of write and read speed over the
// position in the data set, with the damaged ranges of the latest verify
// marked in a colour per class.
#pragma once

#include <string>
#include <vector>

#include "diagnosis/run_record.h"

std::string speedChartSvg(const RunRecord& record);

// The charts of several runs (drives tested at once) in one picture: one
// panel each, the size of a single chart, one above the other in the
// order given.
std::string speedChartsSvg(const std::vector<RunRecord>& records);
