/*
 * Checks the text printDriveList writes, byte for byte, by registering stub drives, capturing
 * standard output and comparing it with an expected list built from a fixed head, a two-character
 * marker per drive, the drive's fields and a capacity text. Every stub drive added through the
 * fixture has the same counts, so the capacity column is always the same text and only the field
 * layout varies. The fixture resets the stubs and sets the English UTF-8 message locale before
 * each test. Some tests also read the stub record to check which letters were opened, which roots
 * were space-queried, and that no device stays open.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "drive/drive_report.h"
#include "messages/catalogue.h"
#include "stdout_capture.h"
#include "stub_devices.h"

namespace {

// Every expected output starts with this head, which ends in a blank line; it matches the English
// message only because SetUp selects that locale.
const std::string kListHead = "Local drive list (removable ones marked with \"*\")\n\n";

// 31266816 sectors of 512 bytes: 16008609792 bytes, "  15 GB" in the list.
constexpr platform::DiskCounts kSixteenGigabytes = {1, 512, 1000, 31266816};
// 16008609792 / 2^30 is about 14.91, rounded to 15 and right-aligned to four columns by the
// whole-unit size form.
const std::string kSixteenGigabytesText = "  15 GB";

std::string spaces(std::size_t count) { return std::string(count, ' '); }

class DriveList : public testing::Test {
 protected:
  void SetUp() override {
    resetStubDrives();
    setMessageLocale(Language::English, "UTF-8");
  }
  void TearDown() override { resetStubDrives(); }

  // Standard output is redirected only around printDriveList, so gtest's own output never lands in
  // the returned string.
  static std::string printList() {
    StdoutCapture capture = startStdoutCapture();
    printDriveList();
    return finishStdoutCapture(capture);
  }

  // Every drive gets the same counts, so each expected line can end in kSixteenGigabytesText.
  static void addDrive(char letter, bool removable, std::optional<std::string> vendor,
                       std::optional<std::string> product,
                       std::optional<std::string> revision) {
    addStubDrive(letter, removable, std::move(vendor), std::move(product), std::move(revision), kSixteenGigabytes);
  }
};

struct LineCase {
  const char* name;
  std::optional<std::string> vendor;
  std::optional<std::string> product;
  std::optional<std::string> revision;
  std::string line;  // without the marker, up to the capacity
};

const std::vector<LineCase>& lineCases() {
  static const std::vector<LineCase> cases = {
      // Vendor 5-12, product 13-28, revision from 29, capacity from 35.
      {"FullNameField", "Kingston", "DataTraveler 3.0", "PMAP",
       "[E:] KingstonDataTraveler 3.0PMAP  "},
      {"ProductWithoutVendor", std::nullopt, "Flash Disk", "1.00",
       "[E:] Flash Disk" + spaces(14) + "1.00  "},
      {"VendorWithoutProductIsNotFilled", "SanDisk", std::nullopt, "1.26",
       "[E:] SanDisk1.26  "},
      {"VendorOnly", "SanDisk", std::nullopt, std::nullopt, "[E:] SanDisk "},
      {"EmptyProductStillFills_EmptyRevisionStillAddsItsSpace", std::nullopt, "", "",
       "[E:] " + spaces(24) + "  "},
      {"OverLongNameIsNeitherFilledNorCut", "Generic-Multi-Card", "USB3.0 Storage Device",
       "1.00", "[E:] Generic-Multi-CardUSB3.0 Storage Device1.00  "},
      {"NoTextsAtAll", std::nullopt, std::nullopt, std::nullopt, "[E:]  "},
      {"PercentSignsArePrintedUnchanged", "100%", "%s%n%d%%", "%x",
       "[E:] 100%%s%n%d%%" + spaces(12) + "%x  "},
      {"ControlAndHighBytesBecomeQuestionMarks", "Ab\x1b[2J",
       std::string("\x07\tX\x7f\xe4\xb8\xad\0", 8), "1\r\n",
       "[E:] Ab?[2J??X?????" + spaces(10) + "1??  "},
      {"WithoutRevisionCapacityStartsAtColumn30", "Kingston", "DT", std::nullopt,
       "[E:] KingstonDT" + spaces(14) + " "},
      {"TrailingSpacesAreKept", "JetFlash", "Transcend 8GB   ", "1100",
       "[E:] JetFlashTranscend 8GB   1100  "},
  };
  return cases;
}

// Each case resets the stubs itself, because SetUp runs only once for the whole loop; SCOPED_TRACE
// names the failing case.
TEST_F(DriveList, LineLayouts) {
  for (const LineCase& c : lineCases()) {
    SCOPED_TRACE(c.name);
    resetStubDrives();
    addDrive('E', false, c.vendor, c.product, c.revision);

    const std::string output = printList();

    // "  " is the marker of a drive that is not removable, and the final "\n" is the blank line
    // that closes the list.
    EXPECT_EQ(output, kListHead + "  " + c.line + kSixteenGigabytesText + "\n\n");
  }
}

TEST_F(DriveList, RevisionOfAFullNameFieldStartsAtColumn29) {
  addDrive('E', false, "Kingston", "DataTraveler 3.0", "PMAP");
  const std::string output = printList();
  // Skipping the head and the marker makes positions count from the '[' of the drive field.
  const std::string line = output.substr(kListHead.size() + 2);  // past the marker
  EXPECT_EQ(line.find("PMAP"), 29u);
  EXPECT_EQ(line.find("  15 GB"), 35u);
}

// A and B are present in the stub but must never be attempted, while every letter from C to Z is
// tried in order, present or not. Only the three drives that open get a space query, and
// openDevices ending at 0 shows each opened device was closed again.
TEST_F(DriveList, SkipsUnopenableLettersAndNeverTriesAOrB) {
  addDrive('A', true, "Floppy", std::nullopt, std::nullopt);
  addDrive('B', true, "Floppy", std::nullopt, std::nullopt);
  addDrive('C', false, "ATA     ", "Samsung SSD 850", "2B6Q");
  addDrive('E', true, "Kingston", "DataTraveler 3.0", "PMAP");
  addDrive('Z', false, std::nullopt, "Virtual Disk", std::nullopt);
  // 8 * 512 * 262144 = 1073741824 bytes, exactly 1 GiB; the strict comparison keeps it in MB,
  // giving " 1024 MB".
  stubDrive('Z').counts = {8, 512, 0, 262144};  // 1 GiB exactly

  const std::string output = printList();

  // "ATA     " keeps its trailing spaces: 5 + 8 + 15 = 28 columns, padded by one to 29 before
  // "2B6Q". E is removable and gets "* ". Z has 5 + 12 = 17 columns, padded by 12, and has no
  // revision.
  EXPECT_EQ(output, kListHead +
                        "  [C:] ATA     Samsung SSD 850 2B6Q    15 GB\n"
                        "* [E:] KingstonDataTraveler 3.0PMAP    15 GB\n"
                        "  [Z:] Virtual Disk" + spaces(12) + " 1024 MB\n"
                        "\n");
  std::vector<char> tried;
  for (char letter = 'C'; letter <= 'Z'; ++letter) {
    tried.push_back(letter);
  }
  EXPECT_EQ(stubRecord().openAttempts, tried);
  EXPECT_EQ(stubRecord().spaceQueryRoots, (std::vector<std::string>{"C:", "E:", "Z:"}));
  EXPECT_EQ(stubRecord().openDevices, 0);
}

// The stub records what had reached standard output at each space query. Both snapshots end in a
// drive's marker, so each marker is already written, and flushed, before that drive's space is
// asked for.
TEST_F(DriveList, MarkerIsOnScreenBeforeTheSpaceQuery) {
  addDrive('C', false, "ATA", "Disk", std::nullopt);
  addDrive('E', true, "USB", "Stick", std::nullopt);

  const std::string output = printList();

  ASSERT_EQ(stubRecord().outputAtSpaceQuery.size(), 2u);
  // "[C:] ATADisk" is 12 columns, padded by 17 to 29; with no revision, only the separator space
  // follows.
  const std::string lineC = "[C:] ATADisk" + spaces(17) + " " + kSixteenGigabytesText + "\n";
  EXPECT_EQ(stubRecord().outputAtSpaceQuery[0], kListHead + "  ");
  EXPECT_EQ(stubRecord().outputAtSpaceQuery[1], kListHead + "  " + lineC + "* ");
  EXPECT_EQ(output.substr(0, kListHead.size() + 2 + lineC.size()), kListHead + "  " + lineC);
}

// With no drive present, only the head and the closing line feed are printed, and no space query
// happens.
TEST_F(DriveList, NoDriveAtAllGivesTheHeadAndOneLineFeed) {
  EXPECT_EQ(printList(), kListHead + "\n");
  EXPECT_TRUE(stubRecord().spaceQueryRoots.empty());
}

// A failed query yields 0 bytes, printed in the byte form, which has no padding; the vendor alone
// does not pad the field.
TEST_F(DriveList, FailedSpaceQueryShowsZeroBytes) {
  addDrive('E', false, "USB", std::nullopt, std::nullopt);
  stubDrive('E').spaceQueryFails = true;
  EXPECT_EQ(printList(), kListHead + "  [E:] USB 0 Bytes\n\n");
}

}  // namespace
