#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/options.h"
#include "messages/catalogue.h"

namespace {

struct OptionCase {
  std::vector<const char*> arguments;  // after the program path
  bool ok;
  bool help;
  bool version;
  std::vector<std::string> operands;  // what is left after the program path
  const char* errorPart;              // in the error line when !ok
};

const OptionCase kCases[] = {
    // No options: the argument list is handed on untouched.
    {{}, true, false, false, {}, nullptr},
    {{"E:", "n"}, true, false, false, {"E:", "n"}, nullptr},
    {{"-"}, true, false, false, {"-"}, nullptr},  // a lone dash: no option
    {{"/media/stick", "y"}, true, false, false, {"/media/stick", "y"}, nullptr},
    // Options, short and long, in any order.
    {{"--help"}, true, true, false, {}, nullptr},
    {{"-h"}, true, true, false, {}, nullptr},
    {{"-V"}, true, false, true, {}, nullptr},
    {{"--version", "E:"}, true, false, true, {"E:"}, nullptr},
    {{"-V", "--help", "E:", "y"}, true, true, true, {"E:", "y"}, nullptr},
    // "--" ends the options and goes; what follows is an operand even when
    // it looks like an option.
    {{"--"}, true, false, false, {}, nullptr},
    {{"--", "--help"}, true, false, false, {"--help"}, nullptr},
    {{"-h", "--", "-V"}, true, true, false, {"-V"}, nullptr},
    // Short options run together.
    {{"-hV"}, true, true, true, {}, nullptr},
    {{"-Vh", "E:"}, true, true, true, {"E:"}, nullptr},
    // An unknown short option is refused as a long one is, also inside a group.
    {{"-x"}, false, false, false, {}, "unknown option -x"},
    {{"-?"}, false, false, false, {}, "unknown option -?"},
    {{"-hx"}, false, false, false, {}, "unknown option -x"},
    {{"-\x1b"}, false, false, false, {}, "unknown option \"-\\x1b\""},
    // Errors name the option as typed, escaped.
    {{"--frobnicate"}, false, false, false, {}, "unknown option --frobnicate"},
    {{"--help", "--bogus=1"}, false, false, false, {}, "unknown option --bogus"},
    {{"--hel"}, false, false, false, {}, "unknown option --hel"},
    {{"--HELP"}, false, false, false, {}, "unknown option --HELP"},
    {{"--help=yes"}, false, false, false, {}, "option --help takes no value"},
    {{"--bad\x1b[2J"}, false, false, false, {}, "unknown option \"--bad\\x1b[2J\""},
    {{"---"}, false, false, false, {}, "unknown option ---"},
    // Only leading options count: one after the drive is refused, not
    // taken for an answer or lost in the questions.
    {{"E:", "--help"}, false, false, false, {}, "--help follows the drive E:"},
    {{"E:", "y", "--report=r.json"}, false, false, false, {}, "--report=r.json follows the drive E:"},
    {{"/media/stick", "-x"}, false, false, false, {}, "-x follows the drive /media/stick"},
    {{"E:", "-"}, false, false, false, {}, "- follows the drive E:"},
    {{"--", "-V", "-h"}, false, false, false, {}, "-h follows the drive -V"},
    {{"E:", "n", "--"}, false, false, false, {}, "-- follows the drive E:"},
};

}  // namespace

TEST(Options, LeadingOptionsAreTakenAwayAndTheRestHandedOn) {
  for (const OptionCase& c : kCases) {
    std::vector<const char*> argv{"/usr/bin/korvel"};
    argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
    std::string shown;
    for (const char* a : c.arguments) shown += std::string("[") + a + "]";

    const OptionParse parse = parseOptions(static_cast<int>(argv.size()), argv.data());
    ASSERT_EQ(parse.ok, c.ok) << shown;
    if (!c.ok) {
      EXPECT_NE(parse.error.find(c.errorPart), std::string::npos) << shown << ": " << parse.error;
      EXPECT_NE(parse.error.find("--help"), std::string::npos) << shown;
      EXPECT_EQ(parse.error.find('\n'), parse.error.size() - 1) << "one line: " << shown;
      continue;
    }
    EXPECT_EQ(parse.options.showHelp, c.help) << shown;
    EXPECT_EQ(parse.options.showVersion, c.version) << shown;
    ASSERT_FALSE(parse.arguments.empty()) << shown;
    EXPECT_STREQ(parse.arguments[0], "/usr/bin/korvel") << shown;
    const std::vector<std::string> operands(parse.arguments.begin() + 1, parse.arguments.end());
    EXPECT_EQ(operands, c.operands) << shown;
  }
}

namespace {

std::string helpText(platform::DriveNaming naming, Language language = Language::English) {
  setMessageLocale(language, "UTF-8");
  // A temporary file rather than a memory stream, which not every C
  // library has.
  std::FILE* output = std::tmpfile();
  if (output == nullptr) return {};
  printHelp(output, naming);
  std::rewind(output);
  std::string help;
  char chunk[4096];
  for (std::size_t got; (got = std::fread(chunk, 1, sizeof chunk, output)) > 0;) help.append(chunk, got);
  std::fclose(output);
  return help;
}

}  // namespace

TEST(Options, EveryOptionInTheTableIsInTheHelp) {
  for (const platform::DriveNaming naming : {platform::DriveNaming::MountPoints, platform::DriveNaming::DriveLetters}) {
    const std::string help = helpText(naming);
    for (const OptionSpec& spec : optionTable()) {
      EXPECT_NE(help.find(std::string("--") + spec.name), std::string::npos) << spec.name;
      EXPECT_NE(help.find(messageText(Language::English, spec.help)), std::string::npos) << spec.name;
    }
    EXPECT_NE(help.find("KRV00001.BIN"), std::string::npos);
  }
  EXPECT_NE(helpText(platform::DriveNaming::MountPoints).find("KORVEL_DRIVES"), std::string::npos);
}

// Where drives have letters the help speaks of letters only: no mount
// point, device, Linux path, variable or manual page a Windows user cannot
// use; and it names the letter forms and /?.
TEST(Options, HelpWithDriveLettersSpeaksOfLettersOnly) {
  const std::string help = helpText(platform::DriveNaming::DriveLetters);
  for (const char* linuxWord : {"/dev/", "/media", "/mnt", "MOUNT-POINT", "mount point", "DEVICE", "KORVEL_DRIVES",
                                "korvel(1)", "sdb"}) {
    EXPECT_EQ(help.find(linuxWord), std::string::npos) << linuxWord << " in\n" << help;
  }
  for (const char* windowsWord : {"korvel E:", "korvel E: n", "E:\\", "--drives", "/?", "README.txt"}) {
    EXPECT_NE(help.find(windowsWord), std::string::npos) << windowsWord << " not in\n" << help;
  }
}

// The help in Chinese lists every option by its name with its text in that
// language, and keeps the examples' commands as they are typed.
TEST(Options, HelpInChineseListsEveryOptionInThatLanguage) {
  for (const Language language : {Language::TraditionalChinese, Language::SimplifiedChinese}) {
    for (const platform::DriveNaming naming :
         {platform::DriveNaming::MountPoints, platform::DriveNaming::DriveLetters}) {
      const std::string help = helpText(naming, language);
      for (const OptionSpec& spec : optionTable()) {
        EXPECT_NE(help.find(std::string("--") + spec.name), std::string::npos) << spec.name;
        EXPECT_NE(help.find(messageText(language, spec.help)), std::string::npos) << spec.name;
        EXPECT_EQ(help.find(messageText(Language::English, spec.help)), std::string::npos) << spec.name;
      }
      EXPECT_NE(help.find("korvel E:"), std::string::npos);
      EXPECT_NE(help.find("KRV00001.BIN"), std::string::npos);
    }
  }
  setMessageLocale(Language::English, "UTF-8");
}

// "/?" is the help where drives have letters; elsewhere it is an operand
// (a path), as it always was.
TEST(Options, SlashQuestionMarkIsTheHelpWhereDrivesHaveLetters) {
  const char* argv[] = {"korvel", "/?"};
  const OptionParse letters = parseOptions(2, argv, optionTable(), platform::DriveNaming::DriveLetters);
  ASSERT_TRUE(letters.ok);
  EXPECT_TRUE(letters.options.showHelp);
  EXPECT_EQ(letters.arguments.size(), 1u);
  const OptionParse mounts = parseOptions(2, argv, optionTable(), platform::DriveNaming::MountPoints);
  ASSERT_TRUE(mounts.ok);
  EXPECT_FALSE(mounts.options.showHelp);
  ASSERT_EQ(mounts.arguments.size(), 2u);
  EXPECT_STREQ(mounts.arguments[1], "/?");
}

TEST(Options, VersionNamesTheLicence) {
  std::FILE* output = std::tmpfile();
  ASSERT_NE(output, nullptr);
  printVersion(output);
  std::rewind(output);
  char text[1024] = {};
  const std::size_t got = std::fread(text, 1, sizeof text - 1, output);
  std::fclose(output);
  const std::string version(text, got);
  EXPECT_EQ(version.rfind(std::string("korvel ") + KORVEL_TEST_VERSION + "\n", 0), 0u) << version;
  EXPECT_NE(version.find("MIT License"), std::string::npos) << version;
  EXPECT_NE(version.find("Copyright (c) 2026 the Korvel authors"), std::string::npos) << version;
}

namespace {

// A table with an option that takes a value, the way options that name a
// file are added; the value lands in a variable of the test.
std::string recordedValue;
int recordedCount = 0;
const OptionSpec kValueTable[] = {
    {"out", 0, OptionValue::Required, "FILE", kMsgHelpOptionReport,
     [](ProgramOptions*, const char* value) {
       recordedValue = value;
       ++recordedCount;
     }},
    {"quick", 'V', OptionValue::None, nullptr, kMsgHelpOptionVersion, [](ProgramOptions* o, const char*) { o->showVersion = true; }},
};

struct ValueCase {
  std::vector<const char*> arguments;
  bool ok;
  const char* value;  // recorded last, when ok
  int count;
  std::vector<std::string> operands;
};

const ValueCase kValueCases[] = {
    {{"--out=report.json", "E:"}, true, "report.json", 1, {"E:"}},
    {{"--out", "report.json", "E:", "n"}, true, "report.json", 1, {"E:", "n"}},
    {{"--out=a=b"}, true, "a=b", 1, {}},                        // only the first "=" splits
    {{"--out", "--", "E:"}, true, "--", 1, {"E:"}},             // the value is taken as it is
    {{"--out=x", "--out=y"}, true, "y", 2, {}},                 // the last one wins
    {{"-V", "--out=x", "--quick"}, true, "x", 1, {}},
    {{"--out"}, false, nullptr, 0, {}},
    {{"--out="}, false, nullptr, 0, {}},
    {{"--quick=1"}, false, nullptr, 0, {}},
    {{"-h"}, false, nullptr, 0, {}},  // not in this table: unknown
};

}  // namespace

TEST(Options, OptionsWithAValue) {
  for (const ValueCase& c : kValueCases) {
    recordedValue.clear();
    recordedCount = 0;
    std::vector<const char*> argv{"korvel"};
    argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
    std::string shown;
    for (const char* a : c.arguments) shown += std::string("[") + a + "]";

    const OptionParse parse = parseOptions(static_cast<int>(argv.size()), argv.data(), kValueTable);
    ASSERT_EQ(parse.ok, c.ok) << shown;
    if (!c.ok) continue;
    if (c.value) {
      EXPECT_EQ(recordedValue, c.value) << shown;
    }
    EXPECT_EQ(recordedCount, c.count) << shown;
    const std::vector<std::string> operands(parse.arguments.begin() + 1, parse.arguments.end());
    EXPECT_EQ(operands, c.operands) << shown;
  }
}

namespace {

struct ReportOptionCase {
  std::vector<const char*> arguments;
  bool ok;
  const char* report;
  const char* chart;
  bool failFast;
  std::vector<std::string> operands;
};

const ReportOptionCase kReportCases[] = {
    {{"--report=/tmp/r.json", "E:"}, true, "/tmp/r.json", "", false, {"E:"}},
    {{"--report", "r.json", "--chart=c.svg", "--fail-fast", "E:", "y"}, true, "r.json", "c.svg", true, {"E:", "y"}},
    {{"--fail-fast", "E:"}, true, "", "", true, {"E:"}},
    {{"E:", "--fail-fast"}, false, "", "", false, {}},                     // only leading ones count
    {{"--report"}, false, "", "", false, {}},                              // a path is needed
    {{"--report="}, false, "", "", false, {}},
    {{"--fail-fast=yes"}, false, "", "", false, {}},
};

TEST(ReportOptions, PathsAndSwitches) {
  for (const ReportOptionCase& c : kReportCases) {
    std::vector<const char*> argv = {"korvel"};
    argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
    SCOPED_TRACE(argv.size() > 1 ? argv[1] : "");
    const OptionParse parse = parseOptions(static_cast<int>(argv.size()), argv.data());
    EXPECT_EQ(parse.ok, c.ok);
    if (!c.ok) continue;
    EXPECT_EQ(parse.options.reportPath, c.report);
    EXPECT_EQ(parse.options.chartPath, c.chart);
    EXPECT_EQ(parse.options.failFast, c.failFast);
    EXPECT_EQ(std::vector<std::string>(parse.arguments.begin() + 1, parse.arguments.end()), c.operands);
  }
}

}  // namespace

namespace {

// --restore alone, as the last argument, lists the journals left; with a
// disk, after "=" or as the next argument, it puts that disk's back.
TEST(Options, RestoreWithoutADiskListsTheJournals) {
  const char* alone[] = {"korvel", "--restore"};
  const OptionParse listing = parseOptions(2, alone, optionTable(), platform::DriveNaming::MountPoints);
  ASSERT_TRUE(listing.ok);
  EXPECT_TRUE(listing.options.listJournals);
  EXPECT_EQ(listing.options.restoreDevice, "");
  for (const std::vector<const char*>& argv :
       {std::vector<const char*>{"korvel", "--restore", "/dev/sdc"}, std::vector<const char*>{"korvel", "--restore=/dev/sdc"}}) {
    const OptionParse disk = parseOptions(static_cast<int>(argv.size()), argv.data(), optionTable(),
                                          platform::DriveNaming::MountPoints);
    ASSERT_TRUE(disk.ok);
    EXPECT_FALSE(disk.options.listJournals);
    EXPECT_EQ(disk.options.restoreDevice, "/dev/sdc");
  }
  const char* empty[] = {"korvel", "--restore="};
  EXPECT_FALSE(parseOptions(2, empty, optionTable(), platform::DriveNaming::MountPoints).ok);
}

}  // namespace
