// KORVEL_DRIVES and the mapping of drive names to paths.
#include <gtest/gtest.h>

#include <string>

#include "platform/linux/drive_table.h"

using namespace platform::linux_layer;

namespace {

TEST(DriveOverride, LettersInEitherCaseBecomeUpperCase) {
  // Entries are separated by commas and kept in the order given, and a lower-case letter is stored
  // in upper case.
  const OverrideResult result = parseDriveOverride("e=/media/stick,F=/mnt/card");
  EXPECT_TRUE(result.errors.empty());
  ASSERT_EQ(result.table.size(), 2u);
  EXPECT_EQ(result.table[0].letter, 'E');
  EXPECT_EQ(result.table[0].directory, "/media/stick");
  EXPECT_EQ(result.table[1].letter, 'F');
  EXPECT_EQ(result.table[1].directory, "/mnt/card");
}

TEST(DriveOverride, MalformedEntriesAreReportedAndSkipped) {
  // Rejected in turn: an empty item, a letter alone, an empty path, ':' instead of '=', a digit,
  // two letters, a relative path, and no letter.
  const char* const bad[] = {"", "E", "E=", "E:/x", "1=/x", "EE=/x", "E=relative", "=/x"};
  for (const char* entry : bad) {
    // The bad item sits between two good ones, so parsing must carry on past it and keep both
    // neighbours in order.
    const OverrideResult result = parseDriveOverride(std::string("G=/good,") + entry + ",H=/also");
    ASSERT_EQ(result.table.size(), 2u) << entry;
    EXPECT_EQ(result.table[0].letter, 'G');
    EXPECT_EQ(result.table[1].letter, 'H');
    ASSERT_EQ(result.errors.size(), 1u) << entry;
    // The first newline is the last character, so each message is exactly one line.
    EXPECT_EQ(result.errors[0].find('\n'), result.errors[0].size() - 1) << "one line";
  }
}

TEST(DriveOverride, RepeatedLetterKeepsTheFirst) {
  // Letters compare without regard to case, so "e" repeats "E". The later entry is dropped and
  // reported, and the first one's directory stays.
  const OverrideResult result = parseDriveOverride("E=/one,e=/two");
  ASSERT_EQ(result.table.size(), 1u);
  EXPECT_EQ(result.table[0].directory, "/one");
  EXPECT_EQ(result.errors.size(), 1u);
}

TEST(DriveOverride, ErrorLineShowsHostileBytesHarmlessly) {
  const char hostile[] = "%s%n\x1b[2J\r\x7f\xff\"\\";
  // sizeof counts the closing NUL, so one is subtracted to pass exactly the bytes written above.
  const OverrideResult result = parseDriveOverride(std::string(hostile, sizeof hostile - 1));
  ASSERT_EQ(result.errors.size(), 1u);
  const std::string& line = result.errors[0];
  // The last character is skipped because it is the closing newline. Every byte before it must be
  // printable ASCII.
  for (std::size_t i = 0; i + 1 < line.size(); ++i) {
    const unsigned char byte = static_cast<unsigned char>(line[i]);
    EXPECT_TRUE(byte >= 0x20 && byte < 0x7f) << "raw byte " << int(byte) << " at " << i;
  }
  // Control and non-ASCII bytes are shown as \x with two lowercase hex digits, a quote and a
  // backslash get a backslash in front, and printable text such as "[2J" stays as it is.
  EXPECT_NE(line.find("\\x1b[2J\\x0d\\x7f\\xff\\\"\\\\"), std::string::npos) << line;
  // The caller prints it with fputs; the percent signs are plain text.
  EXPECT_NE(line.find("%s%n"), std::string::npos);
}

TEST(DriveOverride, VeryLongEntryIsCutInTheMessage) {
  // An entry of 100000 bytes still gives a message under 300 bytes.
  const OverrideResult result = parseDriveOverride(std::string(100000, 'x'));
  ASSERT_EQ(result.errors.size(), 1u);
  EXPECT_LT(result.errors[0].size(), 300u);
}

TEST(DriveOverride, SetAndNotEmptyReplacesTheMountTable) {
  const char* mounts = "1 1 8:1 / / rw - ext4 /dev/sda1 rw\n2 1 8:17 / /media/s rw - vfat /dev/sdb1 rw\n";
  std::vector<std::string> errors;
  // A null or empty override keeps the table built from the mount text. errors collects across
  // calls, so the count of 1 below also shows that these two calls reported nothing.
  EXPECT_EQ(chooseDriveTable(nullptr, mounts, &errors).size(), 2u);
  EXPECT_EQ(chooseDriveTable("", mounts, &errors).size(), 2u);
  // The lower-case x becomes X, and "bad" is the one reported error.
  const DriveTable table = chooseDriveTable("x=/only,bad", mounts, &errors);
  ASSERT_EQ(table.size(), 1u);
  EXPECT_EQ(table[0].letter, 'X');
  EXPECT_EQ(errors.size(), 1u);
  // Every entry malformed still replaces the table: nothing is a drive.
  EXPECT_TRUE(chooseDriveTable("bad", mounts, &errors).empty());
}

TEST(NameMapping, PlainNamesOnKnownLettersMapIntoTheDirectory) {
  // F's directory ends in "/", and C's is the root itself. The results below show that joining
  // adds no second slash.
  const DriveTable table = {{'C', "/", {}, {}, 0, 0}, {'E', "/media/stick", {}, {}, 0, 0},
                            {'F', "/mnt/card/", {}, {}, 0, 0}};
  EXPECT_EQ(mapDataFileName(table, "E:\\KRV00001.BIN"), "/media/stick/KRV00001.BIN");
  EXPECT_EQ(mapDataFileName(table, "e:\\KRV00002.BIN"), "/media/stick/KRV00002.BIN");
  EXPECT_EQ(mapDataFileName(table, "C:\\KRV00001.BIN"), "/KRV00001.BIN");
  EXPECT_EQ(mapDataFileName(table, "F:\\x"), "/mnt/card/x");
  // A name made only of dots is passed through, as long as it is not "." or "..".
  EXPECT_EQ(mapDataFileName(table, "E:\\...."), "/media/stick/....");
}

TEST(NameMapping, EveryOtherShapeIsRefused) {
  const DriveTable table = {{'E', "/media/stick", {}, {}, 0, 0}};
  // Refused: an empty name, bare roots, "." and "..", no backslash after the colon, forward
  // slashes, subfolders, host paths, two-letter drives, letters absent from the table, digits and
  // device-namespace names.
  const char* const refused[] = {
      "",          "E:",           "E:\\",          "E:\\.",       "E:\\..",          "E:KRV.BIN",
      "E:/KRV.BIN", "E:\\a\\b",    "E:\\a/b",       "E:\\../etc",  "/media/stick/a",  "EE:\\a",
      "Q:\\KRV00001.BIN",  // letter not in the table
      "1:\\a",     "\\\\.\\E:",
  };
  for (const char* name : refused) EXPECT_FALSE(mapDataFileName(table, name).has_value()) << name;
}

TEST(NameMapping, DriveRootsGiveTheDirectory) {
  const DriveTable table = {{'E', "/media/stick", {}, {}, 0, 0}};
  // A root is "E:" or "E:\" in either case. Anything after the backslash, a forward slash, or a
  // doubled colon is refused.
  EXPECT_EQ(driveDirectory(table, "E:"), "/media/stick");
  EXPECT_EQ(driveDirectory(table, "e:\\"), "/media/stick");
  for (const char* root : {"", "E", "F:", "E:\\x", "E:/", "E::"})
    EXPECT_FALSE(driveDirectory(table, root).has_value()) << root;
}

}  // namespace
