// Captures everything written to standard output, through stdio or fd 1,
// into a temporary file so that it can be compared byte for byte.
#pragma once

#include <string>

struct StdoutCapture {
  int savedFd = -1;
  int fileFd = -1;
};

StdoutCapture startStdoutCapture();
// Restores standard output and gives what was written meanwhile.
std::string finishStdoutCapture(StdoutCapture& capture);
