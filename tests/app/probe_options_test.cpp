// --probe and --restore stand alone: what does not go with them is refused
// before any disk is opened.
#include <gtest/gtest.h>

#include <string>

#include "app/probe_options.h"

namespace {

TEST(ProbeOptions, WhatGoesWithTheProbe) {
  struct Row {
    const char* probe;
    const char* restore;
    const char* report;
    const char* chart;
    bool failFast;
    const char* refusalPart;  // nullptr: accepted
  } rows[] = {
      {"", "", "", "", false, nullptr},  // neither: the plain test decides
      {"/dev/sdb", "", "", "", false, nullptr},
      {"/dev/sdb", "", "r.json", "", false, nullptr},
      {"", "/dev/sdb", "", "", false, nullptr},
      {"/dev/sdb", "/dev/sdb", "", "", false, "do not go together"},
      {"/dev/sdb", "", "", "c.svg", false, "--chart does not go with --probe"},
      {"/dev/sdb", "", "", "", true, "--fail-fast does not go with --probe"},
      {"", "/dev/sdb", "r.json", "", false, "--report does not go with --restore"},
      // korvel --probe --report=r.json /dev/sdb: the option was taken for the disk.
      {"--report=r.json", "", "", "", false, "--probe took --report=r.json for the disk: write --probe=DISK, or the disk right after --probe"},
      {"", "--report=r.json", "", "", false, "--restore took --report=r.json for the disk"},
  };
  for (const Row& row : rows) {
    ProgramOptions options;
    options.probeDevice = row.probe;
    options.restoreDevice = row.restore;
    options.reportPath = row.report;
    options.chartPath = row.chart;
    options.failFast = row.failFast;
    const std::string refusal = probeOptionConflict(options);
    if (row.refusalPart == nullptr) {
      EXPECT_EQ(refusal, "") << row.probe << row.restore;
    } else {
      EXPECT_NE(refusal.find(row.refusalPart), std::string::npos) << refusal;
      EXPECT_EQ(refusal.back(), '\n');
    }
  }
}

}  // namespace
