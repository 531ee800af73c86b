// Printing the catalogue's messages: every text is fetched and printed
// with it as the format, then flushed at once,
// since progress lines carry no line feed and the user may be waiting on
// the text. Standard output goes through the platform layer, which shows
// the texts on a console whatever its code page.
#pragma once

#include <cstdio>
#include <string>

#include "messages/message_ids.h"

// Fetches message n and prints it with the given arguments. The number is
// passed on as a plain unsigned: a variadic function may not start its
// argument list after a parameter of enumeration type.
void printCatalogueMessage(unsigned n, ...);
template <typename... Arguments>
void printMessage(MessageId n, Arguments... arguments) {
  printCatalogueMessage(static_cast<unsigned>(n), arguments...);
}

// Message n in the user's language and output code set, formatted with the
// given arguments, for a caller that composes or prints it itself.
std::string formatCatalogueMessage(unsigned n, ...);
template <typename... Arguments>
std::string messageString(MessageId n, Arguments... arguments) {
  return formatCatalogueMessage(static_cast<unsigned>(n), arguments...);
}

// Message n in English, UTF-8, formatted: for the report, which is in
// English whatever the user's language.
std::string formatEnglishMessage(unsigned n, ...);
template <typename... Arguments>
std::string englishString(MessageId n, Arguments... arguments) {
  return formatEnglishMessage(static_cast<unsigned>(n), arguments...);
}

// Prints a text with a format, such as a message already fetched.
void printFormatted(const char* format, ...);

// Prints a fixed text that is no format (the verdict pictures, composed
// report texts).
void printPlainText(const char* text);

// The same for a stream the caller names: standard output as above, any
// other stream (a test's file) gets the bytes directly.
void writeText(std::FILE* stream, const char* text);
void writeFormatted(std::FILE* stream, const char* format, ...);

// Message n with the given arguments written to a stream, as writeText
// writes it.
template <typename... Arguments>
void writeMessage(std::FILE* stream, MessageId n, Arguments... arguments) {
  writeText(stream, messageString(n, arguments...).c_str());
}

// While one lives on a thread, what that thread prints to standard output
// through these functions is dropped. A drive's run among several at once
// runs as it runs alone, each on its own thread; their lines would
// interleave, so the one screen for all of them shows what they do instead.
// Other threads print as before.
class StandardOutputMuted {
 public:
  StandardOutputMuted();
  ~StandardOutputMuted();
  StandardOutputMuted(const StandardOutputMuted&) = delete;
  StandardOutputMuted& operator=(const StandardOutputMuted&) = delete;

 private:
  bool wasMuted_;
};

// Prints a line for the user on standard error, after everything printed
// so far on standard output, which it leaves as it is.
void printNotice(const char* text);
