#include "messages/console_output.h"

#include <cstdarg>
#include <cstdio>

#include "messages/catalogue.h"

void printMessage(unsigned n, ...) {
  loadMessage(n);
  std::va_list arguments;
  va_start(arguments, n);
  std::vprintf(messageBuffer, arguments);
  va_end(arguments);
  std::fflush(stdout);
}

void printPlainText(const char* text) {
  std::fputs(text, stdout);
  std::fflush(stdout);
}
