// The chart tells what happened: no read speed where nothing was read, a
// run stopped by a signal says so and how far it came, a refused run says
// why, as its report does.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "chart_cases.h"
#include "diagnosis/speed_chart.h"
#include "messages/message_ids.h"

namespace {

// Tests find lines only by this exact stroke value, so if the chart changes a colour, linesOf
// finds no lines of it.
constexpr const char* kReadColour = "#2ca02c";
constexpr const char* kWriteColour = "#1f77b4";

// The x values of every polyline drawn in a colour, one list per line.
std::vector<std::vector<double>> linesOf(const std::string& svg, const char* colour) {
  std::vector<std::vector<double>> lines;
  const std::string marker = std::string("<polyline fill=\"none\" stroke=\"") + colour + "\"";
  // Each search starts one past the last match, so every polyline of the colour is collected in
  // document order.
  for (std::size_t at = svg.find(marker); at != std::string::npos; at = svg.find(marker, at + 1)) {
    // The 8 skipped characters are `points="` itself; the code assumes a points attribute follows
    // every marker.
    const std::size_t start = svg.find("points=\"", at) + 8;
    const std::string points = svg.substr(start, svg.find('"', start) - start);
    std::vector<double> xs;
    for (std::size_t pair = 0; pair < points.size();) {
      // std::stod stops at the comma of an "x,y" pair, so only the x of each pair is kept; the
      // next pair starts after the following space.
      xs.push_back(std::stod(points.substr(pair)));
      const std::size_t space = points.find(' ', pair);
      pair = space == std::string::npos ? points.size() : space + 1;
    }
    lines.push_back(xs);
  }
  return lines;
}

// Where a damage band of a class is drawn: its left and right x.
std::pair<double, double> bandOf(const std::string& svg, const char* kind) {
  // Only the first band of the class is read. With none, {0, 0} comes back, which makes the
  // caller's left < right assertion fail.
  const std::size_t at = svg.find(std::string("data-class=\"") + kind + "\"");
  if (at == std::string::npos) return {0, 0};
  // The leading space keeps ` width="` from matching inside `stroke-width="`, and ` x="` from
  // matching the tail of a longer attribute name; 4 and 8 are the lengths skipped.
  const double x = std::stod(svg.substr(svg.find(" x=\"", at) + 4));
  const double width = std::stod(svg.substr(svg.find(" width=\"", at) + 8));
  return {x, x + width};
}

// missingBand reads MiB 0-64 and 192-256, so exactly two read lines are expected, one on each side
// of the band.
TEST(SpeedChart, NoReadLineAcrossMissingMiB) {
  const std::string svg = speedChartSvg(chart_cases::missingBand());
  const auto [left, right] = bandOf(svg, "missing");
  ASSERT_LT(left, right) << svg;
  const auto reads = linesOf(svg, kReadColour);
  ASSERT_EQ(reads.size(), 2u) << svg;
  for (const std::vector<double>& line : reads) {
    ASSERT_FALSE(line.empty());
    // A line is on one side when its last x is at most the band's left edge, or its first x at
    // least the right edge; the 0.1 leaves room for coordinates printed rounded.
    const bool before = line.back() <= left + 0.1;
    const bool after = line.front() >= right - 0.1;
    EXPECT_TRUE(before || after) << "a read line from x " << line.front() << " to " << line.back()
                                 << " crosses the missing band " << left << "-" << right;
  }
  // The fill wrote there: its line runs on across the band.
  const auto writes = linesOf(svg, kWriteColour);
  // The fill's points cover 0-256 without a gap, so they form one line that starts left of the
  // band and ends right of it.
  ASSERT_EQ(writes.size(), 1u);
  EXPECT_LT(writes[0].front(), left);
  EXPECT_GT(writes[0].back(), right);
}

// A stretch read between two missing ones is one point: still drawn, level
// over its MiB, not dropped.
TEST(SpeedChart, LoneStretchBetweenMissingOnesIsDrawn) {
  RunRecord record = chart_cases::missingBand();
  PassRecord& verify = record.loops[0].verify;
  // Points at MiB 0, 100 and 200, 16 MiB each, with missing 17-100 and 117-200 between them: each
  // point stands alone and must become its own two-point line rising in x.
  verify.points = {{0, 16, 80}, {100, 16, 85}, {200, 16, 90}};
  verify.ranges = {{17, 100, DamageClass::missing, 0, 0, 0}, {117, 200, DamageClass::missing, 0, 0, 0}};
  const auto reads = linesOf(speedChartSvg(record), kReadColour);
  ASSERT_EQ(reads.size(), 3u);
  for (const std::vector<double>& line : reads) {
    ASSERT_EQ(line.size(), 2u);
    EXPECT_LT(line[0], line[1]);
  }
}

struct TitleCase {
  const char* name;
  RunRecord record;
  std::vector<std::string> shown;
  std::vector<std::string> notShown;
};

// Built on stoppedInFill with the fill complete, one loop and a verify of 100 MiB with 3 damaged,
// so the title must name loop 1 of 1 during the verify.
RunRecord stoppedInVerify() {
  RunRecord record = chart_cases::stoppedInFill();
  record.stopSignal = "SIGINT";
  record.settings.loopCount = 1;
  PassRecord& fill = record.loops[0].fill;
  fill.complete = true;
  PassRecord& verify = record.loops[0].verify;
  verify.ran = true;
  verify.mib = 100;
  verify.damagedMiB = 3;
  verify.points = {{0, 16, 90}, {16, 84, 400}};
  verify.ranges = {{20, 22, DamageClass::zeros, 0, 0, 0}};
  return record;
}

RunRecord stoppedBeforeData() {
  RunRecord record = chart_cases::stoppedInFill();
  record.stopSignal = "SIGHUP";
  // With no loops left there is no pass at all, which the title must word as before any data.
  record.loops.clear();
  return record;
}

RunRecord failedRead() {
  RunRecord record = stoppedInVerify();
  // Clearing the signal makes the error path the one that decides the title, which must show the
  // message with its file and the apostrophe escaped.
  record.stopSignal.clear();
  record.verdict = RunVerdict::error;
  record.errorMessage = kMsgReadFailed;
  record.errorFile = "E:\\KRV00001.BIN";
  return record;
}

RunRecord refusedWithOddMount() {
  RunRecord record = chart_cases::refused();
  record.errorReason = "Drive E: (/media/a<b & c) is in use by another run of this program, which holds it in every "
                       "namespace of the machine; this run ends without writing.";
  return record;
}

RunRecord running() {
  RunRecord record = chart_cases::stoppedInFill();
  // Unfinished and without a signal: the title must say RUNNING and show the speed subtitle, not a
  // stop.
  record.finished = false;
  record.stopSignal.clear();
  return record;
}

TEST(SpeedChart, TitleTellsHowTheRunEnded) {
  const TitleCase cases[] = {
      {"signal in the fill", chart_cases::stoppedInFill(),
       {">STOPPED</tspan>", "stopped by SIGTERM in loop 1 of 2, during the fill: 300 MiB written"},
       {"RUNNING", "no data"}},
      {"signal in the verify", stoppedInVerify(),
       {">STOPPED</tspan>", "stopped by SIGINT in loop 1 of 1, during the verify: 100 MiB read, 3 MiB damaged"},
       {"RUNNING", "no data"}},
      {"signal before any data", stoppedBeforeData(),
       {">STOPPED</tspan>", "stopped by SIGHUP before any data was written or read", ">no data<"},
       {"RUNNING", "no data yet"}},
      {"refused", chart_cases::refused(),
       {">ERROR</tspan>", ">Drive E: is in use by another run of this program; this run ends without writing.<"},
       {"RUNNING", "textLength", "write and read speed"}},
      {"refused, a long reason with markup", refusedWithOddMount(),
       {">ERROR</tspan>", "(/media/a&lt;b &amp; c)", "textLength=\"872.0\""},
       {"RUNNING"}},
      {"a read failure", failedRead(),
       {">ERROR</tspan>", "Can&apos;t read data from file E:\\KRV00001.BIN"},
       {"stopped by", "write and read speed"}},
      {"still running", running(),
       {">RUNNING</tspan>", "write and read speed over the position in the data set"},
       {"STOPPED", "stopped by"}},
  };
  for (const TitleCase& c : cases) {
    const std::string svg = speedChartSvg(c.record);
    // Each shown text must appear and each notShown text must not. For example, a refused run
    // draws no speed subtitle and no textLength, while the long reason with markup is fitted by
    // textLength 872.0 and has its < and & escaped.
    for (const std::string& text : c.shown) EXPECT_NE(svg.find(text), std::string::npos) << c.name << ": " << text << "\n" << svg;
    for (const std::string& text : c.notShown) EXPECT_EQ(svg.find(text), std::string::npos) << c.name << ": " << text;
  }
}

// Drives tested at once: one panel per drive, each the single chart's
// picture moved down by the panels above it, in the order given, in one
// picture as high as the panels together.
TEST(SpeedChart, SeveralRunsArePanelsOneAboveTheOther) {
  const std::vector<RunRecord> records{chart_cases::missingBand(), chart_cases::stoppedInFill(),
                                       chart_cases::refused()};
  const std::string svg = speedChartsSvg(records);
  // Three panels of 460 each give a height of 1380, and each panel keeps the single chart's width
  // of 960.
  EXPECT_NE(svg.find("height=\"1380.0\" viewBox=\"0 0 960.0 1380.0\""), std::string::npos) << svg;
  std::size_t panels = 0;
  std::size_t at = 0;
  for (const RunRecord& record : records) {
    const std::string single = speedChartSvg(record);
    // The single chart without its opening (up to its ground) and its end.
    const std::size_t bodyStart = single.find("fill=\"white\"/>\n") + 15;
    const std::string body = single.substr(bodyStart, single.size() - bodyStart - 7);
    const std::string panel = "<g class=\"panel\" transform=\"translate(0 " + std::to_string(460 * panels) +
                              ".0)\">\n" + body + "</g>\n";
    // Searching on from where the previous panel ended makes the panels prove their order, not
    // just their presence.
    const std::size_t found = svg.find(panel, at);
    ASSERT_NE(found, std::string::npos) << "panel " << panels << "\n" << svg;
    at = found + panel.size();
    ++panels;
  }
  EXPECT_EQ(panels, 3u);
  std::size_t groups = 0;
  // Exactly three `<g ` openings means the panels are the only groups, so neither the single
  // bodies nor the combined wrapper may add groups.
  for (std::size_t g = svg.find("<g "); g != std::string::npos; g = svg.find("<g ", g + 1)) ++groups;
  EXPECT_EQ(groups, 3u);
  EXPECT_EQ(svg.substr(svg.size() - 7), "</svg>\n");
}

}  // namespace
