// The command line and the questions, fed arbitrary arguments and arbitrary
// standard input.
//
// Input layout: the first byte chooses the number of arguments (0-4) and
// the message language; then come the arguments, each ended by a zero byte;
// whatever follows is standard input, zero bytes included.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/settings.h"
#include "fuzz_input.h"
#include "messages/catalogue.h"

namespace {

constexpr unsigned kMostArguments = 4;

bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// The command-line form, written out once more from its definition: one
// argument "X:", or that and a single Y, y, N or n.
bool expectCommandLineForm(const std::vector<std::string>& arguments) {
  const bool driveShaped = !arguments.empty() && arguments[0].size() == 2 && arguments[0][1] == ':';
  if (arguments.size() == 1) return driveShaped;
  if (arguments.size() == 2) {
    return driveShaped && arguments[1].size() == 1 && std::strchr("YyNn", arguments[1][0]) != nullptr;
  }
  return false;
}

void checkCommandLine(const std::vector<std::string>& arguments, const CommandLineDecision& decision) {
  FUZZ_CHECK((decision.form == SettingsForm::CommandLine) == expectCommandLineForm(arguments));
  if (decision.form != SettingsForm::CommandLine) return;
  FUZZ_CHECK(decision.settings.driveRoot[0] == arguments[0][0]);
  FUZZ_CHECK(decision.settings.driveRoot[1] == ':');
  const bool saidNo = arguments.size() == 2 && (arguments[1] == "N" || arguments[1] == "n");
  FUZZ_CHECK(decision.settings.verifyAfterFill == !saidNo);
  FUZZ_CHECK(decision.settings.loopCount == 1);
  FUZZ_CHECK(!decision.settings.continueAfterFailure);
}

std::FILE* discardedOutput() {
  static std::FILE* output = std::fopen("/dev/null", "w");
  return output;
}

void askQuestions(const std::string& standardInput) {
  // fmemopen refuses a buffer of size zero; an empty input is a stream that
  // is at its end from the start.
  std::string buffer = standardInput;
  std::FILE* input = standardInput.empty() ? std::fopen("/dev/null", "r")
                                           : fmemopen(buffer.data(), buffer.size(), "r");
  FUZZ_CHECK(input != nullptr);

  RunSettings settings;
  const bool complete = askSettings(input, discardedOutput(), &settings);
  if (!complete) {
    // Only the end of the input may stop the questions.
    FUZZ_CHECK(std::feof(input));
  } else {
    FUZZ_CHECK(isLetter(settings.driveRoot[0]));
    FUZZ_CHECK(settings.driveRoot[1] == ':');
    FUZZ_CHECK(settings.loopCount >= 1);
    if (!settings.verifyAfterFill) FUZZ_CHECK(settings.loopCount == 1);
    if (settings.continueAfterFailure) FUZZ_CHECK(settings.loopCount > 1);
    completeSettings(&settings);
    FUZZ_CHECK(settings.driveRoot[0] >= 'A' && settings.driveRoot[0] <= 'Z');
  }
  std::fclose(input);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzInput input{data, size};
  const std::uint8_t shape = takeByte(input);
  const unsigned argumentCount = shape % (kMostArguments + 1);
  const Language languages[] = {Language::English, Language::TraditionalChinese, Language::SimplifiedChinese};
  setMessageLocale(languages[(shape / (kMostArguments + 1)) % 3], "UTF-8");

  std::vector<std::string> arguments;
  while (arguments.size() < argumentCount) arguments.push_back(takeUntilZero(input));

  std::vector<const char*> argv{"korvel"};
  for (const std::string& argument : arguments) argv.push_back(argument.c_str());
  argv.push_back(nullptr);
  const int argc = static_cast<int>(argv.size() - 1);

  const CommandLineDecision decision = decideCommandLine(argc, argv.data());
  checkCommandLine(arguments, decision);
  if (decision.form == SettingsForm::Interactive) {
    printUsage(discardedOutput(), argv[0]);
    askQuestions(takeRest(input));
  }
  return 0;
}
