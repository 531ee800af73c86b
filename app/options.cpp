/*
 * Parses the leading options of the command line against a table of OptionSpec entries. Each entry
 * carries long and short names, a value rule, a help message, and an apply function that sets one
 * field of ProgramOptions. parseOptions walks argv from index 1, applies each option it
 * recognizes, and stops at "--" or at the first word that is not an option; what remains follows
 * argv[0] in arguments. Values given as the next word are also kept in separateValues so that
 * later checks can inspect them. printHelp builds the option lines from the same table, between a
 * head and a tail chosen by the drive naming.
 */
#include "app/options.h"

#include <cstring>
#include <string_view>

#include "messages/console_output.h"
#include "messages/shown_text.h"

namespace {

// printHelp lists the entries in this order; only help and version have short names.
const OptionSpec kOptions[] = {
    {"help", 'h', OptionValue::None, nullptr, kMsgHelpOptionHelp,
     [](ProgramOptions* o, const char*) { o->showHelp = true; }},
    {"version", 'V', OptionValue::None, nullptr, kMsgHelpOptionVersion,
     [](ProgramOptions* o, const char*) { o->showVersion = true; }},
    {"drives", 0, OptionValue::None, nullptr,
     kMsgHelpOptionDrives,
     [](ProgramOptions* o, const char*) { o->listDrives = true; }},
    {"report", 0, OptionValue::Required, "FILE", kMsgHelpOptionReport,
     [](ProgramOptions* o, const char* value) { o->reportPath = value; }},
    {"chart", 0, OptionValue::Required, "FILE", kMsgHelpOptionChart,
     [](ProgramOptions* o, const char* value) { o->chartPath = value; }},
    {"fail-fast", 0, OptionValue::None, nullptr, kMsgHelpOptionFailFast,
     [](ProgramOptions* o, const char*) { o->failFast = true; }},
    {"probe", 0, OptionValue::Required, "DISK",
     kMsgHelpOptionProbe,
     [](ProgramOptions* o, const char* value) { o->probeDevice = value; }},
    {"restore", 0, OptionValue::RequiredUnlessLast, "DISK",
     kMsgHelpOptionRestore,
     [](ProgramOptions* o, const char* value) {
       // parseOptions passes nullptr here only when --restore has no "=" and is the last argument,
       // so a null value means the journals should be listed.
       if (value) o->restoreDevice = value;
       else o->listJournals = true;
     }},
    {"batch", 0, OptionValue::None, nullptr, kMsgHelpOptionBatch,
     [](ProgramOptions* o, const char*) { o->batch = true; }},
    {"loops", 0, OptionValue::Required, "N", kMsgHelpOptionLoops,
     [](ProgramOptions* o, const char* value) { o->loops = value; }},
};

// Compares whole names, so "--rep" does not match "report"; no abbreviations are accepted.
const OptionSpec* findLong(std::span<const OptionSpec> table, std::string_view name) {
  for (const OptionSpec& spec : table)
    if (name == spec.name) return &spec;
  return nullptr;
}

// Entries with shortName 0 are skipped, so options without a short form are never matched here.
const OptionSpec* findShort(std::span<const OptionSpec> table, char name) {
  for (const OptionSpec& spec : table)
    if (spec.shortName != 0 && spec.shortName == name) return &spec;
  return nullptr;
}

// A single dash and at least one more character, not a second dash: one
// or more short options run together ("-h", "-hV"). A lone "-" is none.
bool isShortOptionGroup(const char* argument) {
  // A lone "-" fails the second test and "--x" fails the third. argument[1] is read only after
  // argument[0] is known to be '-', so the string has a second byte.
  return argument[0] == '-' && argument[1] != '\0' && argument[1] != '-';
}

// "/?" asks for the help where drives are named by letter, as with the
// system's own commands.
bool isSystemHelpRequest(const char* argument, platform::DriveNaming naming) {
  return naming == platform::DriveNaming::DriveLetters && std::strcmp(argument, "/?") == 0;
}

bool isLongOption(const char* argument) { return std::strncmp(argument, "--", 2) == 0; }

std::string errorLine(const std::string& what) {
  return "korvel: " + what + " (see korvel --help)\n";
}

}  // namespace

std::span<const OptionSpec> optionTable() { return kOptions; }

OptionParse parseOptions(int argc, const char* const* argv, std::span<const OptionSpec> table,
                         platform::DriveNaming naming) {
  OptionParse parse;
  // arguments always gets a first element, an empty string when argc is 0; callers count the words
  // after it as size() - 1.
  parse.arguments.push_back(argc > 0 ? argv[0] : "");
  int at = 1;
  for (; at < argc; ++at) {
    const char* argument = argv[at];
    // The "--" itself is skipped, and at then indexes the first word after it, which is taken as
    // the drive even if it begins with "-".
    if (std::strcmp(argument, "--") == 0) {
      ++at;
      break;
    }
    // "/?" sets showHelp and parsing goes on, so options after it are still checked.
    if (isSystemHelpRequest(argument, naming)) {
      parse.options.showHelp = true;
      continue;
    }
    if (isShortOptionGroup(argument)) {
      // Each character of the group is applied in turn, so "-hV" sets both help and version. The
      // first unknown character ends the whole parse with an error naming "-" and that character.
      for (const char* name = argument + 1; *name != '\0'; ++name) {
        const OptionSpec* shortSpec = findShort(table, *name);
        if (shortSpec == nullptr) {
          parse.ok = false;
          parse.error = errorLine("unknown option " + shownText(std::string("-") + *name));
          return parse;
        }
        // A value is given only to the long name, after "=" or as the next argument.
        if (shortSpec->value != OptionValue::None) {
          parse.ok = false;
          parse.error = errorLine("option --" + shownText(shortSpec->name) + " needs a value");
          return parse;
        }
        shortSpec->apply(&parse.options, nullptr);
      }
      continue;
    }
    // The first word that is not an option ends them; at then indexes the drive word.
    if (!isLongOption(argument)) break;

    const std::string_view word = argument + 2;
    const std::size_t equals = word.find('=');
    // For "--report=a.json", word is "report=a.json", equals is 6 and name is "report". Without an
    // "=", equals is npos and name is the whole word.
    const std::string_view name = word.substr(0, equals);
    const OptionSpec* spec = findLong(table, name);
    if (spec == nullptr) {
      parse.ok = false;
      // Only "--" and the name are shown, never a value given after "=".
      parse.error = errorLine("unknown option " + shownText(std::string_view(argument, 2 + name.size())));
      return parse;
    }
    const std::string shownName = shownText("--" + std::string(name));
    if (spec->value == OptionValue::None) {
      if (equals != std::string_view::npos) {
        parse.ok = false;
        parse.error = errorLine("option " + shownName + " takes no value");
        return parse;
      }
      spec->apply(&parse.options, nullptr);
      continue;
    }
    const char* value = nullptr;
    if (equals != std::string_view::npos) {
      // The value points into argv itself, just past the "="; "--report=" gives an empty value,
      // which is refused below.
      value = argument + 2 + equals + 1;
    } else if (at + 1 < argc) {
      // The next word is taken as the value whatever it begins with, and at moves past it.
      value = argv[++at];
      // Recorded so that refuseDriveAsFile can refuse a drive written where a file was meant.
      parse.separateValues.push_back({spec->name, value});
    }
    // This branch is reached only when nothing follows the option; an empty value after "=" is not
    // null and is refused below.
    if (value == nullptr && spec->value == OptionValue::RequiredUnlessLast) {
      spec->apply(&parse.options, nullptr);
      continue;
    }
    if (value == nullptr || *value == '\0') {
      parse.ok = false;
      parse.error = errorLine("option " + shownName + " needs a value");
      return parse;
    }
    spec->apply(&parse.options, value);
  }
  // Options go before the drive. One after it would be taken for an answer,
  // or start the questions, and be lost without a word; nothing that
  // follows the drive ever begins with "-".
  for (int after = at + 1; after < argc; ++after) {
    if (argv[after][0] == '-') {
      parse.ok = false;
      parse.error = errorLine(shownText(argv[after]) + " follows the drive " + shownText(argv[at]) +
                              "; options go before the drive");
      return parse;
    }
  }
  // The drive and whatever follows it are kept as they are, after argv[0].
  for (; at < argc; ++at) parse.arguments.push_back(argv[at]);
  return parse;
}

namespace {

// What comes before the options: the forms, in the words of the system's
// drive names.
void printHelpHead(std::FILE* output, platform::DriveNaming naming) {
  const bool letters = naming == platform::DriveNaming::DriveLetters;
  writeMessage(output, letters ? kMsgHelpUsageLetters : kMsgHelpUsageMounts);
  writeMessage(output, kMsgHelpPurpose);
  if (letters) {
    writeMessage(output, kMsgHelpFormsLetters);
    writeMessage(output, kMsgHelpAskLetters);
    writeMessage(output, kMsgHelpLetterNames);
  } else {
    writeMessage(output, kMsgHelpFormsMounts);
    writeMessage(output, kMsgHelpAskMounts);
    writeMessage(output, kMsgHelpMountNames);
  }
  writeMessage(output, kMsgHelpOptionsHead);
}

// What follows the options.
void printHelpTail(std::FILE* output, platform::DriveNaming naming) {
  const bool letters = naming == platform::DriveNaming::DriveLetters;
  if (letters) writeMessage(output, kMsgHelpSlashQuestion);
  writeMessage(output, kMsgHelpEndOfOptions);
  if (!letters) writeMessage(output, kMsgHelpEnvironment);
  writeMessage(output, letters ? kMsgHelpDataLetters : kMsgHelpDataMounts);
  writeMessage(output, kMsgHelpNothingElse);
  writeMessage(output, letters ? kMsgHelpRightsLetters : kMsgHelpRightsMounts);
  writeMessage(output, kMsgHelpExitStatus);
  writeMessage(output, kMsgHelpProbeExitStatus);
  writeMessage(output, kMsgHelpProbeFailingStatus);
  writeMessage(output, kMsgHelpBatchExitStatus);
  writeMessage(output, kMsgHelpProbeManyExitStatus);
  writeMessage(output, letters ? kMsgHelpSeeLetters : kMsgHelpSeeMounts);
}

}  // namespace

void printHelp(std::FILE* output, platform::DriveNaming naming) {
  printHelpHead(output, naming);
  for (const OptionSpec& spec : kOptions) {
    // Short options start with "  -h, --" and the others with six spaces and "--", so every long
    // name starts at the same column.
    std::string left = spec.shortName ? std::string("  -") + spec.shortName + ", --" : std::string("      --");
    left += spec.name;
    if (spec.valueName) left += std::string("=") + spec.valueName;
    // Pads the left column to 24 characters so the help texts line up. For example, "
    // --restore=DISK" is 20 characters long and gains 4 spaces; a column of 24 or more gets two
    // spaces instead.
    if (left.size() < 24) left.resize(24, ' ');
    else left += "  ";
    writeText(output, (left + messageString(spec.help) + "\n").c_str());
  }
  printHelpTail(output, naming);
}

void printVersion(std::FILE* output) {
  // KORVEL_VERSION must expand to a string literal, since it is joined to its neighbours by
  // literal concatenation.
  std::fputs("korvel " KORVEL_VERSION "\n"
             "Tests whether a drive keeps what is written to it.\n"
             "Copyright (c) 2026 the Korvel authors; free software under the MIT License (LICENSE).\n",
             output);
}
