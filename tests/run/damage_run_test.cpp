// Runs with a report, a chart or spot checks on the in-memory platform:
// the damage of a drive that keeps less than it claims is named and its
// real size told, and the console shows exactly what a run without them
// shows.
#include <string>

#include "diagnosis/report_json.h"
#include "diagnosis/speed_chart.h"
#include "engine_run.h"

namespace {

using DamageRun = EngineRun;

RunExtras reportOnly() {
  RunExtras extras;
  extras.reportPath = "/reports/run.json";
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
  EXPECT_EQ(runCaptured(settingsFor(true), 1, &extras), plain);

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
  runCaptured(settingsFor(true), 1, &extras);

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
  runCaptured(settingsFor(true), 1, &extras);
  EXPECT_EQ(extras.record.loops.at(0).verify.estimate.realMiB.value_or(0), 210u);
  EXPECT_FALSE(extras.record.loops.at(0).verify.estimate.fromDeviceMap);
}

TEST_F(DamageRun, AFlippedBitIsABitError) {
  fake::addVolume('E', 100 * kMiB);
  fake::writePatternSet('E', 50);
  fake::damageBlock("E:\\KRV00001.BIN", 17);
  RunExtras extras = reportOnly();
  runCaptured(settingsFor(true), 1, &extras);
  const PassRecord& verify = extras.record.loops.at(0).verify;
  ASSERT_EQ(verify.ranges.size(), 1u);
  EXPECT_EQ(verify.ranges[0].first, 18u);
  EXPECT_EQ(verify.ranges[0].kind, DamageClass::bitErrors);
  EXPECT_EQ(verify.ranges[0].bits, 1u);
  EXPECT_FALSE(verify.estimate.realMiB.has_value());
  EXPECT_TRUE(contains(savedReport(), "{\"first\": 18, \"last\": 18, \"class\": \"bit_errors\", \"bits\": 1}"));
}

// Spot checks end the fill after the first file on a drive that keeps 700
// of its 2600 MiB; the verify then reads what was written and fails.
TEST_F(DamageRun, FailFastEndsTheFillAfterTheFileThatPassedTheRealSize) {
  fake::addVolume('E', 2600 * kMiB, 700);
  fake::setClock(0, 0);
  RunExtras extras;
  extras.failFast = true;
  const std::string output = runCaptured(settingsFor(true), 1, &extras);
  EXPECT_TRUE(contains(output, writtenLine(2048, "0.00"))) << output;
  EXPECT_TRUE(contains(output, verifiedLine(2048, "0.00")));
  EXPECT_TRUE(contains(output, kFailedPicture));
  const PassRecord& fill = extras.record.loops.at(0).fill;
  EXPECT_TRUE(fill.stoppedBySample);
  EXPECT_LE(fill.sampleReads, 2048u / 100);
  EXPECT_EQ(fake::positionedReadCount(), static_cast<int>(fill.sampleReads));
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
  EXPECT_EQ(runCaptured(settingsFor(true), 1, &extras), plain);
  EXPECT_FALSE(extras.record.loops.at(0).fill.stoppedBySample);
  // One full file checked: at most 12 reads.
  EXPECT_GT(fake::positionedReadCount(), 0);
  EXPECT_LE(fake::positionedReadCount(), 12);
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
