// Runs the built program once, with chosen arguments, environment and
// standard input, and collects what it wrote to standard output.
#pragma once

#include <string>
#include <vector>

struct ProgramRun {
  bool started = false;
  int exitStatus = -1;   // as the shell reports it: 128+n after signal n
  std::string output;    // standard output, byte for byte
  std::string errors;    // standard error
};

// Runs "timeout <seconds> program arguments..." with exactly the given
// environment. The program's argv[0] is the path given.
ProgramRun runProgram(const std::string& program,
                      const std::vector<std::string>& arguments, const std::vector<std::string>& environment,
                      const std::string& input, int seconds);
