// The run settings: taken from the command line, or asked for on the console.
#pragma once

#include <cstdio>

#include "run/run_settings.h"

enum class SettingsForm { CommandLine, Interactive };

struct CommandLineDecision {
  SettingsForm form = SettingsForm::Interactive;
  RunSettings settings;
};

// argc and argv as main() receives them, the program path included. The
// command-line form is one argument shaped like "E:", optionally followed by
// a single Y, y, N or n; anything else asks the questions.
// A single Y, y, N or n: the second argument of a command-line run.
bool isYesNoArgument(const char* argument);

CommandLineDecision decideCommandLine(int argc, const char* const* argv);

// The usage text (with the program's path) and the asterisk line that open
// the interactive form.
void printUsage(std::FILE* output, const char* programPath);

// Asks for the drive letter, whether to verify, the loop count and whether
// to go on after a damaged loop, reading answers from input and writing the
// questions to output. False when the input ended at a question: the
// settings are then incomplete and no run follows.
bool askSettings(std::FILE* input, std::FILE* output, RunSettings* settings);

// Last step for both forms: the drive letter is upper-cased by clearing bit
// 0x20, whatever character it is.
void completeSettings(RunSettings* settings);
