#include "app/settings.h"

#include <cstdint>
#include <cstring>
#include <string>

#include "messages/catalogue.h"
#include "messages/console_output.h"
#include "messages/message_ids.h"

namespace {

// The answer of the yes/no questions lives in one cell that starts as "Y"
// and is overwritten by the command line's second argument or by each
// yes/no answer.
constexpr char kDefaultAnswer = 'Y';

bool isDriveArgument(const char* argument) {
  return std::strlen(argument) == 2 && argument[1] == ':';
}

bool isYes(char answer) { return answer == 'Y' || answer == 'y'; }

bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Every question is written without a line feed; it has to be on screen
// before the program blocks on the answer, also when output is a pipe.
void printQuestion(std::FILE* output, const std::string& question) { writeText(output, question.c_str()); }

// Reads the one character answer of a question; false at end of input.
// The character after it (normally the line end) is dropped.
bool readAnswerCharacter(std::FILE* input, char* answer) {
  if (std::fscanf(input, "%c", answer) != 1) return false;
  std::fgetc(input);
  return true;
}

void discardRestOfLine(std::FILE* input) {
  int c;
  do {
    c = std::fgetc(input);
  } while (c != '\n' && c != EOF);
}

bool isLoopCount(long long value) { return value >= 1 && value <= INT32_MAX; }

// The answer is read as a 64-bit number on every system ("%ld" would be 32
// bits where long is), so that any number above 2147483647 is seen as too
// large rather than cut to a valid count. The conversion stores what it
// reads into the cell; a line it cannot read leaves the
// cell as it was. The question ends as soon as the cell holds a loop count,
// so a non-number at the first asking keeps the default 1.
bool askLoopCount(std::FILE* input, std::FILE* output, std::int32_t* loopCount) {
  long long answer = *loopCount;
  const std::string question = loadMessage(kMsgAskLoopCount);
  while (true) {
    printQuestion(output, question);
    const int read = std::fscanf(input, "%lld", &answer);
    if (read == EOF) return false;
    if (isLoopCount(answer)) break;
    // Nothing valid yet: a line the conversion cannot consume would be met again at
    // once, so it is dropped before asking again.
    if (read == 0) discardRestOfLine(input);
  }
  std::fgetc(input);
  *loopCount = static_cast<std::int32_t>(answer);
  return true;
}

}  // namespace

bool isYesNoArgument(const char* argument) {
  return std::strlen(argument) == 1 && std::strchr("YyNn", argument[0]) != nullptr;
}


CommandLineDecision decideCommandLine(int argc, const char* const* argv) {
  CommandLineDecision decision;
  char answer = kDefaultAnswer;
  if (argc == 2 && isDriveArgument(argv[1])) {
    decision.form = SettingsForm::CommandLine;
  } else if (argc == 3 && isDriveArgument(argv[1]) && isYesNoArgument(argv[2])) {
    decision.form = SettingsForm::CommandLine;
    answer = argv[2][0];
  } else {
    return decision;
  }
  decision.settings.driveRoot[0] = argv[1][0];
  decision.settings.driveRoot[1] = ':';
  decision.settings.verifyAfterFill = !(answer == 'N' || answer == 'n');
  return decision;
}

void printUsage(std::FILE* output, const char* programPath) {
  writeFormatted(output, loadMessage(kMsgUsage).c_str(), programPath);
  writeText(output, "\n\n***********************************\n\n");
}

bool askSettings(std::FILE* input, std::FILE* output, RunSettings* settings) {
  char answer = kDefaultAnswer;
  // Not a letter, so that the question is asked at least once.
  settings->driveRoot[0] = '\0';
  settings->driveRoot[1] = ':';

  const std::string letterQuestion = loadMessage(kMsgAskDriveLetter);
  do {
    printQuestion(output, letterQuestion);
    if (!readAnswerCharacter(input, &settings->driveRoot[0])) return false;
  } while (!isLetter(settings->driveRoot[0]));

  printQuestion(output, loadMessage(kMsgAskVerify));
  if (!readAnswerCharacter(input, &answer)) return false;
  if (!isYes(answer)) {
    settings->verifyAfterFill = false;
    return true;
  }

  if (!askLoopCount(input, output, &settings->loopCount)) return false;
  if (settings->loopCount > 1) {
    printQuestion(output, loadMessage(kMsgAskContinue));
    if (!readAnswerCharacter(input, &answer)) return false;
    settings->continueAfterFailure = isYes(answer);
  }
  return true;
}

void completeSettings(RunSettings* settings) {
  // Clearing bit 0x20 capitalises a letter and alters anything else the
  // same way ("1:" becomes byte 0x11): that drive is then simply not found.
  settings->driveRoot[0] = static_cast<char>(settings->driveRoot[0] & ~0x20);
}
