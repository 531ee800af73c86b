// Speeds in the report follow one rule: a stretch shorter than the tick
// counts as one tick, in the file list and the pass figure alike, so a
// fast file never shows an average below its own minimum.
#include <gtest/gtest.h>

#include <string>

#include "diagnosis/pass_watch.h"
#include "diagnosis/report_json.h"

namespace {

TEST(ReportSpeed, FileThatTookNoTickShowsOneAverageWithItsStretches) {
  RunRecord record;
  record.loops.emplace_back();
  PassRecord& fill = record.loops[0].fill;
  PassWatch watch;
  watchBegin(&watch, &fill, 100);
  watchBlock(&watch, 1, 1, 100);
  watchBlock(&watch, 1, 2, 100);
  watchEnd(&watch, 2, 100, true);
  ASSERT_EQ(fill.files.size(), 1u);
  const std::string report = reportJson(record);
  EXPECT_NE(report.find("\"min_mib_per_s\": 2000.00, \"avg_mib_per_s\": 2000.00, \"max_mib_per_s\": 2000.00"),
            std::string::npos)
      << report;
  EXPECT_NE(report.find("\"mib_per_s\": 2000.00"), std::string::npos) << report;
}

}  // namespace
