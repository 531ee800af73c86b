// Runs on drives that already hold data, and the verify pass's handling of
// damage, short files and the end of the data.
#include <string>

#include "engine_run.h"

namespace {

using VerifyRun = EngineRun;

const std::string kDataExists = "\rTest data already exist, do the verification directly!\n\n";
const std::string kAllPass = "All done! Total 1 loop(s), all pass, no problem found!\n\n";

TEST_F(VerifyRun, ExistingDataIsVerifiedWithoutFilling) {
  fake::addVolume('E', 64 * kMiB);
  fake::writePatternFile("E:\\KRV00001.BIN", 5, 0);
  std::string output = runCaptured(settingsFor(true));

  EXPECT_EQ(output, loopHead(1, 1) + kDataExists + kColumnHeader + verifiedLine(5, "100.00") +
                        kPassedLoop + kAllPass + kPassedPicture);
  EXPECT_EQ(fake::writeCount(), 0);
  EXPECT_EQ(fake::prepareCount('E'), 1);
}

// Where reads cannot be made sure to come from the medium, each verify pass
// is preceded by one line on standard error; standard output is as always.
TEST_F(VerifyRun, CacheThatCannotBeDroppedIsToldOnStandardErrorBeforeEachVerify) {
  fake::addVolume('E', 4 * kMiB);
  std::string expected = runCaptured(settingsFor(true, 2));
  fake::reset();  // the same run again, on the same fresh volume
  fake::setClock(0, 10);
  fake::addVolume('E', 4 * kMiB);
  fake::Faults faults;
  faults.cacheCannotBeDropped = true;
  fake::setFaults(faults);
  testing::internal::CaptureStderr();
  std::string output = runCaptured(settingsFor(true, 2));
  std::string errors = testing::internal::GetCapturedStderr();

  EXPECT_EQ(output, expected);
  const std::string notice =
      "Warning: cannot make sure that the verify reads the drive itself and not cached data; for a sure "
      "result run as root, or unplug and replug the drive and then run the verify alone.\n";
  EXPECT_EQ(errors, notice + notice);
}

// What the verify does by what could be made sure before it: a drive that
// refused to write back what it took is verified from the medium where its
// cache could be dropped; where it could not, nothing is read and every
// block counts as damaged, never a pass from memory. The hint to run as
// root comes only where root could drop the cache.
TEST_F(VerifyRun, RefusedWriteBackIsNeverVerifiedFromMemory) {
  const std::string rootHint =
      "Warning: cannot make sure that the verify reads the drive itself and not cached data; for a sure "
      "result run as root, or unplug and replug the drive and then run the verify alone.\n";
  const std::string noRootHint =
      "Warning: cannot make sure that the verify reads the drive itself and not cached data; for a sure "
      "result unplug and replug the drive and then run the verify alone.\n";
  const std::string refusedNotice =
      "The drive refused to store data it had taken (a flush failed), and what it holds cannot be read past "
      "the cache: every MB of the data set counts as damaged.\n";
  const std::string passed = verifiedLine(5, "100.00") + kPassedLoop + kAllPass + kPassedPicture;
  std::string allDamaged;
  for (unsigned block = 1; block <= 5; ++block) allDamaged += errorLine(block);
  allDamaged += verifiedLine(5, "0.00") + damagedLoop(5) +
                "All done! Total 1 loop(s), all failed, the drive has some problem!\n\n" + kFailedPicture;
  struct Case {
    const char* name;
    bool notDroppedAsUser, notDroppedAsRoot, refused;
    std::string verdict, errors;
    bool read;
  };
  const Case cases[] = {
      {"dropped, refused: the medium is read", false, false, true, passed, "", true},
      {"not dropped as user", true, false, false, passed, rootHint, true},
      {"not dropped as root", false, true, false, passed, noRootHint, true},
      {"not dropped as user, refused", true, false, true, allDamaged, refusedNotice, false},
      {"not dropped as root, refused", false, true, true, allDamaged, refusedNotice, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fake::reset();
    fake::setClock(0, 10);
    fake::addVolume('E', 64 * kMiB);
    fake::writePatternFile("E:\\KRV00001.BIN", 5, 0);
    fake::Faults faults;
    faults.cacheCannotBeDropped = c.notDroppedAsUser;
    faults.cacheStuck = c.notDroppedAsRoot;
    faults.writeBackRefused = c.refused;
    fake::setFaults(faults);
    testing::internal::CaptureStderr();
    const std::string output = runCaptured(settingsFor(true));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.errors);
    EXPECT_EQ(output, loopHead(1, 1) + kDataExists + kColumnHeader + c.verdict);
    EXPECT_EQ(fake::readCount() > 0, c.read);
  }
}

// The stream runs on from file 1 into file 2, and a damaged block in file 2
// is shown on the same position scale as the progress column.
TEST_F(VerifyRun, DataSetAcrossAFileBorderWithDamageInTheSecondFile) {
  fake::addVolume('E', 4096 * kMiB);
  fake::setClock(0, 0);
  fake::writePatternSet('E', 2050);
  fake::damageBlock("E:\\KRV00002.BIN", 0);
  std::string output = runCaptured(settingsFor(true));

  EXPECT_EQ(output, loopHead(1, 1) + kDataExists + kColumnHeader + errorLine(2049) +
                        verifiedLine(2050, "0.00") + damagedLoop(1) +
                        "All done! Total 1 loop(s), all failed, the drive has some problem!\n\n" +
                        kFailedPicture);
}

TEST_F(VerifyRun, ExistingDataWithVerifyOffEndsAtOnce) {
  fake::addVolume('E', 64 * kMiB);
  fake::writePatternFile("E:\\KRV00001.BIN", 5, 0);
  std::string output = runCaptured(settingsFor(false));

  EXPECT_EQ(output, loopHead(1, 1) + "\nTest data already exist, nothing to do!\n");
  EXPECT_EQ(fake::writeCount(), 0);
  EXPECT_EQ(fake::readCount(), 0);
}

TEST_F(VerifyRun, PartialMiBAtTheEndOfTheLastFileIsIgnored) {
  fake::addVolume('E', 64 * kMiB);
  fake::writePatternFile("E:\\KRV00001.BIN", 10, 100);
  std::string output = runCaptured(settingsFor(true));

  EXPECT_EQ(output, loopHead(1, 1) + kDataExists + kColumnHeader + verifiedLine(10, "100.00") +
                        kPassedLoop + kAllPass + kPassedPicture);
  EXPECT_EQ(fake::readCount(), 11);
}

// A first file without one whole block: the pass compares nothing, and a
// pass that compared nothing ends as a failed read, with no closing line
// and no verdict, whatever follows the first file.
struct NothingComparedCase {
  const char* name;
  std::uint32_t extraBytes;  // size of file 1
  bool secondFile;           // a file 2 of 3 MiB follows
};

const std::string kAllFailed = "All done! Total 1 loop(s), all failed, the drive has some problem!\n\n";

std::string errorLines(unsigned first, unsigned last) {
  std::string lines;
  for (unsigned position = first; position <= last; ++position) lines += errorLine(position);
  return lines;
}

// A data set that lost MiB: a file before the last one of the set that is
// shorter than 2048 MiB, or, after a fill, fewer MiB found than were
// written. Every missing MiB is a damaged one with its error line, and the
// pass goes on with the next file; positions stay those of the data set.
struct MissingCase {
  const char* name;
  bool fill;                  // the run fills 2340 MiB first; else a set of 2340 MiB is there
  const char* cutFile;        // the file cut
  std::uint64_t cutToBytes;   // to this size
  std::int64_t cutAtRead;     // before this read of the verify (-1: before the run)
  unsigned firstMissing, lastMissing;  // as the error lines count
};

class MissingRun : public EngineRun, public ::testing::WithParamInterface<MissingCase> {};

TEST_P(MissingRun, MissingMiBAreDamagedAndTheVerifyGoesOn) {
  const MissingCase& c = GetParam();
  fake::setClock(0, 0);
  fake::addVolume('E', 2340 * kMiB);
  if (!c.fill) fake::writePatternSet('E', 2340);
  if (c.cutAtRead < 0) fake::truncateFile(c.cutFile, c.cutToBytes);
  fake::Faults faults;
  faults.shrinkFile = c.cutFile;
  faults.shrinkToBytes = c.cutToBytes;
  faults.shrinkAtRead = c.cutAtRead;
  fake::setFaults(faults);
  const std::string output = runCaptured(settingsFor(true));

  const unsigned missing = c.lastMissing - c.firstMissing + 1;
  const std::string head = c.fill ? loopHead(1, 1) + kColumnHeader + writtenLine(2340, "0.00")
                                  : loopHead(1, 1) + kDataExists + kColumnHeader;
  EXPECT_EQ(output, head + errorLines(c.firstMissing, c.lastMissing) + verifiedLine(2340, "0.00") +
                        damagedLoop(missing) + kAllFailed + kFailedPicture);
}

INSTANTIATE_TEST_SUITE_P(
    ShortenedSet, MissingRun,
    ::testing::Values(
        // A later verify of a set whose first file was cut to 1000 MiB,
        // to 1000 MiB and 100 bytes (the partial MiB is missing too), or to
        // nothing.
        MissingCase{"FirstFileCutBeforeAVerify", false, "E:\\KRV00001.BIN", 1000 * kMiB, -1, 1001, 2048},
        MissingCase{"FirstFileCutInsideAMiB", false, "E:\\KRV00001.BIN", 1000 * kMiB + 100, -1, 1001, 2048},
        MissingCase{"FirstFileEmpty", false, "E:\\KRV00001.BIN", 0, -1, 1, 2048},
        // The run's own verify, while it reads file 1.
        MissingCase{"FirstFileShrinksDuringTheVerify", true, "E:\\KRV00001.BIN", 100 * kMiB, 50, 101, 2048},
        // The last file is short of what the fill wrote into it.
        MissingCase{"LastFileShrinksDuringTheVerify", true, "E:\\KRV00002.BIN", 100 * kMiB, 50, 2149, 2340},
        MissingCase{"LastFileCutInsideAMiB", true, "E:\\KRV00002.BIN", 100 * kMiB + 5, 2100, 2149, 2340}),
    [](const ::testing::TestParamInfo<MissingCase>& info) { return std::string(info.param.name); });

// Without a fill in the loop, the last file's size is the end of the set:
// a short last file is no damage.
TEST_F(VerifyRun, ShortLastFileOfALaterVerifyIsTheEndOfTheSet) {
  fake::setClock(0, 0);
  fake::addVolume('E', 2341 * kMiB);
  fake::writePatternSet('E', 2340);
  fake::truncateFile("E:\\KRV00002.BIN", 100 * kMiB);
  EXPECT_EQ(runCaptured(settingsFor(true)), loopHead(1, 1) + kDataExists + kColumnHeader +
                                                verifiedLine(2148, "0.00") + kPassedLoop + kAllPass +
                                                kPassedPicture);
}

class NothingComparedRun : public EngineRun, public ::testing::WithParamInterface<NothingComparedCase> {};

TEST_P(NothingComparedRun, FirstFileWithoutAWholeBlockIsAFailedRead) {
  fake::addVolume('E', 64 * kMiB);
  fake::writePatternFile("E:\\KRV00001.BIN", 0, GetParam().extraBytes);
  if (GetParam().secondFile) fake::writePatternFile("E:\\KRV00002.BIN", 3, 0);
  std::string output = runCaptured(settingsFor(true, 2));

  EXPECT_EQ(output, loopHead(1, 2) + kDataExists + kColumnHeader +
                        "\n\nCan't read data from file E:\\KRV00001.BIN !\n");
  EXPECT_TRUE(fake::fileSize("E:\\KRV00001.BIN").has_value());
}

INSTANTIATE_TEST_SUITE_P(
    EmptyFirstFile, NothingComparedRun,
    ::testing::Values(NothingComparedCase{"Empty", 0, false}, NothingComparedCase{"HundredBytes", 100, false}),
    [](const ::testing::TestParamInfo<NothingComparedCase>& info) { return std::string(info.param.name); });

TEST_F(VerifyRun, ShortReadEndsThePass) {
  fake::addVolume('E', 64 * kMiB);
  fake::writePatternFile("E:\\KRV00001.BIN", 5, 0);
  fake::Faults faults;
  faults.shortReadAt = 2;
  fake::setFaults(faults);
  std::string output = runCaptured(settingsFor(true));

  EXPECT_EQ(output, loopHead(1, 1) + kDataExists + kColumnHeader + verifiedLine(2, "100.00") +
                        kPassedLoop + kAllPass + kPassedPicture);
}

TEST_F(VerifyRun, EveryDamagedBlockIsReportedAndThePassRunsToTheEnd) {
  fake::addVolume('E', 64 * kMiB);
  fake::writeOtherFile("E:\\KRV00001.BIN", 3 * kMiB);
  std::string output = runCaptured(settingsFor(true));

  EXPECT_EQ(output, loopHead(1, 1) + kDataExists + kColumnHeader + errorLine(1) + errorLine(2) +
                        errorLine(3) + verifiedLine(3, "100.00") + damagedLoop(3) +
                        "All done! Total 1 loop(s), all failed, the drive has some problem!\n\n" +
                        kFailedPicture);
}

// Damage in the middle of a slow pass: the error line stands between
// progress lines, and the progress format is fetched again after it.
TEST_F(VerifyRun, ErrorLineBetweenProgressLines) {
  fake::addVolume('E', 3 * kMiB);
  fake::setClock(0, 700);
  fake::Faults faults;
  faults.flipBitInWrites = {1};
  fake::setFaults(faults);
  std::string output = runCaptured(settingsFor(true));

  EXPECT_EQ(output,
            loopHead(1, 1) + kColumnHeader +
                "\rWriting          1 MB     1.43 MB/s     1.43 MB/s        3 MB  00:00:02    "
                "\rWriting          2 MB     1.13 MB/s     1.43 MB/s        2 MB  00:00:01    " +
                writtenLine(3, "1.43") +
                "\rVerifying        1 MB     1.43 MB/s     1.43 MB/s        2 MB  00:00:01    " +
                errorLine(2) +
                "\rVerifying        2 MB     1.13 MB/s     1.43 MB/s        1 MB  00:00:00    "
                "\rVerifying        3 MB     0.93 MB/s     1.43 MB/s        0 MB  00:00:00    " +
                verifiedLine(3, "1.43") + damagedLoop(1) +
                "All done! Total 1 loop(s), all failed, the drive has some problem!\n\n" +
                kFailedPicture);
}

// A drive that claims 24 MiB but keeps 16: the last 16 blocks written
// overwrite the first 8, which come back as later blocks of the stream.
TEST_F(VerifyRun, FakeCapacityDriveShowsExactlyTheOverwrittenBlocks) {
  fake::addVolume('E', 24 * kMiB, 16);
  std::string output = runCaptured(settingsFor(true));

  std::string errors;
  for (unsigned block = 1; block <= 8; ++block) errors += errorLine(block);
  EXPECT_EQ(output, loopHead(1, 1) + kColumnHeader + writtenLine(24, "100.00") + errors +
                        verifiedLine(24, "100.00") + damagedLoop(8) +
                        "All done! Total 1 loop(s), all failed, the drive has some problem!\n\n" +
                        kFailedPicture);
}

}  // namespace
