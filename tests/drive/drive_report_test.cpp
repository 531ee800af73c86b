/*
 * Checks printDriveReport, which prints a detailed block for one drive root and returns whether it
 * could do so. Each test registers stub drives with fixed counts, sets a message locale, captures
 * standard output and compares it with the expected text. The cases cover three languages, legacy
 * code sets, absent and empty fields, device texts holding format characters and control bytes, a
 * failed space query and a drive that cannot be opened. The stub record confirms the root passed
 * to the space query and that no device stays open.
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

// This 43-character rule follows the title line and closes the report.
const std::string kRule = "===========================================";

// 16008609792 bytes in all, 15000000000 free.
constexpr platform::DiskCounts kCounts = {1, 512, 29296875, 31266816};
// 16008609792 / 2^30 gives 14.91 GB, and / 10^9 gives 16.01 gB. Free space is 29296875 * 512 =
// 15000000000, which gives 13.97 GB and 15.00 gB.
const std::string kTotalText = "14.91 GB (16.01 gB)";
const std::string kFreeText = "13.97 GB (15.00 gB)";

class DriveReport : public testing::Test {
 protected:
  void SetUp() override {
    resetStubDrives();
    setMessageLocale(Language::English, "UTF-8");
  }
  // Tests switch the locale, so TearDown restores English UTF-8 for the tests that follow.
  void TearDown() override {
    resetStubDrives();
    setMessageLocale(Language::English, "UTF-8");
  }

  static void addDrive(char letter, bool removable, std::optional<std::string> vendor,
                       std::optional<std::string> product,
                       std::optional<std::string> revision) {
    addStubDrive(letter, removable, std::move(vendor), std::move(product), std::move(revision), kCounts);
  }

  // The result comes back through the pointer, because the return value carries the captured
  // output.
  static std::string printReport(const char* driveRoot, bool* printed) {
    StdoutCapture capture = startStdoutCapture();
    *printed = printDriveReport(driveRoot);
    return finishStdoutCapture(capture);
  }
};

struct LanguageCase {
  const char* name;
  Language language;
  const char* driveRoot;
  bool removable;
  std::string expected;
};

// Each language uses a different letter, so the bracketed letter has to come from the root passed
// in. The model line is vendor and product joined without padding, the removable flag picks the
// drive type text, and the capacity line uses the dual size form.
TEST_F(DriveReport, FullReportInEachLanguageWithTheLetterInTheBrackets) {
  const std::string sizes = kTotalText + "\n";
  const std::vector<LanguageCase> cases = {
      {"English", Language::English, "E:", true,
       "\nDrive [E:] detailed information\n" + kRule + "\n"
       "Model     : KingstonDataTraveler 3.0\n"
       "Revision  : PMAP\n"
       "Drive Type: Removable Drive\n"
       "Capacity  : " + sizes +
       "Free Space: " + kFreeText + "\n" + kRule + "\n"},
      {"TraditionalChinese", Language::TraditionalChinese, "Z:", false,
       "\n磁碟機[Z:]的詳細資訊\n" + kRule + "\n"
       "裝置名稱：KingstonDataTraveler 3.0\n"
       "版 本 號：PMAP\n"
       "裝置類型：硬碟機\n"
       "報告容量：" + sizes +
       "可用空間：" + kFreeText + "\n" + kRule + "\n"},
      {"SimplifiedChinese", Language::SimplifiedChinese, "C:", true,
       "\n驱动器[C:]的详细信息\n" + kRule + "\n"
       "设备名称：KingstonDataTraveler 3.0\n"
       "版 本 号：PMAP\n"
       "设备类型：可移动磁盘\n"
       "报告容量：" + sizes +
       "可用空间：" + kFreeText + "\n" + kRule + "\n"},
  };
  for (const LanguageCase& c : cases) {
    SCOPED_TRACE(c.name);
    resetStubDrives();
    setMessageLocale(c.language, "UTF-8");
    addDrive(c.driveRoot[0], c.removable, "Kingston", "DataTraveler 3.0", "PMAP");

    bool printed = false;
    const std::string output = printReport(c.driveRoot, &printed);

    EXPECT_TRUE(printed);
    EXPECT_EQ(output, c.expected);
    // The root reaches the space query exactly once and unchanged.
    EXPECT_EQ(stubRecord().spaceQueryRoots, std::vector<std::string>{c.driveRoot});
    EXPECT_EQ(stubRecord().openDevices, 0);
  }
}

// Only the bracketed letter is compared here, not the rest of the report text.
TEST_F(DriveReport, LetterLandsInTheBracketsUnderLegacyCodeSets) {
  const struct {
    Language language;
    const char* codeSet;
  } cases[] = {{Language::TraditionalChinese, "BIG5"},
               {Language::SimplifiedChinese, "GBK"},
               {Language::English, "CP1252"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.codeSet);
    resetStubDrives();
    setMessageLocale(c.language, c.codeSet);
    addDrive('E', false, "USB", "Disk", std::nullopt);

    bool printed = false;
    const std::string output = printReport("E:", &printed);

    EXPECT_TRUE(printed);
    EXPECT_NE(output.find("[E:]"), std::string::npos);
    EXPECT_EQ(output.find("[X:]"), std::string::npos);
  }
}

// A missing revision drops the whole revision line, while the vendor's trailing space is kept
// inside the model text.
TEST_F(DriveReport, WithoutRevisionHasNoRevisionLine) {
  addDrive('E', false, "SanDisk ", "Cruzer Blade", std::nullopt);
  bool printed = false;
  EXPECT_EQ(printReport("E:", &printed),
            "\nDrive [E:] detailed information\n" + kRule + "\n"
            "Model     : SanDisk Cruzer Blade\n"
            "Drive Type: Fixed Drive\n"
            "Capacity  : " + kTotalText + "\n"
            "Free Space: " + kFreeText + "\n" + kRule + "\n");
  EXPECT_TRUE(printed);
}

// With vendor and product both absent, the model value is empty. An empty but present revision
// still prints its line.
TEST_F(DriveReport, ModelLineWithNeitherVendorNorProduct) {
  addDrive('E', true, std::nullopt, std::nullopt, "");
  bool printed = false;
  EXPECT_EQ(printReport("E:", &printed),
            "\nDrive [E:] detailed information\n" + kRule + "\n"
            "Model     : \n"
            "Revision  : \n"
            "Drive Type: Removable Drive\n"
            "Capacity  : " + kTotalText + "\n"
            "Free Space: " + kFreeText + "\n" + kRule + "\n");
}

// '%' sequences come out literally, and ESC, BEL and 0xFF each become one '?'.
TEST_F(DriveReport, DeviceTextsAreNeverAFormatAndControlBytesAreReplaced) {
  addDrive('E', false, "50%\x1b[31m", "%s%n", "%d\x07\xff");
  bool printed = false;
  EXPECT_EQ(printReport("E:", &printed),
            "\nDrive [E:] detailed information\n" + kRule + "\n"
            "Model     : 50%?[31m%s%n\n"
            "Revision  : %d??\n"
            "Drive Type: Fixed Drive\n"
            "Capacity  : " + kTotalText + "\n"
            "Free Space: " + kFreeText + "\n" + kRule + "\n");
}

// Both sizes fall back to the byte form "0 Bytes".
TEST_F(DriveReport, FailedSpaceQueryShowsZeroBytes) {
  addDrive('E', false, "USB", std::nullopt, std::nullopt);
  stubDrive('E').spaceQueryFails = true;
  bool printed = false;
  EXPECT_EQ(printReport("E:", &printed),
            "\nDrive [E:] detailed information\n" + kRule + "\n"
            "Model     : USB\n"
            "Drive Type: Fixed Drive\n"
            "Capacity  : 0 Bytes\n"
            "Free Space: 0 Bytes\n" + kRule + "\n");
}

// Only D exists, so asking for E prints just the error message with its leading line feed, returns
// false, and never queries space.
TEST_F(DriveReport, UnopenableDrivePrintsOnlyMessage108) {
  addDrive('D', false, "USB", "Disk", "1.0");
  bool printed = true;
  EXPECT_EQ(printReport("E:", &printed),
            "\nUnable to get drive information, please check your input!\n");
  EXPECT_FALSE(printed);
  EXPECT_TRUE(stubRecord().spaceQueryRoots.empty());
  EXPECT_EQ(stubRecord().openDevices, 0);
}

}  // namespace
