// The station's texts and exit status: what a log of many drives reads
// like, what the table on a terminal shows, which drive's status wins, and
// which pairs of options are refused.
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "app/probe_command.h"
#include "app/station.h"
#include "app/station_screen.h"
#include "messages/catalogue.h"

namespace {

// The expected strings below are English, and the language set by setMessageLocale carries over
// from test to test, so each test sets English first.
class StationScreen : public ::testing::Test {
 protected:
  void SetUp() override { setMessageLocale(Language::English, "UTF-8"); }
};

// Builds a row for a drive that has ended with the given verdict. Damaged megabytes and the reason
// default to zero and empty, so a case passes only what it needs.
StationRow rowWith(StationVerdict verdict, std::uint32_t damaged = 0, const char* reason = "") {
  StationRow row;
  row.name = "/media/stick";
  row.verdict = verdict;
  row.phase = StationPhase::ended;
  row.damaged = damaged;
  row.reason = reason;
  return row;
}

TEST_F(StationScreen, ExitStatusIsTheWorstDrivesInTheDocumentedOrder) {
  using V = StationVerdict;
  const struct {
    std::vector<V> verdicts;
    int status;
  } cases[] = {
      {{V::ok, V::ok}, 0},
      {{V::ok, V::no}, 1},
      {{V::no, V::refused, V::ok}, 2},
      {{V::refused, V::error, V::no}, 5},
      {{V::ok, V::none}, 5},  // a drive with no verdict never passes
  };
  // Each list of verdicts becomes rows and the status is compared. NO outranks OK (1), refused
  // outranks NO (2), and an error or a missing verdict gives 5 even beside an OK.
  for (const auto& c : cases) {
    std::vector<StationRow> rows;
    for (V verdict : c.verdicts) rows.push_back(rowWith(verdict));
    EXPECT_EQ(stationExitStatus(rows), c.status) << c.verdicts.size();
  }
}

TEST_F(StationScreen, LogLinesNameTheDriveAndEndInALineFeed) {
  StationRow row = rowWith(StationVerdict::none);
  row.modelAndSize = "Acme Stick, 256 MB";
  row.phase = StationPhase::verifying;
  row.loop = 1;
  row.loops = 2;
  row.position = 128;
  row.total = 256;
  row.speed = 16.0;
  row.damaged = 3;
  EXPECT_EQ(stationStartLine(row), "/media/stick: started, Acme Stick, 256 MB\n");
  EXPECT_EQ(stationPhaseLine(row), "/media/stick: verifying, loop 1 of 2\n");
  // Time left is what remains of the pass divided by the speed: (256 - 128) MB at 16 MB/s is 8 s.
  // The tenth is the share of the pass done, 128 of 256 being 5.
  EXPECT_EQ(stationProgressLine(row), "/media/stick: verifying 128 of 256 MB, 16.00 MB/s, 3 MB damaged, 00:00:08 left\n");
  EXPECT_EQ(stationTenth(row), 5);
  // An end line gives the damaged megabytes after NO and the reason after "refused:".
  EXPECT_EQ(stationEndLine(rowWith(StationVerdict::no, 3)), "/media/stick: NO, 3 MB damaged\n");
  EXPECT_EQ(stationEndLine(rowWith(StationVerdict::refused, 0, "in use")), "/media/stick: refused: in use\n");
}

TEST_F(StationScreen, SummaryCountsEachVerdictAndListsEveryDrive) {
  const std::vector<StationRow> rows = {rowWith(StationVerdict::ok), rowWith(StationVerdict::no, 7),
                                        rowWith(StationVerdict::refused, 0, "not a drive"),
                                        rowWith(StationVerdict::error, 0, "can't write")};
  // The count line comes first, then one end line per drive in the order given. With no stopped
  // drive the count line has no stopped part.
  EXPECT_EQ(stationSummary(rows),
            "\n1 passed, 1 failed, 1 refused, 1 ended on an error\n"
            "/media/stick: OK\n/media/stick: NO, 7 MB damaged\n/media/stick: refused: not a drive\n"
            "/media/stick: error: can't write\n");
}

TEST_F(StationScreen, ATableRowKeepsToOneLine) {
  const std::string longReason(200, 'x');
  // stationTable gives the header as its first line and then one line per row. A 200-character
  // reason must be cut so the row stays under 160 characters and still ends in a line feed.
  const std::vector<std::string> lines = stationTable({rowWith(StationVerdict::error, 0, longReason.c_str())});
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_LT(lines[1].size(), 160u);
  EXPECT_EQ(lines[1].back(), '\n');
  EXPECT_NE(lines[1].find("error: xxxx"), std::string::npos);
}

// The table a terminal gets, drawn and drawn again over itself: rows of
// drives running, ended with each verdict, refused and not yet started.
TEST_F(StationScreen, TheRedrawnTableShowsEachDrivesState) {
  // Builds a row from every field the table shows, so each case states its whole row in one call.
  const auto row = [](const char* name, const char* model, StationPhase phase, std::uint32_t position,
                      std::uint32_t total, double speed, std::uint32_t damaged, StationVerdict verdict,
                      const std::string& reason) {
    StationRow r;
    r.name = name;
    r.modelAndSize = model;
    r.phase = phase;
    r.position = position;
    r.total = total;
    r.speed = speed;
    r.damaged = damaged;
    r.verdict = verdict;
    r.reason = reason;
    return r;
  };
  using P = StationPhase;
  using V = StationVerdict;
  const std::string header =
      "Drive                Model and size                Position        Speed   Damaged  Time left  Phase\n";
  // Time left is shown in whole seconds. Writing has 160 MB left at 19.5 MB/s, 8.2 s, shown as
  // 00:00:08. Verifying has 56 MB at 40 MB/s, 1.4 s, shown as 00:00:01. A reason too long for its
  // column, like the 90 x's, is cut and ends in "...".
  const struct {
    const char* name;
    StationRow row;
    const char* line;
  } cases[] = {
      {"writing", row("/media/a", "Acme Stick, 256 MB", P::writing, 96, 256, 19.5, 0, V::none, ""),
       "/media/a             Acme Stick, 256 MB                 96 MB    19.50 MB/s      0 MB  00:00:08  writing\n"},
      {"verifying", row("/media/b", "Acme Stick, 256 MB", P::verifying, 200, 256, 40.0, 0, V::none, ""),
       "/media/b             Acme Stick, 256 MB                200 MB    40.00 MB/s      0 MB  00:00:01  verifying\n"},
      {"passed", row("/media/c", "Kingmax, 8 GB", P::ended, 256, 256, 38.25, 0, V::ok, ""),
       "/media/c             Kingmax, 8 GB                     256 MB    38.25 MB/s      0 MB  00:00:00  OK\n"},
      // An ended drive shows no time left, whatever its last pass stood at.
      {"failed", row("/media/d", "Fake, 64 GB", P::ended, 7800, 8000, 9.75, 130, V::no, ""),
       "/media/d             Fake, 64 GB                      7800 MB     9.75 MB/s    130 MB  00:00:00  NO, 130 MB damaged\n"},
      {"refused", row("/media/e", "", P::ended, 0, 0, 0.0, 0, V::refused, "/media/e is not a mount point"),
       "/media/e                                                 0 MB     0.00 MB/s      0 MB  00:00:00  refused: /media/e "
       "is not a mount point\n"},
      {"error, its reason cut", row("/media/f", "Acme Stick, 256 MB", P::ended, 12, 256, 20.0, 0, V::error, std::string(90, 'x')),
       "/media/f             Acme Stick, 256 MB                 12 MB    20.00 MB/s      0 MB  00:00:00  error: "
       "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx...\n"},
      {"stopped", row("/media/g", "Acme Stick, 256 MB", P::ended, 50, 256, 20.0, 2, V::stopped, "SIGINT"),
       "/media/g             Acme Stick, 256 MB                 50 MB    20.00 MB/s      2 MB  00:00:00  stopped by SIGINT\n"},
      {"not started", row("/media/h", "", P::starting, 0, 0, 0.0, 0, V::none, ""),
       "/media/h                                                 0 MB     0.00 MB/s      0 MB  00:00:00  starting\n"},
  };
  std::vector<StationRow> rows;
  // Every line starts with a carriage return and the erase-to-end-of-line sequence, so a line
  // written over a longer old one leaves nothing of it behind. expected gathers the header and
  // every row as a full redraw should produce them.
  std::string expected = "\r\x1b[K" + header;
  for (const auto& c : cases) {
    std::size_t lines = 0;
    // With no lines drawn before, no cursor movement comes first. The output is just the header
    // and the one row, and *lines is set to 2 for the next redraw.
    EXPECT_EQ(stationRedraw({c.row}, 0, &lines), "\r\x1b[K" + header + "\r\x1b[K" + c.line) << c.name;
    EXPECT_EQ(lines, 2u) << c.name;
    rows.push_back(c.row);
    expected += "\r\x1b[K" + std::string(c.line);
  }
  // All of them at once, over a table of three lines: the cursor goes up
  // three lines first, then every line is cleared and written.
  std::size_t lines = 0;
  // Given 3 lines drawn before, the redraw first moves the cursor up 3 with ESC [3A. It reports
  // the 8 rows plus the header, 9 lines.
  EXPECT_EQ(stationRedraw(rows, 3, &lines), "\x1b[3A" + expected);
  EXPECT_EQ(lines, std::size(cases) + 1);
}

TEST_F(StationScreen, SummaryCountsTheDrivesStoppedWhenThereAreAny) {
  const std::vector<StationRow> rows = {rowWith(StationVerdict::ok), rowWith(StationVerdict::stopped, 0, "SIGTERM")};
  // A stopped drive adds a fifth count to the line, and its end line reads "stopped by" followed
  // by the reason, here the signal's name.
  EXPECT_EQ(stationSummary(rows),
            "\n1 passed, 0 failed, 0 refused, 0 ended on an error, 1 stopped\n"
            "/media/stick: OK\n/media/stick: stopped by SIGTERM\n");
}

TEST_F(StationScreen, AProbesRowShowsItsStageThenItsAnswer) {
  StationRow row = rowWith(StationVerdict::none);
  row.name = "/dev/sdb";
  row.phase = StationPhase::probing;
  // Stage 3 of 13, 40 MiB moved at 8 MiB/s.
  std::tie(row.stage, row.stages, row.position, row.speed) = std::tuple(3u, 13u, 40u, 8.0);
  // The stage line gives the stage out of the total, the megabytes moved taken from position, and
  // the speed to two decimals.
  EXPECT_EQ(stationStageLine(row), "/dev/sdb: probing, stage 3 of 13, 40 MB moved, 8.00 MB/s\n");
  EXPECT_NE(stationTable({row})[1].find("probing, stage 3 of 13\n"), std::string::npos);
  // Once answered, the answer stands for the verdict, in the row and the log.
  row.phase = StationPhase::ended;
  row.verdict = StationVerdict::no;
  row.answer = "NO, counterfeit: wraps around, real size 1024 of 4096 MiB";
  EXPECT_EQ(stationEndLine(row), "/dev/sdb: NO, counterfeit: wraps around, real size 1024 of 4096 MiB\n");
  // In the table as in the log, the answer replaces the verdict's own text.
  EXPECT_NE(stationTable({row})[1].find(row.answer + "\n"), std::string::npos);
}

// Several disks probed at once exit with the worst disk's status, in the
// order README gives: bytes not put back, no answer, refused, a failing
// disk, a counterfeit, no sign.
TEST(ProbeStation, ExitStatusIsTheWorstDisksInTheDocumentedOrder) {
  const struct {
    std::vector<int> statuses;
    int worst;
  } cases[] = {
      {{kProbeGenuine, kProbeGenuine}, kProbeGenuine},
      {{kProbeGenuine, kProbeCounterfeit}, kProbeCounterfeit},
      {{kProbeCounterfeit, kProbeFailingDisk, kProbeGenuine}, kProbeFailingDisk},
      {{kProbeFailingDisk, kProbeRefused}, kProbeRefused},
      {{kProbeRefused, kProbeFailed, kProbeCounterfeit}, kProbeFailed},
      {{kProbeFailed, kProbeNotRestored, kProbeRefused}, kProbeNotRestored},
      {{kProbeNotRestored, kProbeGenuine}, kProbeNotRestored},
  };
  for (const auto& c : cases) {
    int worst = kProbeGenuine;
    // Each list is folded pairwise with worseProbeStatus, starting from kProbeGenuine, which ranks
    // lowest. The cases climb the ranking one step at a time, and kProbeNotRestored wins even when
    // it comes first.
    for (const int status : c.statuses) worst = worseProbeStatus(worst, status);
    EXPECT_EQ(worst, c.worst) << c.statuses.size();
  }
}

TEST(BatchOptions, WhatGoesWithBatch) {
  const struct {
    bool batch;
    const char* loops;
    const char* probe;
    std::size_t drives;
    const char* refusalPart;  // nullptr: accepted
  } cases[] = {
      {true, "", "", 2, nullptr},
      {true, "3", "", 2, nullptr},
      {true, "", "", 1, nullptr},  // one drive: the plain run
      {false, "", "", 1, nullptr},
      {false, "2", "", 1, "--loops goes with --batch"},
      {true, "0", "", 2, "--loops takes a whole number from 1 on, not 0"},
      {true, "2x", "", 2, "not 2x"},
      {true, "", "/dev/sdb", 0, "--batch does not go with --probe"},
      {true, "", "", 0, "name at least one"},
  };
  for (const auto& c : cases) {
    ProgramOptions options;
    options.batch = c.batch;
    options.loops = c.loops;
    options.probeDevice = c.probe;
    // The number of drives named is passed in. Zero drives is refused, and one drive without
    // --batch is the plain run. --loops is accepted only with --batch and only as a whole number
    // from 1 up, and the refusal quotes the text as typed.
    const std::string refusal = batchOptionConflict(options, c.drives);
    if (c.refusalPart == nullptr) {
      EXPECT_EQ(refusal, "") << c.loops;
    } else {
      EXPECT_NE(refusal.find(c.refusalPart), std::string::npos) << refusal;
    }
  }
  ProgramOptions withChart;
  withChart.batch = true;
  withChart.chartPath = "drives.svg";
  // A chart path is accepted with batch, though --probe refuses it. batchLoopCount reads the
  // --loops text as a number, "12" giving 12.
  EXPECT_EQ(batchOptionConflict(withChart, 3), "");
  ProgramOptions options;
  options.loops = "12";
  EXPECT_EQ(batchLoopCount(options), 12);
}

}  // namespace
