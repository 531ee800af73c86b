// Command-line options in the GNU style: leading arguments that begin with
// "--", and -h and -V (also together, "-hV"); where drives are named by
// letter, "/?" asks for the help as well. They are taken away before the drive and the yes/no
// answer are read from what is left, so an argument list without options
// means what it always meant. "--" ends the options and is taken away too.
//
// Adding an option is one field in ProgramOptions, one line in the table
// in options.cpp and its help text in the message catalogue; --help lists
// the table.
#pragma once

#include <cstdio>
#include <span>
#include <string>
#include <vector>

#include "messages/message_ids.h"
#include "platform/platform.h"

// What the options asked for. Made by parseOptions and held by main for the
// whole run; fields for the run itself are handed on with it.
struct ProgramOptions {
  bool showHelp = false;
  bool showVersion = false;
  bool listDrives = false;
  std::string reportPath;  // --report: a JSON report, written after every pass
  std::string chartPath;   // --chart: an SVG speed chart, likewise
  bool failFast = false;   // --fail-fast: spot-check each full file, stop at damage
  std::string probeDevice;    // --probe: the quick counterfeit probe of this whole disk
  std::string restoreDevice;  // --restore: put back what a probe cut short left
  bool listJournals = false;  // --restore without a disk: the journals left
  bool batch = false;         // --batch: every drive named at the same time
  std::string loops;          // --loops: as given; checked where it is used
};

enum class OptionValue {
  None,      // --name
  Required,  // --name=VALUE or --name VALUE
  // As Required, and also --name alone as the last argument (the value is
  // then nullptr).
  RequiredUnlessLast,
};

struct OptionSpec {
  const char* name;       // without the leading "--"
  char shortName;         // 'h' for -h; 0 for none
  OptionValue value;
  const char* valueName;  // shown in --help, e.g. "FILE"; nullptr without a value
  MessageId help;         // its line in --help
  // Records the option; value is nullptr for OptionValue::None.
  void (*apply)(ProgramOptions* options, const char* value);
};

// Every option, in the order --help shows them.
std::span<const OptionSpec> optionTable();

// An option's value given as the word after it ("--report FILE") rather
// than after "=".
struct SeparateValue {
  std::string option;  // the long name, without "--"
  std::string value;
};

struct OptionParse {
  bool ok = true;
  std::string error;  // when !ok: one line, line feed included, ready for stderr
  ProgramOptions options;
  // argv[0] followed by the arguments that are not options: what the
  // command-line forms are decided on.
  std::vector<const char*> arguments;
  std::vector<SeparateValue> separateValues;
};

// argc and argv as main() receives them; the table is the program's own
// unless a test gives another, and so are the system's drive names.
OptionParse parseOptions(int argc, const char* const* argv,
                         std::span<const OptionSpec> table = optionTable(),
                         platform::DriveNaming naming = platform::driveNaming());

// The usage text of --help, in the words of the system's drive names, and
// the lines of --version.
void printHelp(std::FILE* output, platform::DriveNaming naming = platform::driveNaming());
void printVersion(std::FILE* output);
