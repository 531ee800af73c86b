// The language and output of the program's messages.
//
// The language follows the user's interface language. Output to a console
// is written as wide characters, so that Chinese shows in any console code
// page; the catalogue's UTF-8 is then kept as it is until it is written.
// Output to a file or pipe is in the system's ANSI code page, as narrow
// resource strings would give it, with "?" for a character the code page
// lacks; the C runtime's text mode turns its line feeds into CR LF.
#include <windows.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/platform.h"

namespace platform {

namespace {

struct OutputChoice {
  bool chosen = false;
  MessageLanguage language = MessageLanguage::English;
  bool console = false;      // wide characters to the console
  UINT codePage = CP_UTF8;   // narrow output: CP_UTF8 keeps the text as it is
};

OutputChoice outputChoice;
// Chosen once, whichever thread asks first: the drives tested at once make
// their texts on threads of their own.
INIT_ONCE outputChosen = INIT_ONCE_STATIC_INIT;

MessageLanguage languageOf(LANGID language) {
  if (PRIMARYLANGID(language) != LANG_CHINESE) return MessageLanguage::English;
  switch (language) {
    case 0x0404:  // Chinese (Taiwan)
    case 0x0C04:  // Chinese (Hong Kong SAR)
    case 0x1404:  // Chinese (Macao SAR)
    case 0x7C04:  // Chinese (Traditional)
      return MessageLanguage::TraditionalChinese;
    default:
      return MessageLanguage::SimplifiedChinese;
  }
}

bool standardOutputIsConsole() {
  DWORD mode = 0;
  return GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode) != 0;
}

}  // namespace

bool standardOutputIsTerminal() {
  const HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
  DWORD mode = 0;
  if (GetConsoleMode(output, &mode) == 0) return false;
  return (mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0 ||
         SetConsoleMode(output, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0;
}

namespace {

BOOL CALLBACK chooseOutput(PINIT_ONCE, PVOID, PVOID*) {
  if (outputChoice.chosen) return TRUE;
  outputChoice.language = languageOf(GetUserDefaultUILanguage());
  outputChoice.console = standardOutputIsConsole();
  outputChoice.codePage = outputChoice.console ? CP_UTF8 : GetACP();
  outputChoice.chosen = true;
  return TRUE;
}

const OutputChoice& currentChoice() {
  InitOnceExecuteOnce(&outputChosen, chooseOutput, nullptr, nullptr);
  return outputChoice;
}

std::wstring wideFromUtf8(const char* utf8, std::size_t length) {
  if (length == 0) return std::wstring();
  const int count = MultiByteToWideChar(CP_UTF8, 0, utf8, static_cast<int>(length), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(count), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8, static_cast<int>(length), wide.data(), count);
  return wide;
}

// The text in the output code page; *complete false when a character had
// to be shown as "?".
std::string convert(const char* utf8, std::size_t length, bool* complete) {
  *complete = true;
  const UINT codePage = currentChoice().codePage;
  if (codePage == CP_UTF8) return std::string(utf8, length);
  const std::wstring wide = wideFromUtf8(utf8, length);
  if (wide.empty()) return std::string();
  BOOL usedDefault = FALSE;
  const int count = WideCharToMultiByte(codePage, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0,
                                        "?", &usedDefault);
  if (count <= 0) {
    // A code page the system cannot convert into: the text as it is.
    *complete = false;
    return std::string(utf8, length);
  }
  std::string narrow(static_cast<std::size_t>(count), '\0');
  WideCharToMultiByte(codePage, 0, wide.data(), static_cast<int>(wide.size()), narrow.data(), count, "?",
                      &usedDefault);
  *complete = !usedDefault;
  return narrow;
}

// The code page a converter name stands for, for tests that fix one.
UINT codePageNamed(const char* codeSet) {
  std::string name;
  for (const char* c = codeSet; *c != '\0'; ++c) {
    if (*c != '-' && *c != '_') name.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(*c))));
  }
  if (name == "UTF8") return CP_UTF8;
  if (name == "GBK" || name == "GB2312") return 936;
  if (name == "GB18030") return 936;  // the catalogue's characters are all in GBK
  if (name == "BIG5" || name == "BIG5HKSCS") return 950;
  if (name.rfind("CP", 0) == 0 && name.size() > 2) return static_cast<UINT>(std::strtoul(name.c_str() + 2, nullptr, 10));
  return CP_UTF8;
}

}  // namespace

MessageLanguage messageLanguage() { return currentChoice().language; }

std::string outputText(const char* utf8, std::size_t length) {
  bool complete = true;
  return convert(utf8, length, &complete);
}

bool outputHolds(const char* utf8) {
  bool complete = true;
  convert(utf8, std::strlen(utf8), &complete);
  return complete;
}

namespace {

// The reason of the first write to standard output that failed; empty
// while every one has gone through.
std::string firstOutputFailure;

void noteOutputFailure(const char* reason) {
  if (firstOutputFailure.empty()) firstOutputFailure = reason;
}

}  // namespace

void writeOutput(const char* bytes, std::size_t length) {
  // Whatever the C runtime holds goes first.
  if (std::fflush(stdout) != 0) noteOutputFailure(std::strerror(errno));
  if (currentChoice().console) {
    const std::wstring wide = wideFromUtf8(bytes, length);
    DWORD written = 0;
    if (!WriteConsoleW(GetStdHandle(STD_OUTPUT_HANDLE), wide.data(), static_cast<DWORD>(wide.size()), &written,
                       nullptr)) {
      noteOutputFailure("the console refused the text");
    }
    return;
  }
  if (std::fwrite(bytes, 1, length, stdout) != length) noteOutputFailure(std::strerror(errno));
  if (std::fflush(stdout) != 0) noteOutputFailure(std::strerror(errno));
}

std::string standardOutputFailure() {
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) noteOutputFailure(std::strerror(errno ? errno : EIO));
  return firstOutputFailure;
}

// Before any other thread makes a text.
void setMessageLocale(MessageLanguage language, const char* codeSet) {
  (void)currentChoice();  // the system is not asked over it later
  outputChoice.language = language;
  outputChoice.console = false;
  outputChoice.codePage = codePageNamed(codeSet);
  outputChoice.chosen = true;
}

}  // namespace platform
