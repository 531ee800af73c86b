// The record of a fill kept in the user's state folder: what a later run
// on the same file system makes of data files that went missing or shrank,
// and the record itself (its text, damage, pruning, its end with the data).
#include <algorithm>
#include <string>
#include <vector>

#include "engine_run.h"
#include "run/fill_record.h"

namespace {

using FillRecordRun = EngineRun;

const std::string kDataExists = "\rTest data already exist, do the verification directly!\n\n";
const std::string kAllPass = "All done! Total 1 loop(s), all pass, no problem found!\n\n";
const std::string kAllFailed = "All done! Total 1 loop(s), all failed, the drive has some problem!\n\n";
constexpr std::int64_t kNow = 1800000000;

std::string lostLine(unsigned mib, unsigned files) {
  return "\rThe test data written to this drive earlier is gone: " + std::to_string(mib) + " MB in " +
         std::to_string(files) + " file(s) lost!\n\n";
}

std::string errorLines(unsigned first, unsigned last) {
  std::string lines;
  for (unsigned position = first; position <= last; ++position) lines += errorLine(position);
  return lines;
}

// Drive E: of the given size with an identity, so that runs keep records.
void identifiedVolume(std::uint64_t mib) {
  fake::addVolume('E', mib * kMiB);
  fake::setFileSystemKey('E', "0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0");
}

// A data set of `blocks` MiB on E: as a fill leaves it, with its record.
void recordedSet(std::uint32_t blocks) {
  fake::writePatternSet('E', blocks);
  ASSERT_TRUE(saveFillRecord(fillRecordPlace("E:"), blocks, kNow));
}

// What became of the data files between the fill and the verify, and what
// the verify must say: every MiB the record holds that is not on the drive
// is damaged, with its "Error at" line, and the run says NO.
struct ChangedSet {
  const char* name;
  void (*change)();
  unsigned firstMissing, lastMissing;  // numbered from 1 as the error lines
  unsigned verified;                   // the closing line's figure
};

const ChangedSet kChangedSets[] = {
    {"second file renamed to third",
     [] {
       fake::writePatternFile("E:\\KRV00003.BIN", 12, 0);
       EXPECT_TRUE(platform::removeFile("E:\\KRV00002.BIN"));
     },
     2049, 2060, 2060},
    {"last file cut short", [] { fake::truncateFile("E:\\KRV00002.BIN", 5 * kMiB + 10); }, 2054, 2060, 2060},
    {"last file emptied", [] { fake::truncateFile("E:\\KRV00002.BIN", 0); }, 2049, 2060, 2060},
};

TEST_F(FillRecordRun, FilesMissingOrShorterThanRecordedAreDamageAndNeverPass) {
  for (const ChangedSet& changed : kChangedSets) {
    SCOPED_TRACE(changed.name);
    fake::reset();
    fake::setClock(0, 0);
    identifiedVolume(4096);
    recordedSet(2060);
    changed.change();
    const std::string output = runCaptured(settingsFor(true));
    const unsigned missing = changed.lastMissing - changed.firstMissing + 1;
    EXPECT_EQ(output, loopHead(1, 1) + kDataExists + kColumnHeader +
                          errorLines(changed.firstMissing, changed.lastMissing) +
                          verifiedLine(changed.verified, "0.00") + damagedLoop(missing) + kAllFailed +
                          kFailedPicture);
  }
}

// A file gone from the middle: the files after it are still read, and only
// the lost one counts.
TEST_F(FillRecordRun, FileGoneFromTheMiddleCountsAloneAndTheRestIsRead) {
  fake::setClock(0, 0);
  identifiedVolume(8192);
  recordedSet(4100);
  ASSERT_TRUE(platform::removeFile("E:\\KRV00002.BIN"));
  const int readsBefore = fake::readCount();
  const std::string output = runCaptured(settingsFor(true));

  EXPECT_EQ(output, loopHead(1, 1) + kDataExists + kColumnHeader + errorLines(2049, 4096) +
                        verifiedLine(4100, "0.00") + damagedLoop(2048) + kAllFailed + kFailedPicture);
  EXPECT_EQ(fake::readCount() - readsBefore, 2048 + 5);  // file 1, and file 3 to its end
}

// The first file gone: the set is lost, told before anything is written;
// the record goes with it, so the next run fills afresh.
TEST_F(FillRecordRun, FirstFileGoneIsToldAsLostWithNoBeforeAnyRefill) {
  identifiedVolume(64);
  recordedSet(40);
  ASSERT_TRUE(platform::removeFile("E:\\KRV00001.BIN"));
  for (bool verify : {true, false}) {
    SCOPED_TRACE(verify);
    ASSERT_TRUE(saveFillRecord(fillRecordPlace("E:"), 40, kNow));
    testing::internal::CaptureStderr();
    const std::string output = runCaptured(settingsFor(verify));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(output, loopHead(1, 1) + lostLine(40, 1) + damagedLoop(40) + kAllFailed + kFailedPicture);
    EXPECT_EQ(fake::writeCount(), 0);
    EXPECT_TRUE(fake::stateFiles().empty());
  }
  const std::string again = runCaptured(settingsFor(true));
  EXPECT_NE(again.find(kPassedLoop), std::string::npos) << again;
  EXPECT_EQ(fake::stateFiles().size(), 1u);
}

// A report tells the lost set as a verify whose every MiB is missing.
TEST_F(FillRecordRun, ReportTellsTheLostSetAsMissingMiB) {
  identifiedVolume(64);
  recordedSet(40);
  ASSERT_TRUE(platform::removeFile("E:\\KRV00001.BIN"));
  RunExtras extras;
  extras.report.path = "/reports/run.json";
  const std::string output = runCaptured(settingsFor(true), 0, &extras);
  EXPECT_EQ(output, loopHead(1, 1) + lostLine(40, 1) + damagedLoop(40) + kAllFailed + kFailedPicture);
  ASSERT_EQ(extras.record.loops.size(), 1u);
  const PassRecord& verify = extras.record.loops[0].verify;
  EXPECT_EQ(verify.missingMiB, 40u);
  EXPECT_EQ(verify.damagedMiB, 40u);
  ASSERT_EQ(verify.ranges.size(), 1u);
  EXPECT_EQ(verify.ranges[0].first, 1u);
  EXPECT_EQ(verify.ranges[0].last, 40u);
  EXPECT_EQ(verify.ranges[0].kind, DamageClass::missing);
  EXPECT_EQ(extras.record.verdict, RunVerdict::fail);
  EXPECT_FALSE(extras.record.loops[0].fill.ran);
}

// In a run of loops that goes on after damage, the lost set is loop 1's
// damage and loop 2 fills afresh.
TEST_F(FillRecordRun, LostSetInALoopRunThatGoesOnIsOneDamagedLoop) {
  identifiedVolume(8);
  recordedSet(6);
  ASSERT_TRUE(platform::removeFile("E:\\KRV00001.BIN"));
  const std::string output = runCaptured(settingsFor(true, 2, true));

  EXPECT_EQ(output, loopHead(1, 2) + lostLine(6, 1) + damagedLoop(6) + kRemoving + loopHead(2, 2) + kColumnHeader +
                        writtenLine(8, "100.00") + verifiedLine(8, "100.00") + kPassedLoop +
                        "All done! Total 2 loop(s), passed 1 loop(s), the drive is NOT stable!\n\n" + kFailedPicture);
}

// A fill keeps its record; data that is all there passes as before; loops
// that remove their data leave only the record of the last fill.
TEST_F(FillRecordRun, FillKeepsItsRecordAndLoopsLeaveOnlyTheLastOne) {
  identifiedVolume(8);
  runCaptured(settingsFor(false));
  const FillRecordPlace place = fillRecordPlace("E:");
  std::optional<std::string> text = fake::stateFile(place.fileName);
  ASSERT_TRUE(text);
  std::optional<FillRecord> record = parseFillRecord(*text, place.identity);
  ASSERT_TRUE(record);
  EXPECT_EQ(record->blocks, 8u);
  EXPECT_EQ(record->fileMiB, std::vector<std::uint32_t>{8});

  const std::string verified = runCaptured(settingsFor(true));
  EXPECT_EQ(verified, loopHead(1, 1) + kDataExists + kColumnHeader + verifiedLine(8, "100.00") + kPassedLoop +
                          kAllPass + kPassedPicture);

  // Loop 1 verifies and removes the set; loop 2 fills and keeps its own.
  fake::truncateFile("E:\\KRV00001.BIN", 3 * kMiB);
  const std::string loops = runCaptured(settingsFor(true, 2, true));
  EXPECT_NE(loops.find(errorLines(4, 8) + verifiedLine(8, "100.00") + damagedLoop(5)), std::string::npos) << loops;
  EXPECT_EQ(fake::stateFiles(), std::vector<std::string>{place.fileName});
  record = parseFillRecord(*fake::stateFile(place.fileName), place.identity);
  ASSERT_TRUE(record);
  EXPECT_EQ(record->blocks, 8u);
  EXPECT_EQ(fake::fileSize("E:\\KRV00001.BIN"), 8 * kMiB);
}

// Without an identity for the file system, or without a state folder,
// nothing is kept: the run is today's, and a lost set goes untold.
TEST_F(FillRecordRun, NoIdentityOrNoStateFolderKeepsNoRecord) {
  for (bool identity : {false, true}) {
    SCOPED_TRACE(identity);
    fake::reset();
    fake::setClock(0, 10);
    fake::addVolume('E', 8 * kMiB);
    if (identity) {
      fake::setFileSystemKey('E', "ABCD-1234");
      fake::setStateFolder("");
    }
    testing::internal::CaptureStderr();
    runCaptured(settingsFor(false));
    const std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(fake::stateFiles().empty());
    EXPECT_EQ(errors.empty(), !identity) << errors;
    ASSERT_TRUE(platform::removeFile("E:\\KRV00001.BIN"));
    const std::string output = runCaptured(settingsFor(true));
    EXPECT_EQ(output.find("gone"), std::string::npos);
    EXPECT_NE(output.find(kPassedLoop), std::string::npos);
  }
}

// A damaged record is ignored with one line on standard error; the run is
// the one without a record, and its fill replaces the record.
TEST_F(FillRecordRun, DamagedRecordIsIgnoredWithOneLine) {
  identifiedVolume(8);
  const FillRecordPlace place = fillRecordPlace("E:");
  fake::putStateFile(place.fileName, "korvel fill record 1\nfile system x\n");
  testing::internal::CaptureStderr();
  const std::string output = runCaptured(settingsFor(true));
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "korvel: the record of an earlier fill, " + place.fileName +
                " in the state folder, is damaged and is ignored\n");
  EXPECT_EQ(output, loopHead(1, 1) + kColumnHeader + writtenLine(8, "100.00") + verifiedLine(8, "100.00") +
                        kPassedLoop + kAllPass + kPassedPicture);
  EXPECT_TRUE(parseFillRecord(*fake::stateFile(place.fileName), place.identity));
}

// Each file system has a record of its own, named after its key and size.
TEST_F(FillRecordRun, RecordNamesFollowTheIdentity) {
  fake::addVolume('E', 8 * kMiB);
  fake::addVolume('F', 16 * kMiB);
  fake::setFileSystemKey('E', "{5b1e}/x");
  fake::setFileSystemKey('F', "{5b1e}/x");
  EXPECT_EQ(fillRecordPlace("E:").fileName, "fill-_7B5b1e_7D_2Fx-8388608.rec");
  EXPECT_EQ(fillRecordPlace("E:").identity, "{5b1e}/x 8388608");
  EXPECT_EQ(fillRecordPlace("F:").fileName, "fill-_7B5b1e_7D_2Fx-16777216.rec");
  fake::setFileSystemKey('F', "");
  EXPECT_EQ(fillRecordPlace("F:").fileName, "");
}

TEST(FillRecordText, RoundTripsAndRefusesEveryChange) {
  const FillRecord record = fillRecordFor(4100, kNow);
  EXPECT_EQ(record.fileMiB, (std::vector<std::uint32_t>{2048, 2048, 4}));
  const std::string text = fillRecordText("AB-12 1000", record);
  const std::optional<FillRecord> back = parseFillRecord(text, "AB-12 1000");
  ASSERT_TRUE(back);
  EXPECT_EQ(back->blocks, 4100u);
  EXPECT_EQ(back->fileMiB, record.fileMiB);
  EXPECT_EQ(back->writtenAt, kNow);

  EXPECT_FALSE(parseFillRecord(text, "AB-12 1001"));
  EXPECT_FALSE(parseFillRecord(text.substr(0, text.size() - 1), "AB-12 1000"));
  EXPECT_FALSE(parseFillRecord(text + "x", "AB-12 1000"));
  EXPECT_FALSE(parseFillRecord("", "AB-12 1000"));
  for (std::size_t at = 0; at < text.size(); ++at) {
    std::string changed = text;
    changed[at] = static_cast<char>(changed[at] ^ 0x01);
    EXPECT_FALSE(parseFillRecord(changed, "AB-12 1000")) << at;
  }
  // A well-formed record whose files do not add up is refused too.
  FillRecord odd = record;
  odd.fileMiB = {2048, 4, 2048};
  EXPECT_FALSE(parseFillRecord(fillRecordText("AB-12 1000", odd), "AB-12 1000"));
}

// "r" and the number, built by appending: mingw's GCC 12 gives a false
// -Wrestrict for "r" + std::to_string(i) (GCC bug 105329).
std::string recordName(int i) {
  std::string name = "r";
  name += std::to_string(i);
  return name;
}

TEST(FillRecordPruning, KeepsTheNewestWithinTheBoundAndDropsTheOld) {
  std::vector<FillRecordStamp> stamps;
  for (int i = 0; i < 70; ++i) stamps.push_back({recordName(i), kNow - 1000 + i});
  stamps.push_back({"old", kNow - kFillRecordMaxAgeSeconds - 1});
  stamps.push_back({"damaged", 0});
  const std::vector<std::string> pruned = fillRecordsToPrune(stamps, kNow);
  // 63 kept, and the one about to be saved makes 64.
  EXPECT_EQ(pruned.size(), stamps.size() - (kFillRecordsKept - 1));
  for (int i = 0; i < 7; ++i) EXPECT_NE(std::find(pruned.begin(), pruned.end(), recordName(i)), pruned.end());
  EXPECT_NE(std::find(pruned.begin(), pruned.end(), "old"), pruned.end());
  EXPECT_NE(std::find(pruned.begin(), pruned.end(), "damaged"), pruned.end());
  EXPECT_TRUE(fillRecordsToPrune({{"a", kNow}, {"b", kNow - 5}}, kNow).empty());
}

TEST_F(FillRecordRun, SavingPrunesOtherRecordsAndLeavesOtherFilesAlone) {
  identifiedVolume(8);
  for (int i = 0; i < 70; ++i) {
    FillRecord other = fillRecordFor(10, kNow - 100 + i);
    const std::string identity = "key" + std::to_string(i) + " 1";
    fake::putStateFile("fill-key" + std::to_string(i) + "-1.rec", fillRecordText(identity, other));
  }
  fake::putStateFile("probe-journal", "not ours to prune");
  ASSERT_TRUE(saveFillRecord(fillRecordPlace("E:"), 5, kNow));
  const std::vector<std::string> files = fake::stateFiles();
  EXPECT_EQ(files.size(), kFillRecordsKept + 1);
  EXPECT_TRUE(fake::stateFile("probe-journal"));
  EXPECT_TRUE(fake::stateFile("fill-key69-1.rec"));
  EXPECT_FALSE(fake::stateFile("fill-key6-1.rec"));
  EXPECT_TRUE(fake::stateFile("fill-key7-1.rec"));
}

}  // namespace
