// The built program against argument lists with options: --help and
// --version answer at once, an unknown option is refused with status 2, and
// every argument list without options means what it always meant.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "messages/catalogue.h"
#include "program_run.h"

namespace {

constexpr int kSecondsAllowed = 20;
constexpr unsigned kBanner = 101;
constexpr unsigned kClosing = 132;

std::string english(unsigned message) { return messageText(Language::English, message); }

const std::vector<std::string> kEnvironment = {"LC_ALL=C", "KORVEL_DRIVES=Q=/nonexistent", "PATH=/usr/bin:/bin"};

ProgramRun run(const std::vector<std::string>& arguments, const std::string& input = "\n") {
  return runProgram(KORVEL_PROGRAM, arguments, kEnvironment, input, kSecondsAllowed);
}

std::string shown(const std::vector<std::string>& arguments) {
  std::string text;
  for (const std::string& a : arguments) text += "[" + a + "]";
  return text;
}

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

}  // namespace

// Options that answer and end: nothing of a run, no banner, no closing
// prompt, status 0, and nothing read from standard input.
TEST(CommandLineRun, HelpAndVersionAnswerAtOnce) {
  const std::string version = std::string("korvel ") + KORVEL_VERSION + "\n";
  const std::vector<std::vector<std::string>> helps = {{"--help"}, {"-h"}, {"-h", "E:", "n"}, {"--help", "-V"}, {"-hV"}};
  const std::vector<std::vector<std::string>> versions = {{"--version"}, {"-V"}, {"-V", "/media/stick"}};
  for (const auto& arguments : helps) {
    const ProgramRun r = run(arguments, "E\nn\n");
    ASSERT_TRUE(r.started);
    EXPECT_EQ(r.exitStatus, 0) << shown(arguments);
    EXPECT_EQ(r.output.rfind("Usage: korvel ", 0), 0u) << shown(arguments) << r.output;
    for (const char* part : {"--version", "--help", "--drives", "KORVEL_DRIVES", "KRV00001.BIN", "/dev/"})
      EXPECT_TRUE(contains(r.output, part)) << part;
    EXPECT_FALSE(contains(r.output, english(kBanner))) << shown(arguments);
    EXPECT_FALSE(contains(r.output, english(kClosing))) << shown(arguments);
    EXPECT_EQ(r.errors, "") << shown(arguments);
  }
  for (const auto& arguments : versions) {
    const ProgramRun r = run(arguments);
    ASSERT_TRUE(r.started);
    EXPECT_EQ(r.exitStatus, 0) << shown(arguments);
    EXPECT_EQ(r.output.rfind(version, 0), 0u) << shown(arguments) << r.output;
    EXPECT_EQ(std::count(r.output.begin(), r.output.end(), '\n'), 3) << "three lines: " << r.output;
    EXPECT_TRUE(contains(r.output, "MIT License")) << r.output;
    EXPECT_EQ(r.output.back(), '\n');
    EXPECT_EQ(r.errors, "") << shown(arguments);
  }
}

// An unknown option or a misused one: one line on standard error naming
// it and pointing to --help, status 2, and nothing else at all.
TEST(CommandLineRun, AnUnknownOptionIsRefusedWithStatusTwo) {
  struct Refused {
    std::vector<std::string> arguments;
    std::string named;
  };
  const std::vector<Refused> cases = {
      {{"--frobnicate"}, "--frobnicate"},
      {{"--frobnicate", "E:"}, "--frobnicate"},
      {{"--help=1"}, "--help"},
      {{"-V", "--drive-letter=E"}, "--drive-letter"},
      {{"--\x1b]0;owned\x07"}, "\"--\\x1b]0;owned\\x07\""},
      // Short ones too, on every system.
      {{"-x"}, "unknown option -x"},
      {{"-?"}, "unknown option -?"},
      {{"-x", "E:", "n"}, "unknown option -x"},
      {{"-hx"}, "unknown option -x"},
      // Options go before the drive: one after it is refused, whatever
      // the drive and the answer.
      {{"Q:", "--help"}, "--help follows the drive"},
      {{"Q:", "n", "--"}, "-- follows the drive"},
      {{"Q:", "y", "--report=/nonexistent/r.json"}, "--report=/nonexistent/r.json follows the drive"},
      {{"/nonexistent/stick", "--fail-fast"}, "--fail-fast follows the drive"},
      {{"--", "Q:", "-n"}, "-n follows the drive"},
  };
  for (const Refused& c : cases) {
    const ProgramRun r = run(c.arguments);
    ASSERT_TRUE(r.started);
    EXPECT_EQ(r.exitStatus, 2) << shown(c.arguments);
    EXPECT_EQ(r.output, "") << shown(c.arguments);
    EXPECT_TRUE(contains(r.errors, c.named)) << r.errors;
    EXPECT_TRUE(contains(r.errors, "--help")) << r.errors;
    EXPECT_EQ(std::count(r.errors.begin(), r.errors.end(), '\n'), 1) << r.errors;
    EXPECT_EQ(r.errors.back(), '\n');
    EXPECT_EQ(std::count(r.errors.begin(), r.errors.end(), '\x1b'), 0) << "raw escape byte on stderr";
  }
}

// Argument lists that must print exactly what another list prints: "--"
// goes and leaves the rest as it was, and arguments that are not leading
// options keep their old meaning (the questions, or the drive form).
TEST(CommandLineRun, ArgumentListsWithoutOptionsKeepTheirMeaning) {
  struct Same {
    std::vector<std::string> arguments;
    std::vector<std::string> sameAs;
  };
  const std::vector<Same> cases = {
      {{"--", "Q:", "n"}, {"Q:", "n"}},
      {{"--", "Q:"}, {"Q:"}},
      {{"--"}, {}},
      {{"--", "--help"}, {}},
      {{"-"}, {}},
  };
  for (const Same& c : cases) {
    const ProgramRun got = run(c.arguments);
    const ProgramRun expected = run(c.sameAs);
    ASSERT_TRUE(got.started && expected.started);
    EXPECT_EQ(got.exitStatus, 0) << shown(c.arguments);
    EXPECT_EQ(got.output, expected.output) << shown(c.arguments) << " vs " << shown(c.sameAs);
    EXPECT_EQ(got.errors, expected.errors) << shown(c.arguments);
    EXPECT_EQ(got.output.rfind(english(kBanner), 0), 0u) << shown(c.arguments);
  }
  // The drive form still reaches the drive report, which finds no drive.
  const ProgramRun drive = run({"--", "q:", "n"});
  EXPECT_EQ(drive.output, english(kBanner) + english(108) + english(kClosing));
}

// A path in the drive's place that leads to no drive: one line on standard
// error saying what it is, then the closing steps, status 0; no drive
// report, no question. Only paths that cannot lead to a drive even if the
// lookup went wrong are used here; folders and devices are tried on real
// volumes (tests/volume/named_by_path.sh).
TEST(CommandLineRun, APathThatIsNoDriveIsRefused) {
  struct Refused {
    std::vector<std::string> arguments;
    std::string said;
  };
  const std::vector<Refused> cases = {
      {{"/nonexistent/korvel-stick"}, "/nonexistent/korvel-stick does not exist"},
      {{"/nonexistent/korvel-stick", "n"}, "/nonexistent/korvel-stick does not exist"},
      {{"./nonexistent-korvel-stick", "Y"}, "./nonexistent-korvel-stick does not exist"},
      {{"--", "/nonexistent/korvel stick"}, "\"/nonexistent/korvel stick\" does not exist"},
      {{"/nonexistent/\x1b[1mstick"}, "\"/nonexistent/\\x1b[1mstick\" does not exist"},
      {{"/dev/null", "n"}, "/dev/null is neither a mount point nor a block device"},
      {{"/proc/self/status"}, "/proc/self/status is neither a mount point nor a block device"},
      {{"/proc", "n"}, "/proc is a file system of the kernel's own state"},
  };
  for (const Refused& c : cases) {
    const ProgramRun r = run(c.arguments);
    ASSERT_TRUE(r.started);
    EXPECT_EQ(r.exitStatus, 0) << shown(c.arguments);
    EXPECT_EQ(r.output, english(kBanner) + english(kClosing)) << shown(c.arguments);
    EXPECT_EQ(r.errors.rfind("korvel: " + c.said, 0), 0u) << shown(c.arguments) << ": " << r.errors;
    EXPECT_EQ(std::count(r.errors.begin(), r.errors.end(), '\n'), 1) << r.errors;
    EXPECT_TRUE(contains(r.errors, "give ")) << "says what to give instead: " << r.errors;
  }
}

// Only a path, optionally followed by one Y/N answer, is looked up; other
// shapes keep their old meaning and start the questions.
TEST(CommandLineRun, PathsInOtherShapesStartTheQuestions) {
  const std::vector<std::vector<std::string>> cases = {
      {"/nonexistent/stick", "yes"}, {"/nonexistent/stick", "n", "x"}, {"n", "/nonexistent/stick"},
      {"media/stick"},               {"~/stick"},
  };
  const ProgramRun questions = run({});
  for (const auto& arguments : cases) {
    const ProgramRun r = run(arguments);
    EXPECT_EQ(r.output, questions.output) << shown(arguments);
    EXPECT_EQ(r.errors, "") << shown(arguments);
  }
}

// --drives: a heading and one line per letter of the table, paths escaped
// so that each stays one field; status 0, nothing else.
TEST(CommandLineRun, DrivesListsTheTable) {
  const std::vector<std::string> environment = {
      "LC_ALL=C", "PATH=/usr/bin:/bin",
      "KORVEL_DRIVES=q=/nonexistent/korvel q,E=/nonexistent/e\tf,F=/nonexistent/plain"};
  const ProgramRun r = runProgram(KORVEL_PROGRAM, {"--drives"}, environment, "", kSecondsAllowed);
  ASSERT_TRUE(r.started);
  EXPECT_EQ(r.exitStatus, 0);
  EXPECT_EQ(r.errors, "");
  std::vector<std::string> lines;
  for (std::size_t at = 0; at < r.output.size();) {
    const std::size_t end = r.output.find('\n', at);
    ASSERT_NE(end, std::string::npos) << "every line ends with a line feed";
    lines.push_back(r.output.substr(at, end - at));
    at = end + 1;
  }
  ASSERT_EQ(lines.size(), 4u) << r.output;
  EXPECT_EQ(lines[0].rfind("DRIVE  MOUNT-POINT", 0), 0u) << lines[0];
  // In letter order, whatever the order given.
  const std::pair<const char*, const char*> expected[] = {
      {"E: ", " \"/nonexistent/e\\tf\" "}, {"F: ", " /nonexistent/plain "}, {"Q: ", " \"/nonexistent/korvel q\" "}};
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(lines[i + 1].rfind(expected[i].first, 0), 0u) << lines[i + 1];
    EXPECT_TRUE(contains(lines[i + 1], expected[i].second)) << lines[i + 1];
  }
  EXPECT_FALSE(contains(r.output, "\t"));
}

namespace {

// A folder of its own for the files a test asks the program to write.
struct ScratchFolder {
  std::filesystem::path path;
  ScratchFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "korvel-cli.XXXXXX").string();
    path = mkdtemp(pattern.data()) ? pattern : "";
  }
  ~ScratchFolder() {
    std::error_code ignored;
    if (!path.empty()) std::filesystem::remove_all(path, ignored);
  }
  std::string operator/(const std::string& name) const { return (path / name).string(); }
  std::vector<std::string> names() const {
    std::vector<std::string> found;
    for (const auto& entry : std::filesystem::directory_iterator(path)) found.push_back(entry.path().filename());
    std::sort(found.begin(), found.end());
    return found;
  }
};

std::string contents(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

}  // namespace

// A report or chart that would be a data file of the test, or one file for
// both: one line on standard error, status 2, nothing printed, nothing
// written. (Data files on a real drive: tests/reports/report_files.sh.)
TEST(CommandLineRun, ReportTargetsThatWouldClobberAreRefused) {
  ScratchFolder scratch;
  ASSERT_FALSE(scratch.path.empty());
  std::filesystem::create_symlink("KRV00007.BIN", scratch / "link.json");
  std::filesystem::create_directory(scratch / "sub");
  const std::vector<std::vector<std::string>> cases = {
      {"--report=" + scratch / "KRV00001.BIN", "Q:"},
      {"--chart=" + scratch / "krv12345.bin", "Q:", "y"},
      {"--report=" + scratch / "sub/../KRV00002.BIN", "Q:"},
      {"--report=" + scratch / "link.json", "Q:"},
      {"--report=" + scratch / "r.json", "--chart=" + scratch / "sub/../r.json", "Q:"},
      {"--report=" + scratch / "r.json", "--chart=" + scratch / "./r.json"},
  };
  for (const auto& arguments : cases) {
    const ProgramRun r = run(arguments);
    ASSERT_TRUE(r.started);
    EXPECT_EQ(r.exitStatus, 2) << shown(arguments);
    EXPECT_EQ(r.output, "") << shown(arguments);
    EXPECT_EQ(std::count(r.errors.begin(), r.errors.end(), '\n'), 1) << r.errors;
    EXPECT_TRUE(contains(r.errors, "; give ")) << r.errors;
    EXPECT_EQ(scratch.names(), (std::vector<std::string>{"link.json", "sub"})) << shown(arguments);
  }
  // Names that only look alike are files like any other.
  for (const char* name : {"KRV0001.BIN", "KRV000011.BIN", "KRVABCDE.BIN", "KRV00001.BIN.json"}) {
    const ProgramRun r = run({"--report=" + scratch / name, "Q:"});
    EXPECT_EQ(r.exitStatus, 0) << name << ": " << r.errors;
    EXPECT_TRUE(std::filesystem::exists(scratch / name)) << name;
  }
}

// A report that cannot be written: the run goes on and prints what it
// always prints, standard error says where and why in one line, and the
// exit status is 3. A refused run's report says why it ended.
TEST(CommandLineRun, ReportsAreNeverSilentNorStale) {
  ScratchFolder scratch;
  ASSERT_FALSE(scratch.path.empty());
  const ProgramRun plain = run({"Q:"});
  const std::string missing = scratch / "missing/r.json";
  const ProgramRun unwritable = run({"--report=" + missing, "Q:"});
  EXPECT_EQ(unwritable.exitStatus, 3);
  EXPECT_EQ(unwritable.output, plain.output);
  EXPECT_EQ(unwritable.errors, "korvel: cannot write the report " + missing + ": No such file or directory\n");

  std::ofstream(scratch / "r.json") << "{\"schema\": 1, \"complete\": true, \"verdict\": \"pass\"}\n";
  const ProgramRun refused = run({"--report=" + scratch / "r.json", "--chart=" + scratch / "c.svg",
                                  "/nonexistent/korvel-stick"});
  EXPECT_EQ(refused.exitStatus, 0) << refused.errors;
  const std::string report = contents(scratch / "r.json");
  EXPECT_TRUE(contains(report, "\"complete\": true,")) << report;
  EXPECT_TRUE(contains(report, "\"verdict\": \"error\"")) << report;
  EXPECT_TRUE(contains(report, "\"reason\": \"/nonexistent/korvel-stick does not exist; give ")) << report;
  EXPECT_TRUE(contains(contents(scratch / "c.svg"), ">ERROR</tspan>"));
  EXPECT_EQ(scratch.names(), (std::vector<std::string>{"c.svg", "r.json"}));

  const ProgramRun noDrive = run({"--report=" + scratch / "r.json", "Q:", "n"});
  EXPECT_EQ(noDrive.exitStatus, 0);
  EXPECT_TRUE(contains(contents(scratch / "r.json"),
                       "\"error\": {\"message\": 108, \"file\": \"Q:\", \"reason\": "
                       "\"Unable to get drive information, please check your input\"}"))
      << contents(scratch / "r.json");
}
