// The probe's optional report fields (read and write errors, lost units and
// their places, the place below which every unit read good) follow the
// report's schema, and a probe without trouble shows none of them.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "diagnosis/report_json.h"

namespace {

// Whether the checker the shell tests use finds the report to follow the
// schema; 77 when python3 is missing.
int schemaCheck(const std::string& report, const std::string& name) {
  if (std::system("python3 -c '' >/dev/null 2>&1") != 0) return 77;
  const std::string path = testing::TempDir() + name;
  std::ofstream(path) << report;
  const std::string command = std::string("python3 ") + KORVEL_SOURCE_DIR "/tests/damage/validate_report.py " +
                              KORVEL_SOURCE_DIR "/docs/report-schema-1.json " + path;
  const int status = std::system(command.c_str());
  std::remove(path.c_str());
  return status;
}

RunRecord probeRun(const char* verdict) {
  RunRecord record;
  record.version = "test";
  record.verdict = RunVerdict::fail;
  record.finished = true;
  record.startedAt = "2026-12-14T00:00:00Z";
  record.finishedAt = "2026-12-14T00:00:30Z";
  record.probe.emplace();
  record.probe->verdict = verdict;
  record.probe->claimedMiB = 4096;
  return record;
}

TEST(ProbeReport, FailingDiskNamesErrorsAndLostPlaces) {
  RunRecord record = probeRun("failing");
  record.probe->readErrors = ProbeErrorsSeen{3, 1500};
  record.probe->writeErrors = ProbeErrorsSeen{12, 100};
  record.probe->lost = ProbeLostSeen{210, 1024, 4095, {{1024, 2047}, {3072, 4095}}, false};
  const std::string report = reportJson(record);
  EXPECT_NE(report.find("\"read_errors\": {\"count\": 3, \"first_mib\": 1500}"), std::string::npos) << report;
  EXPECT_NE(report.find("\"write_errors\": {\"count\": 12, \"first_mib\": 100}"), std::string::npos) << report;
  EXPECT_NE(report.find("\"places_mib\": [[1024, 2047], [3072, 4095]]"), std::string::npos) << report;
  const int status = schemaCheck(report, "probe_failing.json");
  if (status == 77) GTEST_SKIP() << "no python3";
  EXPECT_EQ(status, 0) << report;
}

TEST(ProbeReport, NoAnswerBehindAKeptCacheSaysWhereUnitsWereGood) {
  RunRecord record = probeRun("error");
  record.verdict = RunVerdict::error;
  record.probe->goodBelowMiB = 1500;
  const std::string report = reportJson(record);
  EXPECT_NE(report.find("\"good_below_mib\": 1500"), std::string::npos) << report;
  const int status = schemaCheck(report, "probe_kept.json");
  if (status == 77) GTEST_SKIP() << "no python3";
  EXPECT_EQ(status, 0) << report;
}

TEST(ProbeReport, ProbeWithoutTroubleHasNoTroubleFields) {
  const std::string report = reportJson(probeRun("genuine"));
  for (const char* field : {"read_errors", "write_errors", "lost_units", "good_below_mib"}) {
    EXPECT_EQ(report.find(field), std::string::npos) << field << "\n" << report;
  }
}

}  // namespace
