/*
 * Formats text with vsnprintf into a std::string, either from a catalogue message used as the
 * format or from a format the caller gives, and then hands it to writeTo. writeTo sends standard
 * output to platform::writeOutput unless the calling thread is muted, and writes any other stream
 * with fwrite followed by a flush. The mute flag is thread_local, and StandardOutputMuted saves
 * and restores it, so nested guards undo cleanly. printNotice goes straight to standard error and
 * never looks at the mute flag.
 */
#include "messages/console_output.h"

#include <cstdarg>
#include <string>

#include "messages/catalogue.h"
#include "platform/platform.h"

namespace {

// Measures with a copy, because the sizing call uses up its va_list. The second call writes
// size()+1 bytes: for "%d" with 42, length 2 gives a two-byte string plus the null that
// std::string already has room for. A negative result or empty output gives an empty string.
std::string formatted(const char* format, std::va_list arguments) {
  std::va_list sizing;
  va_copy(sizing, arguments);
  const int length = std::vsnprintf(nullptr, 0, format, sizing);
  va_end(sizing);
  if (length <= 0) return std::string();
  std::string text(static_cast<std::size_t>(length), '\0');
  std::vsnprintf(text.data(), text.size() + 1, format, arguments);
  return text;
}

// The string loadMessage returns lives until the end of this full expression, so its c_str() stays
// valid while formatted runs.
std::string formattedMessage(unsigned n, std::va_list arguments) {
  return formatted(loadMessage(static_cast<MessageId>(n)).c_str(), arguments);
}

// Per thread: a muted thread's standard output goes nowhere.
thread_local bool standardOutputMuted = false;

void writeTo(std::FILE* stream, const std::string& text) {
  if (stream == stdout) {
    if (standardOutputMuted) return;
    platform::writeOutput(text.data(), text.size());
  } else {
    std::fwrite(text.data(), 1, text.size(), stream);
    std::fflush(stream);
  }
}

}  // namespace

void printCatalogueMessage(unsigned n, ...) {
  std::va_list arguments;
  va_start(arguments, n);
  const std::string text = formattedMessage(n, arguments);
  va_end(arguments);
  writeTo(stdout, text);
}

std::string formatCatalogueMessage(unsigned n, ...) {
  std::va_list arguments;
  va_start(arguments, n);
  const std::string text = formattedMessage(n, arguments);
  va_end(arguments);
  return text;
}

std::string formatEnglishMessage(unsigned n, ...) {
  const char* format = messageText(Language::English, n);
  // An unknown number returns empty without touching the arguments.
  if (format == nullptr) return std::string();
  std::va_list arguments;
  va_start(arguments, n);
  const std::string text = formatted(format, arguments);
  va_end(arguments);
  return text;
}

void printFormatted(const char* format, ...) {
  std::va_list arguments;
  va_start(arguments, format);
  const std::string text = formatted(format, arguments);
  va_end(arguments);
  writeTo(stdout, text);
}

void printPlainText(const char* text) { writeTo(stdout, text); }

void writeText(std::FILE* stream, const char* text) { writeTo(stream, text); }

void writeFormatted(std::FILE* stream, const char* format, ...) {
  std::va_list arguments;
  va_start(arguments, format);
  const std::string text = formatted(format, arguments);
  va_end(arguments);
  writeTo(stream, text);
}

// The constructor saves the previous state, so an inner guard leaves the thread muted while an
// outer one still lives.
StandardOutputMuted::StandardOutputMuted() : wasMuted_(standardOutputMuted) { standardOutputMuted = true; }
StandardOutputMuted::~StandardOutputMuted() { standardOutputMuted = wasMuted_; }

void printNotice(const char* text) {
  // Flushes standard output first, so the notice appears after what was printed there.
  std::fflush(stdout);
  std::fputs(text, stderr);
  std::fflush(stderr);
}
