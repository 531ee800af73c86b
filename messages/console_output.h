// Printing the catalogue's messages: every text is fetched into
// messageBuffer and printed with it as the format, then flushed at once,
// since progress lines carry no line feed and the user may be waiting on
// the text.
#pragma once

// Fetches message n and prints it with the given arguments.
void printMessage(unsigned n, ...);

// Prints a fixed text that is no message (the verdict pictures).
void printPlainText(const char* text);
