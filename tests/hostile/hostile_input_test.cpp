// The whole program against hostile input: absurd numbers, zero bytes,
// terminal escapes, printf directives, very long lines and arguments, and
// input that ends at every question. Every drive letter leads to a folder
// that does not exist, so no case can write anything.
//
// Each case must end normally (status 0, within the time limit), and its
// output must consist of nothing but the program's own texts, in the order
// the questions were asked: a directive the user typed that got expanded,
// or any echo of the input, would leave bytes no text accounts for.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "messages/catalogue.h"
#include "program_run.h"

namespace {

constexpr int kSecondsAllowed = 20;
constexpr unsigned kUsage = 102;
constexpr unsigned kDriveList = 134;
constexpr unsigned kLetterQuestion = 103;
constexpr unsigned kVerifyQuestion = 104;
constexpr unsigned kLoopQuestion = 105;
constexpr unsigned kContinueQuestion = 136;
constexpr unsigned kNoDrive = 108;
constexpr unsigned kClosing = 132;

// A message printed `times` times in a row.
struct Printed {
  unsigned message;
  int times = 1;
};

struct HostileCase {
  const char* name;
  std::vector<std::string> arguments;
  std::string input;
  // What is printed between the banner and the closing message.
  std::vector<Printed> expected;
};

std::string english(unsigned message) { return messageText(Language::English, message); }

// The texts the program can print in these runs. The usage text carries the
// program's path, the drive list is its heading alone (no drive opens).
std::vector<std::pair<unsigned, std::string>> vocabulary(const std::string& programPath) {
  char usage[4096];
  std::snprintf(usage, sizeof usage, english(kUsage).c_str(), programPath.c_str());
  return {
      {101, english(101)},
      {kUsage, std::string(usage) + "\n\n***********************************\n\n"},
      {kDriveList, english(kDriveList) + "\n"},
      {kLetterQuestion, english(kLetterQuestion)},
      {kVerifyQuestion, english(kVerifyQuestion)},
      {kLoopQuestion, english(kLoopQuestion)},
      {kContinueQuestion, english(kContinueQuestion)},
      {kNoDrive, english(kNoDrive)},
      {kClosing, english(kClosing)},
  };
}

// Reads the output as a run of known texts; an unknown byte ends the
// reading and is reported as message 0 with the rest of the output.
std::vector<Printed> readAsMessages(const std::string& output, const std::string& programPath,
                                    std::string* leftOver) {
  const auto texts = vocabulary(programPath);
  std::vector<Printed> printed;
  std::size_t at = 0;
  while (at < output.size()) {
    unsigned found = 0;
    for (const auto& [message, text] : texts) {
      if (output.compare(at, text.size(), text) == 0) {
        found = message;
        at += text.size();
        break;
      }
    }
    if (found == 0) {
      *leftOver = output.substr(at, 200);
      break;
    }
    if (!printed.empty() && printed.back().message == found) {
      ++printed.back().times;
    } else {
      printed.push_back({found});
    }
  }
  return printed;
}

std::string describe(const std::vector<Printed>& printed) {
  std::string text;
  for (const Printed& p : printed) text += std::to_string(p.message) + "x" + std::to_string(p.times) + " ";
  return text;
}

// The interactive form: usage, drive list, then the questions as listed.
std::vector<Printed> asked(std::vector<Printed> questions) {
  questions.insert(questions.begin(), {{kUsage}, {kDriveList}});
  return questions;
}

std::vector<HostileCase> hostileCases() {
  return {
      // Loop counts out of every range before a good one.
      {"HugeAndNegativeLoopCounts", {}, "e\ny\n99999999999999999999\n-5\n-2147483649\n2147483648\n0\n3\nn\n",
       asked({{kLetterQuestion}, {kVerifyQuestion}, {kLoopQuestion, 6}, {kContinueQuestion}, {kNoDrive}})},
      {"NumberTooLongForAnyType", {}, "e\ny\n" + std::string(100000, '9') + "\n2\nn\n",
       asked({{kLetterQuestion}, {kVerifyQuestion}, {kLoopQuestion, 2}, {kContinueQuestion}, {kNoDrive}})},

      // End of input at each question, with and without a line end.
      {"EndAtLetterQuestion", {}, "", asked({{kLetterQuestion}})},
      {"EndAtVerifyQuestion", {}, "e\n", asked({{kLetterQuestion}, {kVerifyQuestion}})},
      {"EndAtVerifyQuestionNoLineEnd", {}, "e", asked({{kLetterQuestion}, {kVerifyQuestion}})},
      {"EndAtLoopQuestion", {}, "e\ny\n", asked({{kLetterQuestion}, {kVerifyQuestion}, {kLoopQuestion}})},
      {"EndAfterLoopCountBelowOne", {}, "e\ny\n-5",
       asked({{kLetterQuestion}, {kVerifyQuestion}, {kLoopQuestion, 2}})},
      {"EndAtContinueQuestion", {}, "e\ny\n3",
       asked({{kLetterQuestion}, {kVerifyQuestion}, {kLoopQuestion}, {kContinueQuestion}})},

      // Zero bytes as answers and inside a number's line.
      {"ZeroBytes", {}, std::string("\0\0e\ny\n-1\n\0\n3\nn\n", 16),
       asked({{kLetterQuestion, 2}, {kVerifyQuestion}, {kLoopQuestion, 3}, {kContinueQuestion}, {kNoDrive}})},
      // Terminal escapes: read two bytes at a time at the letter question
      // until the "H" of the cursor move.
      {"EscapeSequences", {}, "\x1b[31;1H\n\x1b[2J\n",
       asked({{kLetterQuestion, 4}, {kVerifyQuestion}, {kNoDrive}})},
      // Directives as answers: never a format, so nothing but the
      // questions comes out.
      {"DirectivesAtLetterQuestion", {}, "%s%n%x%p\n%n\n%s\n",
       asked({{kLetterQuestion, 6}, {kVerifyQuestion}, {kNoDrive}})},
      {"DirectivesAtLoopQuestion", {}, "e\ny\n-1\n%s%n\n%d\n2\n%n\n",
       asked({{kLetterQuestion}, {kVerifyQuestion}, {kLoopQuestion, 4}, {kContinueQuestion}, {kNoDrive}})},
      // A line that is no number at the first asking keeps the default of
      // one loop.
      {"DirectiveAtFirstLoopQuestion", {}, "e\ny\n%n%s\n",
       asked({{kLetterQuestion}, {kVerifyQuestion}, {kLoopQuestion}, {kNoDrive}})},

      // A line of 100,000 characters at each question.
      {"LongLineAtLetterQuestion", {}, std::string(99999, '1') + "\ne\nn\n",
       asked({{kLetterQuestion, 50001}, {kVerifyQuestion}, {kNoDrive}})},
      {"LongLineAtVerifyQuestion", {}, "e\n" + std::string(100000, 'y') + "\n",
       asked({{kLetterQuestion}, {kVerifyQuestion}, {kLoopQuestion}, {kNoDrive}})},
      {"LongLineAtLoopQuestion", {}, "e\ny\n0\n" + std::string(100000, 'z') + "\n2\nn\n",
       asked({{kLetterQuestion}, {kVerifyQuestion}, {kLoopQuestion, 3}, {kContinueQuestion}, {kNoDrive}})},

      // Arguments: none of these is the command-line form.
      {"DirectiveArgument", {"%s%n%x"}, "", asked({{kLetterQuestion}})},
      {"DirectiveSecondArgument", {"E:", "%n"}, "", asked({{kLetterQuestion}})},
      {"ControlCharacterArguments", {"\x1b[2J", "\r\n\t\x07"}, "", asked({{kLetterQuestion}})},
      {"ArgumentOf100KB", {std::string(100 * 1024, 'E')}, "", asked({{kLetterQuestion}})},
      {"ThreeArguments", {"E:", "Y", "%s"}, "", asked({{kLetterQuestion}})},
      {"ManyArguments", std::vector<std::string>(300, "%n"), "", asked({{kLetterQuestion}})},
      // These are the command-line form: the drive character is taken as it
      // comes, cannot be opened, and the run ends at once.
      {"DirectiveAsDriveCharacter", {"%:"}, "", {{kNoDrive}}},
      {"EscapeAsDriveCharacter", {"\x1b:", "n"}, "", {{kNoDrive}}},
  };
}

// Test names say enough; the case's bytes are not worth printing.
void PrintTo(const HostileCase& hostile, std::ostream* out) { *out << hostile.name; }

class HostileInput : public testing::TestWithParam<HostileCase> {};

// Runs the program under programPath and checks the common properties and
// the sequence of texts.
void expectCleanRun(const std::string& programPath, const HostileCase& hostile) {
  const std::vector<std::string> environment = {"LC_ALL=C", "KORVEL_DRIVES=Q=/nonexistent",
                                                "PATH=/usr/bin:/bin"};
  const ProgramRun run = runProgram(programPath, hostile.arguments, environment, hostile.input, kSecondsAllowed);
  ASSERT_TRUE(run.started);
  // 124 is the time limit; 128 and above a signal.
  EXPECT_EQ(run.exitStatus, 0) << run.errors.substr(0, 2000);

  const std::string closing = "\nAll operation finished, press Enter to exit...";
  ASSERT_GE(run.output.size(), closing.size());
  EXPECT_EQ(run.output.substr(run.output.size() - closing.size()), closing);

  std::string leftOver;
  const std::vector<Printed> printed = readAsMessages(run.output, programPath, &leftOver);
  EXPECT_EQ(leftOver, "") << "bytes that are none of the program's texts";
  std::vector<Printed> expected = {{101}};
  expected.insert(expected.end(), hostile.expected.begin(), hostile.expected.end());
  expected.push_back({kClosing});
  EXPECT_EQ(describe(printed), describe(expected));
}

TEST_P(HostileInput, EndsNormallyAndPrintsOnlyItsOwnTexts) { expectCleanRun(KORVEL_PROGRAM, GetParam()); }

INSTANTIATE_TEST_SUITE_P(Cases, HostileInput, testing::ValuesIn(hostileCases()),
                         [](const testing::TestParamInfo<HostileCase>& info) { return info.param.name; });

// The program's own path is printed in the usage text through a "%s": a
// path full of directives must come out as it is.
TEST(HostileProgramPath, DirectivesInTheProgramsOwnPathArePrintedAsTheyAre) {
  namespace fs = std::filesystem;
  std::string folder = (fs::temp_directory_path() / "korvel-hostile-path-XXXXXX").string();
  ASSERT_NE(mkdtemp(folder.data()), nullptr);
  const std::string link = folder + "/%s%n%x%99999d\x1b[2J";
  fs::create_symlink(KORVEL_PROGRAM, link);
  expectCleanRun(link, {"DirectivePath", {"x"}, "", asked({{kLetterQuestion}})});
  fs::remove_all(folder);
}

}  // namespace
