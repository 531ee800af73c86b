// Runs with a report, a chart or spot checks on the in-memory platform:
// the damage of a drive that keeps less than it claims is named and its
// real size told, and the console shows exactly what a run without them
// shows.
#include <cctype>
#include <cmath>
#include <string>
#include <vector>

#include "diagnosis/fill_samples.h"
#include "diagnosis/report_json.h"
#include "diagnosis/speed_chart.h"
#include "engine_run.h"

namespace {

using DamageRun = EngineRun;

RunExtras reportOnly() {
  RunExtras extras;
  extras.report.path = "/reports/run.json";
  return extras;
}

std::string savedReport() { return fake::savedFile("/reports/run.json").value_or(""); }

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// A drive that claims 1600 MiB but keeps 700: addresses wrap, so reading
// the first blocks shows data written 700 MiB further on.
TEST_F(DamageRun, WrappingDriveIsAliasedWithItsRealSize) {
  fake::addVolume('E', 1600 * kMiB, 700);
  fake::setDeviceMap(true, 5 * kMiB);
  const std::string plain = runCaptured(settingsFor(true));

  fake::reset();
  fake::setClock(0, 10);
  fake::addVolume('E', 1600 * kMiB, 700);
  fake::setDeviceMap(true, 5 * kMiB);
  RunExtras extras = reportOnly();
  EXPECT_EQ(runCaptured(settingsFor(true), 0, &extras), plain);

  const PassRecord& verify = extras.record.loops.at(0).verify;
  ASSERT_FALSE(verify.ranges.empty());
  EXPECT_EQ(verify.ranges[0].first, 1u);
  EXPECT_EQ(verify.ranges[0].kind, DamageClass::aliased);
  EXPECT_EQ(verify.ranges[0].aliasedBlock, 1u + 2 * 700);
  std::uint32_t aliased = 0;
  for (const DamageRange& range : verify.ranges) {
    if (range.kind == DamageClass::aliased) aliased += range.last - range.first + 1;
  }
  EXPECT_EQ(aliased, verify.damagedMiB);
  EXPECT_EQ(verify.estimate.goodMiB, 0u);
  ASSERT_TRUE(verify.estimate.realMiB.has_value());
  EXPECT_EQ(*verify.estimate.realMiB, 700u);
  EXPECT_EQ(extras.record.verdict, RunVerdict::fail);

  const std::string report = savedReport();
  EXPECT_TRUE(contains(report, "\"schema\": 1")) << report;
  EXPECT_TRUE(contains(report, "\"verdict\": \"fail\""));
  EXPECT_TRUE(contains(report, "\"real_mib\": 700"));
  EXPECT_TRUE(contains(report, "\"class\": \"aliased\""));
  // After the fill, after the verify, and at the end.
  EXPECT_EQ(fake::savedFileWrites("/reports/run.json"), 3);
}

// Dropped writes read back as zeros from where the real cells end; with the
// device map the estimate is that device position, not the data-set one.
TEST_F(DamageRun, ZeroedBlocksGiveWhereTheCellsEnd) {
  fake::addVolume('E', 400 * kMiB);
  fake::writePatternSet('E', 300);
  fake::setDeviceMap(true, 40 * kMiB);
  for (std::uint32_t block = 210; block < 300; ++block) fake::zeroBlock("E:\\KRV00001.BIN", block);
  fake::zeroBlock("E:\\KRV00001.BIN", 100, 0xFF);
  RunExtras extras = reportOnly();
  runCaptured(settingsFor(true), 0, &extras);

  const PassRecord& verify = extras.record.loops.at(0).verify;
  ASSERT_EQ(verify.ranges.size(), 2u);
  EXPECT_EQ(verify.ranges[0].first, 101u);
  EXPECT_EQ(verify.ranges[0].last, 101u);
  EXPECT_EQ(verify.ranges[0].kind, DamageClass::ones);
  EXPECT_EQ(verify.ranges[1].first, 211u);
  EXPECT_EQ(verify.ranges[1].last, 300u);
  EXPECT_EQ(verify.ranges[1].kind, DamageClass::zeros);
  EXPECT_EQ(verify.damagedMiB, 91u);
  EXPECT_EQ(verify.estimate.goodMiB, 100u);
  // The lowest dropped block: the 0xFF one, at device 40 + 100 MiB.
  EXPECT_EQ(verify.estimate.realMiB.value_or(0), 140u);
  EXPECT_TRUE(verify.estimate.fromDeviceMap);

  fake::reset();
  fake::setClock(0, 10);
  fake::addVolume('E', 400 * kMiB);
  fake::writePatternSet('E', 300);
  fake::setDeviceMap(false, 0);
  for (std::uint32_t block = 210; block < 300; ++block) fake::zeroBlock("E:\\KRV00001.BIN", block);
  extras = reportOnly();
  runCaptured(settingsFor(true), 0, &extras);
  EXPECT_EQ(extras.record.loops.at(0).verify.estimate.realMiB.value_or(0), 210u);
  EXPECT_FALSE(extras.record.loops.at(0).verify.estimate.fromDeviceMap);
}

TEST_F(DamageRun, AFlippedBitIsABitError) {
  fake::addVolume('E', 100 * kMiB);
  fake::writePatternSet('E', 50);
  fake::damageBlock("E:\\KRV00001.BIN", 17);
  RunExtras extras = reportOnly();
  runCaptured(settingsFor(true), 0, &extras);
  const PassRecord& verify = extras.record.loops.at(0).verify;
  ASSERT_EQ(verify.ranges.size(), 1u);
  EXPECT_EQ(verify.ranges[0].first, 18u);
  EXPECT_EQ(verify.ranges[0].kind, DamageClass::bitErrors);
  EXPECT_EQ(verify.ranges[0].bits, 1u);
  EXPECT_FALSE(verify.estimate.realMiB.has_value());
  EXPECT_TRUE(contains(savedReport(), "{\"first\": 18, \"last\": 18, \"class\": \"bit_errors\", \"bits\": 1}"));
}

// Spot checks end the fill soon after the real size on a drive that keeps
// 700 of its 2600 MiB, by MiB written and not at the end of a file: the
// first wrapped write lands on the set's head, the next check reads it.
// The verify then reads what was written and fails.
TEST_F(DamageRun, FailFastEndsTheFillSoonAfterTheRealSize) {
  fake::addVolume('E', 2600 * kMiB, 700);
  fake::setClock(0, 0);
  RunExtras extras;
  extras.failFast = true;
  const std::string output = runCaptured(settingsFor(true), 0, &extras);
  const PassRecord& fill = extras.record.loops.at(0).fill;
  EXPECT_TRUE(fill.stoppedBySample);
  EXPECT_GT(fill.mib, 700u);
  EXPECT_LE(fill.mib, 700u + kSampleEveryMiB);
  EXPECT_TRUE(contains(output, writtenLine(fill.mib, "0.00"))) << output;
  EXPECT_TRUE(contains(output, verifiedLine(fill.mib, "0.00")));
  EXPECT_TRUE(contains(output, kFailedPicture));
  EXPECT_EQ(fake::positionedReadCount(), static_cast<int>(fill.sampleReads));
}

// Checks are paced by the time their reads take, but come at least every
// kSampleGapMostMiB: on a drive whose reads take as long as its writes
// that is the bound, at most 4 reads per check (5 with the deep sample).
TEST_F(DamageRun, FailFastChecksArePacedButNeverFarApart) {
  fake::addVolume('E', 3000 * kMiB);
  fake::setClock(0, 10);  // the clock moves only with transfers of the passes
  RunExtras extras;
  extras.failFast = true;
  runCaptured(settingsFor(true), 0, &extras);
  const PassRecord& fill = extras.record.loops.at(0).fill;
  EXPECT_FALSE(fill.stoppedBySample);
  EXPECT_GT(fill.sampleReads, 0u);
  EXPECT_LE(fill.sampleReads, 2 + 5 * (fill.mib / kSampleGapMostMiB));
  EXPECT_GE(fill.sampleReads, 4 * (fill.mib / kSampleGapMostMiB) - 4);
}

// At stick speeds (here 1 MiB per 20 ms, about 52 MB/s) a check comes
// every kSampleEveryMiB whatever its reads cost, and from kDeepCacheMiB on
// every kDeepEveryMiB a check also reads the block written kDeepCacheMiB
// ago: a drive behind a cache of up to 256 MiB ends within 320 MiB past
// its real size, and one of up to 512 MiB is still found.
TEST_F(DamageRun, FailFastChecksEverySixtyFourMiBAtStickSpeeds) {
  fake::addVolume('E', 2000 * kMiB);
  fake::setClock(0, 20);
  RunExtras extras;
  extras.failFast = true;
  runCaptured(settingsFor(true), 0, &extras);
  const PassRecord& fill = extras.record.loops.at(0).fill;
  EXPECT_FALSE(fill.stoppedBySample);
  std::uint32_t expected = 0;
  std::uint32_t nextDeep = kDeepCacheMiB + 1;
  for (std::uint32_t position = kSampleEveryMiB; position < fill.mib - 1; position += kSampleEveryMiB) {
    const bool deep = position >= nextDeep;
    if (deep) nextDeep = position + kDeepEveryMiB;
    expected += static_cast<std::uint32_t>(sampleBlocks(position, deep).size());
  }
  EXPECT_EQ(fill.sampleReads, expected);
}

TEST(FillSamples, TheDeepSampleReachesPastALargeCache) {
  EXPECT_EQ(sampleBlocks(1000, false), (std::vector<std::uint32_t>{0, 64, 1000 - 1 - 256, 999}));
  EXPECT_EQ(sampleBlocks(1000, true), (std::vector<std::uint32_t>{0, 64, 1000 - 1 - 512, 1000 - 1 - 256, 999}));
  EXPECT_EQ(sampleBlocks(300, true), sampleBlocks(300, false));
  EXPECT_TRUE(sampleBlocks(0, true).empty());
}

// Once checks have begun, a write the drive refuses (not as full) ends the
// fill as a full drive does; the refused MiB is owed, so the verify counts
// it missing and the run says NO instead of losing its verdict.
TEST_F(DamageRun, FailFastTakesARefusedWriteAsTheEndOfTheDrive) {
  fake::addVolume('E', 400 * kMiB);
  fake::setClock(0, 0);
  fake::Faults faults;
  faults.failWriteAt = 100;
  fake::setFaults(faults);
  RunExtras extras = reportOnly();
  extras.failFast = true;
  const std::string output = runCaptured(settingsFor(true), 0, &extras);
  EXPECT_EQ(output, loopHead(1, 1) + kColumnHeader + writtenLine(100, "0.00") + errorLine(101) +
                        verifiedLine(101, "0.00") + damagedLoop(1) +
                        "All done! Total 1 loop(s), all failed, the drive has some problem!\n\n" +
                        kFailedPicture);
  EXPECT_TRUE(extras.record.loops.at(0).fill.stoppedBySample);
  EXPECT_EQ(extras.record.verdict, RunVerdict::fail);

  // Before the first check, the same refusal ends the run as ever.
  fake::reset();
  fake::setClock(0, 0);
  fake::addVolume('E', 400 * kMiB);
  faults.failWriteAt = 10;
  fake::setFaults(faults);
  RunExtras early;
  early.failFast = true;
  EXPECT_EQ(runCaptured(settingsFor(true), 0, &early),
            loopHead(1, 1) + kColumnHeader + "\n\nCan't write data to file E:\\KRV00001.BIN !\n");
}

// A write or a new file the drive refuses (an I/O error, a volume turned
// read-only) is told with its message; the fill then ends as at a full
// drive, the verify follows and counts the refused MiB missing, and the
// run says NO, with or without options. The report puts the real size
// where the data before the refused block ends.
TEST_F(DamageRun, AWriteTheDriveRefusesEndsTheFillAndTheVerifySaysNo) {
  struct Case {
    const char* name;
    std::int64_t refuseWriteAt;
    const char* refuseCreate;
    std::string told;
    std::uint32_t written;
  };
  const Case cases[] = {
      {"write refused", 100, "", "\n\nCan't write data to file E:\\KRV00001.BIN !\n", 100},
      {"write refused before any check", 10, "", "\n\nCan't write data to file E:\\KRV00001.BIN !\n", 10},
      {"next file refused", -1, "E:\\KRV00002.BIN", "\n\nFailed to create file E:\\KRV00002.BIN !\n", 2048},
  };
  for (const Case& c : cases) {
    for (const bool withOptions : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (withOptions ? ", with options" : ", plain"));
      fake::reset();
      fake::setClock(0, 0);
      fake::addVolume('E', 2600 * kMiB);
      fake::Faults faults;
      faults.refuseWriteAt = c.refuseWriteAt;
      faults.refuseCreateByDrive = c.refuseCreate;
      fake::setFaults(faults);
      RunExtras extras = reportOnly();
      extras.failFast = true;
      const std::string output =
          withOptions ? runCaptured(settingsFor(true), 0, &extras) : runCaptured(settingsFor(true));
      EXPECT_EQ(output, loopHead(1, 1) + kColumnHeader + c.told + writtenLine(c.written, "0.00") +
                            errorLine(c.written + 1) + verifiedLine(c.written + 1, "0.00") + damagedLoop(1) +
                            "All done! Total 1 loop(s), all failed, the drive has some problem!\n\n" +
                            kFailedPicture);
      if (!withOptions) continue;
      EXPECT_EQ(extras.record.verdict, RunVerdict::fail);
      const PassRecord& verify = extras.record.loops.at(0).verify;
      ASSERT_EQ(verify.ranges.size(), 1u);
      EXPECT_EQ(verify.ranges[0].kind, DamageClass::missing);
      EXPECT_EQ(verify.estimate.goodMiB, c.written);
      EXPECT_EQ(verify.estimate.realMiB, std::optional<std::uint64_t>(c.written));
    }
  }
}

// Missing MiB are a range of class missing in the report and the chart;
// they count in the pass's MiB but not in its speed.
TEST_F(DamageRun, MissingMiBAreARangeOfTheirOwn) {
  fake::addVolume('E', 2400 * kMiB);
  fake::writePatternSet('E', 2100);
  fake::truncateFile("E:\\KRV00001.BIN", 1000 * kMiB);
  fake::damageBlock("E:\\KRV00002.BIN", 3);
  RunExtras extras = reportOnly();
  extras.chart.path = "/reports/run.svg";
  runCaptured(settingsFor(true), 0, &extras);
  const PassRecord& verify = extras.record.loops.at(0).verify;
  ASSERT_EQ(verify.ranges.size(), 2u);
  EXPECT_EQ(verify.ranges[0].first, 1001u);
  EXPECT_EQ(verify.ranges[0].last, 2048u);
  EXPECT_EQ(verify.ranges[0].kind, DamageClass::missing);
  EXPECT_EQ(verify.ranges[1].first, 2052u);
  EXPECT_EQ(verify.ranges[1].kind, DamageClass::bitErrors);
  EXPECT_EQ(verify.damagedMiB, 1049u);
  EXPECT_EQ(verify.mib, 2100u);
  EXPECT_EQ(verify.missingMiB, 1048u);
  EXPECT_EQ(verify.estimate.goodMiB, 1000u);
  // Speeds: the file list holds only blocks read (1000 + 52).
  std::uint32_t filesMiB = 0;
  for (const FileSpeed& file : verify.files) filesMiB += file.mib;
  EXPECT_EQ(filesMiB, 1052u);
  EXPECT_TRUE(contains(savedReport(), "{\"first\": 1001, \"last\": 2048, \"class\": \"missing\"}"));
  EXPECT_TRUE(contains(fake::savedFile("/reports/run.svg").value_or(""), "data-class=\"missing\""));
}

// On a sound drive the spot checks find nothing and the console shows the
// plain run, byte for byte.
TEST_F(DamageRun, FailFastOnASoundDriveChangesNothing) {
  fake::addVolume('E', 2100 * kMiB);
  fake::setClock(0, 0);
  const std::string plain = runCaptured(settingsFor(true));
  fake::reset();
  fake::setClock(0, 0);
  fake::addVolume('E', 2100 * kMiB);
  RunExtras extras;
  extras.failFast = true;
  EXPECT_EQ(runCaptured(settingsFor(true), 0, &extras), plain);
  EXPECT_FALSE(extras.record.loops.at(0).fill.stoppedBySample);
  EXPECT_GT(fake::positionedReadCount(), 0);
}

// The report's fill counts what the closing line shows, the write in
// flight at the free-space stop included; the confirmed count stands apart.
TEST_F(DamageRun, FillMibIsTheClosingLinesFigure) {
  fake::addVolume('E', 3 * kMiB / 2);
  RunExtras extras = reportOnly();
  const std::string output = runCaptured(settingsFor(true), 0, &extras);
  ASSERT_TRUE(contains(output, "\rWritten          2 MB")) << output;
  EXPECT_EQ(extras.record.loops.at(0).fill.mib, 2u);
  EXPECT_EQ(extras.record.loops.at(0).fill.confirmedMiB, 1u);
  const std::string report = savedReport();
  EXPECT_TRUE(contains(report, "\"mib\": 2,")) << report;
  EXPECT_TRUE(contains(report, "\"confirmed_mib\": 1,")) << report;
  EXPECT_TRUE(contains(report, "\"complete\": true,")) << report;
  EXPECT_TRUE(contains(report, "\"started\": null,")) << "the entry stamps the start: " << report;
  EXPECT_TRUE(contains(report, "\"finished\": \"20")) << report;
}

// A report that cannot be written: one line on standard error with the
// path and the reason, however many passes fail; the run and its console
// output go on as without it, and the failure is kept for the exit status.
TEST_F(DamageRun, AReportThatCannotBeWrittenIsToldOnceAndTheRunGoesOn) {
  fake::addVolume('E', 20 * kMiB);
  const std::string plain = runCaptured(settingsFor(true, 2, true));
  fake::reset();
  fake::setClock(0, 10);
  fake::addVolume('E', 20 * kMiB);
  fake::Faults faults;
  faults.cannotSave = "/reports/run.json";
  fake::setFaults(faults);
  RunExtras extras = reportOnly();
  testing::internal::CaptureStderr();
  const std::string output = runCaptured(settingsFor(true, 2, true), 0, &extras);
  const std::string errors = testing::internal::GetCapturedStderr();
  EXPECT_EQ(output, plain);
  EXPECT_EQ(errors, "korvel: cannot write the report /reports/run.json: No space left on device\n");
  EXPECT_GE(fake::savedFileWrites("/reports/run.json"), 5);  // each pass of two loops, and the end
  EXPECT_TRUE(runFilesFailed(extras));
  EXPECT_EQ(extras.record.verdict, RunVerdict::pass);
}

// A failure message that ends the run: the report names it, its file and
// the reason in words.
TEST_F(DamageRun, AnEndingFailureIsNamedWithItsReason) {
  fake::addVolume('E', 10 * kMiB);
  fake::writePatternSet('E', 5);
  fake::Faults faults;
  faults.failReadAt = 2;
  fake::setFaults(faults);
  RunExtras extras = reportOnly();
  runCaptured(settingsFor(true), 0, &extras);
  EXPECT_TRUE(contains(savedReport(),
                       "\"error\": {\"message\": 128, \"file\": \"E:\\\\KRV00001.BIN\", "
                       "\"reason\": \"Can't read data from file E:\\\\KRV00001.BIN\"}"))
      << savedReport();
}

// A run that a drive in use refuses leaves a report that says so.
TEST_F(DamageRun, ARefusedRunSaysErrorWithTheReason) {
  fake::addVolume('E', 10 * kMiB);
  fake::Faults faults;
  faults.driveInUse = true;
  fake::setFaults(faults);
  RunExtras extras = reportOnly();
  testing::internal::CaptureStderr();
  runCaptured(settingsFor(true), 0, &extras);
  testing::internal::GetCapturedStderr();
  const std::string report = savedReport();
  EXPECT_TRUE(contains(report, "\"complete\": true,")) << report;
  EXPECT_TRUE(contains(report, "\"verdict\": \"error\"")) << report;
  EXPECT_TRUE(contains(report, "\"message\": 0, \"file\": \"\", \"reason\": \"Drive E: is in use by another run"))
      << report;
}

TEST(ReportJson, TextsStayValidJson) {
  EXPECT_EQ(jsonString("a\"b\\c"), "\"a\\\"b\\\\c\"");
  EXPECT_EQ(jsonString(std::string("\x01\n", 2)), "\"\\u0001\\u000a\"");
  EXPECT_EQ(jsonString("Gr\xc3\xbc\xc3\x9f"), "\"Gr\xc3\xbc\xc3\x9f\"");  // UTF-8 kept
  EXPECT_EQ(jsonString("\xff\xc3"), "\"\\u00ff\\u00c3\"");               // stray bytes escaped
}

}  // namespace

namespace {

// The chart names the drive's mount point, which may hold any bytes; the
// picture must stay well-formed XML whatever it holds.
TEST(SpeedChart, MountPointTextsStayWellFormed) {
  RunRecord record;
  record.drive.letter = 'E';
  record.drive.mountPoint = "/media/a<b>&\"c'\x01\xff/St\xc3\xbc";
  record.loops.emplace_back();
  record.loops[0].verify.ran = true;
  record.loops[0].verify.mib = 64;
  record.loops[0].verify.points = {{0, 16, 100}, {16, 16, 120}, {32, 32, 200}};
  record.loops[0].verify.ranges = {{3, 9, DamageClass::aliased, 0, 700, 700u << 20}};
  const std::string svg = speedChartSvg(record);
  EXPECT_NE(svg.find("/media/a&lt;b&gt;&amp;&quot;c&apos;?" "?/St\xc3\xbc"), std::string::npos) << svg;
  EXPECT_NE(svg.find("data-class=\"aliased\""), std::string::npos);
  EXPECT_NE(svg.find("<polyline"), std::string::npos);
}

}  // namespace

namespace {

std::vector<double> tickValues(const std::string& svg, const char* anchor) {
  std::vector<double> values;
  const std::string marker = std::string("text-anchor=\"") + anchor + "\">";
  for (std::size_t at = svg.find(marker); at != std::string::npos; at = svg.find(marker, at + 1)) {
    const std::size_t start = at + marker.size();
    const std::string value = svg.substr(start, svg.find('<', start) - start);
    if (!value.empty() && (std::isdigit(static_cast<unsigned char>(value[0])))) values.push_back(std::stod(value));
  }
  return values;
}

// A run that a spot check stopped at 2048 MiB, found 700 MiB aliased and
// one MiB of bit errors, with speeds up to 1466.7 MiB/s.
RunRecord stoppedRun() {
  RunRecord record;
  record.drive.letter = 'K';
  record.drive.mountPoint = "K:\\";
  record.verdict = RunVerdict::fail;
  record.finished = true;
  record.loops.emplace_back();
  PassRecord& fill = record.loops[0].fill;
  fill.ran = true;
  fill.mib = 2048;
  fill.stoppedBySample = true;
  PassRecord& verify = record.loops[0].verify;
  verify.ran = true;
  verify.mib = 2048;
  for (std::uint32_t at = 0; at < 2048; at += 16) {
    fill.points.push_back({at, 16, 11 + at % 3});
    verify.points.push_back({at, 16, 12});
  }
  verify.damagedMiB = 701;
  verify.ranges = {{1, 700, DamageClass::aliased, 0, 1401, 700u << 20}, {1500, 1500, DamageClass::bitErrors, 3, 0, 0}};
  verify.estimate = {true, 0, 700u, true};
  return record;
}

}  // namespace

// Ticks fall on round values and inside the picture, the title says what
// the run found without the letter twice, the legend lists only what is
// drawn, and the spot check's stop is marked.
TEST(SpeedChart, ReadableAtAGlance) {
  const std::string svg = speedChartSvg(stoppedRun());
  const std::vector<double> speeds = tickValues(svg, "end");
  const std::vector<double> positions = tickValues(svg, "middle");
  ASSERT_GE(speeds.size(), 3u) << svg;
  ASSERT_GE(positions.size(), 3u) << svg;
  for (const std::vector<double>* ticks : {&speeds, &positions}) {
    const double step = (*ticks)[1] - (*ticks)[0];
    const double magnitude = std::pow(10.0, std::floor(std::log10(step)));
    const double multiple = step / magnitude;
    EXPECT_TRUE(std::fabs(multiple - 1) < 1e-9 || std::fabs(multiple - 2) < 1e-9 ||
                std::fabs(multiple - 2.5) < 1e-9 || std::fabs(multiple - 5) < 1e-9)
        << step;
  }
  EXPECT_GE(speeds.back(), 1466.7);
  EXPECT_GE(positions.back(), 2048.0);
  // Every x label fits: the plot's right end leaves room for half a label.
  EXPECT_EQ(svg.find("K: K:"), std::string::npos);
  EXPECT_NE(svg.find("korvel K:\\ \u2014 <tspan font-weight=\"bold\" fill=\"#b00020\">FAIL</tspan> \u2014 "
                     "701 MiB damaged \u2014 real size about 700 MiB"),
            std::string::npos)
      << svg;
  EXPECT_NE(svg.find("class=\"fill-stop\""), std::string::npos);
  std::vector<std::string> legend;
  const std::string marker = "class=\"legend\">";
  for (std::size_t at = svg.find(marker); at != std::string::npos; at = svg.find(marker, at + 1)) {
    const std::size_t start = at + marker.size();
    legend.push_back(svg.substr(start, svg.find('<', start) - start));
  }
  EXPECT_EQ(legend, (std::vector<std::string>{"write", "read", "aliased", "bit errors", "fill stopped by spot check"}));
  // The one MiB of bit errors is a band of a few pixels, not a hairline.
  const std::size_t band = svg.find("data-class=\"bit_errors\"");
  ASSERT_NE(band, std::string::npos);
  const std::size_t width = svg.find("width=\"", band) + 7;
  EXPECT_GE(std::stod(svg.substr(width)), 3.0);
}

namespace {

// SIGTERM while a run keeps a chart and a report: the run ends where the
// signal found it, and both files say it stopped and how far it came,
// rather than that it is still running.
TEST_F(DamageRun, SignalStopsTheRunWithFilesThatSaySo) {
  struct Case {
    const char* name;
    std::int64_t afterWrites, afterReads;
    const char* pass;  // the pass the signal stops
  };
  const Case cases[] = {{"fill", 300, -1, "fill"}, {"verify", -1, 200, "verify"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fake::reset();
    fake::setClock(0, 10);
    fake::addVolume('E', 600 * kMiB);
    fake::Faults faults;
    faults.endingSignalAfterWrites = c.afterWrites;
    faults.endingSignalAfterReads = c.afterReads;
    fake::setFaults(faults);
    RunExtras extras = reportOnly();
    extras.chart.path = "/reports/run.svg";
    runCaptured(settingsFor(true, 2), 0, &extras);
    EXPECT_TRUE(fake::endedBySignal());
    // A real process ends in endAsHeldSignal; here the run goes on, so what
    // counts is what the files were left saying.
    const std::string report = savedReport();
    const std::size_t passAt = report.find("\"" + std::string(c.pass) + "\": {");
    ASSERT_NE(passAt, std::string::npos) << report;
    const std::uint32_t mib = static_cast<std::uint32_t>(std::stoul(report.substr(report.find("\"mib\": ", passAt) + 7)));
    EXPECT_GE(mib, 150u);
    EXPECT_LT(mib, 500u);
    EXPECT_LT(report.find("\"complete\": false", passAt), report.find("\"files\"", passAt)) << report;
    EXPECT_EQ(report.find("\"loop\": 2"), std::string::npos);
    EXPECT_TRUE(contains(report, "\"complete\": true")) << report;
    EXPECT_TRUE(contains(report, "\"verdict\": \"stopped\""));
    EXPECT_TRUE(contains(report, "\"stopped_by\": \"SIGTERM\""));
    EXPECT_FALSE(contains(report, "\"finished\": null"));
    const std::string svg = fake::savedFile("/reports/run.svg").value_or("");
    EXPECT_TRUE(contains(svg, ">STOPPED</tspan>")) << svg;
    const std::string done = std::string(c.pass) == "fill" ? " MiB written" : " MiB read, 0 MiB damaged";
    EXPECT_TRUE(contains(svg, "stopped by SIGTERM in loop 1 of 2, during the " + std::string(c.pass) + ": " +
                                  std::to_string(mib) + done))
        << svg;
  }
}

// A run without a report or chart keeps the signals' plain action: nothing
// of this reaches it.
TEST_F(DamageRun, SignalsAreNotHeldWithoutFiles) {
  fake::addVolume('E', 200 * kMiB);
  fake::Faults faults;
  faults.endingSignalAfterWrites = 50;
  fake::setFaults(faults);
  RunExtras extras;
  extras.failFast = true;
  runCaptured(settingsFor(true), 0, &extras);
  EXPECT_FALSE(fake::endedBySignal());
  EXPECT_EQ(extras.record.verdict, RunVerdict::pass);
}

}  // namespace

namespace {

// A report left unfinished by an earlier run on the same drive (killed, or
// the machine went down) says "complete": false forever; the next run that
// writes the same report on that drive tells that the earlier one was cut
// short. Anything else left there is no such run.
TEST_F(DamageRun, EarlierRunCutShortIsTold) {
  RunRecord sameDrive;
  sameDrive.version = "1.7";
  sameDrive.drive.letter = 'E';
  sameDrive.drive.mountPoint = "/media/a \"b\"\\c\x01";
  sameDrive.drive.device = "/dev/sdb1";
  sameDrive.startedAt = "2026-12-13T05:55:42Z";
  sameDrive.loops.emplace_back();
  sameDrive.loops[0].fill.ran = true;
  RunRecord finished = sameDrive;
  finished.finished = true;
  finished.finishedAt = "2026-12-13T06:00:00Z";
  finished.verdict = RunVerdict::pass;
  RunRecord otherDrive = sameDrive;
  otherDrive.drive.mountPoint = "/media/other";
  RunRecord otherDevice = sameDrive;
  otherDevice.drive.device = "/dev/sdc1";
  RunRecord noStart = sameDrive;
  noStart.startedAt.clear();
  RunRecord probe = sameDrive;
  probe.probe = ProbeRecord{};
  RunRecord driveUnknown = sameDrive;
  driveUnknown.drive = DriveFacts{};

  struct Case {
    const char* name;
    std::string earlier;
    std::optional<std::string> told;
  };
  const Case cases[] = {
      {"unfinished, same drive", reportJson(sameDrive), "2026-12-13T05:55:42Z"},
      {"unfinished, no start time", reportJson(noStart), ""},
      {"finished", reportJson(finished), std::nullopt},
      {"another mount point", reportJson(otherDrive), std::nullopt},
      {"another device", reportJson(otherDevice), std::nullopt},
      {"a probe's report", reportJson(probe), std::nullopt},
      {"cut before the drive was known", reportJson(driveUnknown), std::nullopt},
      {"no report at all", "", std::nullopt},
      {"another program's JSON", "{\"schema\": 1, \"program\": \"other\", \"complete\": false}", std::nullopt},
      {"a report cut in the middle", reportJson(sameDrive).substr(0, 60), std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fake::reset();
    fake::addVolume('E', 100 * kMiB);
    RunExtras extras = reportOnly();
    extras.record.drive = sameDrive.drive;
    extras.earlierReport = c.earlier;
    runCaptured(settingsFor(true), 0, &extras);
    EXPECT_EQ(extras.record.earlierRunCutShort, c.told);
    const std::string report = savedReport();
    if (!c.told) {
      EXPECT_FALSE(contains(report, "earlier_run_cut_short")) << report;
    } else if (c.told->empty()) {
      EXPECT_TRUE(contains(report, "\"earlier_run_cut_short\": {\"started\": null}")) << report;
    } else {
      EXPECT_TRUE(contains(report, "\"earlier_run_cut_short\": {\"started\": \"" + *c.told + "\"}")) << report;
    }
    // This run's own report reads back as finished: the next run will not
    // take it for one cut short.
    const std::optional<ReportLeft> own = readReportLeft(report);
    ASSERT_TRUE(own.has_value()) << report;
    EXPECT_TRUE(own->complete);
    EXPECT_EQ(own->mountPoint, sameDrive.drive.mountPoint);
  }
}

}  // namespace
