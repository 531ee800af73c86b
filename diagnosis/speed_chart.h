// The speed chart: an SVG picture of write and read speed over the
// position in the data set, with the damaged ranges of the latest verify
// marked in a colour per class.
#pragma once

#include <string>

#include "diagnosis/run_record.h"

std::string speedChartSvg(const RunRecord& record);
