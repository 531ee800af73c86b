// The language and output code set of the program's messages: taken from
// the environment once, or fixed by the caller.
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

#include "platform/linux/text/code_set_conversion.h"
#include "platform/linux/text/locale_choice.h"
#include "platform/platform.h"

namespace platform {

namespace {

struct ChosenLocale {
  bool chosen = false;
  linux_layer::MessageLocale locale;
};

ChosenLocale chosenLocale;
// The environment is read once, whichever thread asks first: the drives
// tested at once make their texts on threads of their own.
std::once_flag localeTaken;

// The system's error of the first write to standard output that failed; 0
// while every one has gone through.
int firstOutputError = 0;

void noteOutputError() {
  if (firstOutputError == 0) firstOutputError = errno != 0 ? errno : EIO;
}

const linux_layer::MessageLocale& currentLocale() {
  std::call_once(localeTaken, [] {
    if (chosenLocale.chosen) return;
    chosenLocale.locale = linux_layer::localeFromName(linux_layer::localeNameFromEnvironment());
    chosenLocale.chosen = true;
  });
  return chosenLocale.locale;
}

}  // namespace

MessageLanguage messageLanguage() { return currentLocale().language; }

std::string outputText(const char* utf8, std::size_t length) {
  return linux_layer::convertFromUtf8(utf8, length, currentLocale().codeSet.c_str());
}

bool outputHolds(const char* utf8) {
  bool complete = true;
  linux_layer::convertFromUtf8(utf8, std::strlen(utf8), currentLocale().codeSet.c_str(), &complete);
  return complete;
}

void writeOutput(const char* bytes, std::size_t length) {
  errno = 0;
  if (std::fwrite(bytes, 1, length, stdout) != length) noteOutputError();
  errno = 0;
  if (std::fflush(stdout) != 0) noteOutputError();
}

bool standardOutputIsTerminal() {
  const char* terminal = std::getenv("TERM");
  return isatty(STDOUT_FILENO) == 1 && terminal != nullptr && std::strcmp(terminal, "dumb") != 0;
}

std::string standardOutputFailure() {
  errno = 0;
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) noteOutputError();
  return firstOutputError == 0 ? std::string() : std::string(std::strerror(firstOutputError));
}

// Before any other thread makes a text.
void setMessageLocale(MessageLanguage language, const char* codeSet) {
  (void)currentLocale();  // the environment is not read over it later
  chosenLocale.locale.language = language;
  chosenLocale.locale.codeSet = codeSet;
  chosenLocale.chosen = true;
}

}  // namespace platform
