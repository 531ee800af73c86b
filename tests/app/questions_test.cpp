// The interactive questions, fed from scripted input.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "app/settings.h"
#include "messages/catalogue.h"

namespace {

struct QuestionCase {
  const char* script;
  std::vector<unsigned> questionsShown;  // message numbers, in order
  bool complete;                         // false: input ended at a question
  char letter = 0;
  bool verify = true;
  int loops = 1;
  bool continueAfterFailure = false;
};

const QuestionCase kCases[] = {
    {"f\ny\n3\nn\n", {103, 104, 105, 136}, true, 'F', true, 3, false},
    {"f\nY\n2\nY\n", {103, 104, 105, 136}, true, 'F', true, 2, true},
    {"f\nn\n", {103, 104}, true, 'F', false},
    {"f\nx\n", {103, 104}, true, 'F', false},
    {"f\ny\n1\n", {103, 104, 105}, true, 'F', true, 1},
    // A bare Enter is the answer; the first character of the next line is
    // the one dropped after it.
    {"\nab\ny\n1\n", {103, 103, 104, 105}, true, 'B', true, 1},
    {"1\n[\ng\n\n", {103, 103, 103, 104}, true, 'G', false},
    {"z\ny\n0\n-5\n2\ny\n", {103, 104, 105, 105, 105, 136}, true, 'Z', true, 2, true},
    // After a number below 1, a line that is no number is dropped whole.
    {"f\ny\n0\nabc\n4\nn\n", {103, 104, 105, 105, 105, 136}, true, 'F', true, 4, false},
    {"f\ny\n-1\n-\n4\nn\n", {103, 104, 105, 105, 105, 136}, true, 'F', true, 4, false},
    // No number at the first asking keeps the default of one loop.
    {"f\ny\nabc\n", {103, 104, 105}, true, 'F', true, 1},
    {"f\ny\n2147483647\nn\n", {103, 104, 105, 136}, true, 'F', true, 2147483647},
    {"f\ny\n2147483648\n5\nn\n", {103, 104, 105, 105, 136}, true, 'F', true, 5},
    // Numbers that a 32-bit reading would cut to 1 are still too large or
    // too small, on every system.
    {"f\ny\n4294967297\n5\nn\n", {103, 104, 105, 105, 136}, true, 'F', true, 5},
    {"f\ny\n-4294967295\n5\nn\n", {103, 104, 105, 105, 136}, true, 'F', true, 5},
    {"f\ny\n99999999999999999999999\nx\n5\nn\n", {103, 104, 105, 105, 105, 136}, true, 'F', true, 5},
    // End of input at each question.
    {"", {103}, false},
    {"1\n", {103, 103}, false},
    {"f", {103, 104}, false},
    {"f\n", {103, 104}, false},
    {"f\ny\n", {103, 104, 105}, false},
    {"f\ny\n0\n", {103, 104, 105, 105}, false},
    {"f\ny\n0\nabc", {103, 104, 105, 105, 105}, false},
    {"f\ny\n2\n", {103, 104, 105, 136}, false},
};

std::FILE* inputOf(const char* script) {
  std::FILE* input = std::tmpfile();
  std::fputs(script, input);
  std::rewind(input);
  return input;
}

std::string contentsOf(std::FILE* file) {
  std::rewind(file);
  std::string text;
  for (int c = std::fgetc(file); c != EOF; c = std::fgetc(file)) text.push_back(static_cast<char>(c));
  return text;
}

}  // namespace

TEST(Questions, AnswersQuestionsShownAndEndOfInput) {
  setMessageLocale(Language::English, "UTF-8");
  for (const QuestionCase& c : kCases) {
    std::FILE* input = inputOf(c.script);
    std::FILE* output = std::tmpfile();
    ASSERT_NE(input, nullptr);
    ASSERT_NE(output, nullptr);

    RunSettings settings;
    const bool complete = askSettings(input, output, &settings);
    std::string expected;
    for (unsigned n : c.questionsShown) expected += messageText(Language::English, n);
    EXPECT_EQ(contentsOf(output), expected) << c.script;
    EXPECT_EQ(complete, c.complete) << c.script;
    if (complete) {
      completeSettings(&settings);
      EXPECT_EQ(settings.driveRoot[0], c.letter) << c.script;
      EXPECT_EQ(settings.driveRoot[1], ':') << c.script;
      EXPECT_EQ(settings.verifyAfterFill, c.verify) << c.script;
      EXPECT_EQ(settings.loopCount, c.loops) << c.script;
      EXPECT_EQ(settings.continueAfterFailure, c.continueAfterFailure) << c.script;
    }
    std::fclose(input);
    std::fclose(output);
  }
}

TEST(Questions, OnlyTheCharacterAfterEachAnswerIsConsumed) {
  setMessageLocale(Language::English, "UTF-8");
  // What the questions leave unread is what the closing prompt's getchar
  // receives.
  std::FILE* input = inputOf("f\ny\n3\nn\nrest");
  std::FILE* output = std::tmpfile();
  RunSettings settings;
  ASSERT_TRUE(askSettings(input, output, &settings));
  EXPECT_EQ(std::fgetc(input), 'r');
  std::fclose(input);
  std::fclose(output);
}

TEST(Questions, UsageShowsTheProgramPathThenTheAsteriskLine) {
  setMessageLocale(Language::English, "UTF-8");
  std::FILE* output = std::tmpfile();
  printUsage(output, "/usr/bin/korvel");
  EXPECT_EQ(contentsOf(output),
            "\n Command line usage:\n /usr/bin/korvel X: [Y/N]\n\n X:    - Drive to be tested, test data will be "
            "written to the root directory.\n [Y/N] - Verify immediately after the data is written or not, default "
            "is YES.\n\n***********************************\n\n");
  std::fclose(output);
}
