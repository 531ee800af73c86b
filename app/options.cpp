#include "app/options.h"

#include <cstring>
#include <string_view>

#include "messages/shown_text.h"

namespace {

const OptionSpec kOptions[] = {
    {"help", 'h', OptionValue::None, nullptr, "show this help and exit",
     [](ProgramOptions* o, const char*) { o->showHelp = true; }},
    {"version", 'V', OptionValue::None, nullptr, "show the version and exit",
     [](ProgramOptions* o, const char*) { o->showVersion = true; }},
    {"drives", 0, OptionValue::None, nullptr,
     "list the drive letters with folder, device, file system, size and model, and exit",
     [](ProgramOptions* o, const char*) { o->listDrives = true; }},
    {"report", 0, OptionValue::Required, "FILE", "write a JSON report of the run to FILE after every pass",
     [](ProgramOptions* o, const char* value) { o->reportPath = value; }},
    {"chart", 0, OptionValue::Required, "FILE", "write an SVG chart of the speeds and the damage to FILE",
     [](ProgramOptions* o, const char* value) { o->chartPath = value; }},
    {"fail-fast", 0, OptionValue::None, nullptr, "read back samples while filling; stop filling at damage",
     [](ProgramOptions* o, const char*) { o->failFast = true; }},
    {"probe", 0, OptionValue::Required, "DISK",
     "probe the whole disk quickly for a counterfeit; every byte is put back",
     [](ProgramOptions* o, const char* value) { o->probeDevice = value; }},
    {"restore", 0, OptionValue::Required, "DISK",
     "put back what a probe of DISK that was cut short overwrote, and exit",
     [](ProgramOptions* o, const char* value) { o->restoreDevice = value; }},
};

const OptionSpec* findLong(std::span<const OptionSpec> table, std::string_view name) {
  for (const OptionSpec& spec : table)
    if (name == spec.name) return &spec;
  return nullptr;
}

const OptionSpec* findShort(std::span<const OptionSpec> table, char name) {
  for (const OptionSpec& spec : table)
    if (spec.shortName != 0 && spec.shortName == name) return &spec;
  return nullptr;
}

// A single dash and at least one more character, not a second dash: one
// or more short options run together ("-h", "-hV"). A lone "-" is none.
bool isShortOptionGroup(const char* argument) {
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
  parse.arguments.push_back(argc > 0 ? argv[0] : "");
  int at = 1;
  for (; at < argc; ++at) {
    const char* argument = argv[at];
    if (std::strcmp(argument, "--") == 0) {
      ++at;
      break;
    }
    if (isSystemHelpRequest(argument, naming)) {
      parse.options.showHelp = true;
      continue;
    }
    if (isShortOptionGroup(argument)) {
      for (const char* name = argument + 1; *name != '\0'; ++name) {
        const OptionSpec* shortSpec = findShort(table, *name);
        if (shortSpec == nullptr) {
          parse.ok = false;
          parse.error = errorLine("unknown option " + shownText(std::string("-") + *name));
          return parse;
        }
        // A value is given only to the long name, after "=" or as the next argument.
        if (shortSpec->value == OptionValue::Required) {
          parse.ok = false;
          parse.error = errorLine("option --" + shownText(shortSpec->name) + " needs a value");
          return parse;
        }
        shortSpec->apply(&parse.options, nullptr);
      }
      continue;
    }
    if (!isLongOption(argument)) break;

    const std::string_view word = argument + 2;
    const std::size_t equals = word.find('=');
    const std::string_view name = word.substr(0, equals);
    const OptionSpec* spec = findLong(table, name);
    if (spec == nullptr) {
      parse.ok = false;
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
      value = argument + 2 + equals + 1;
    } else if (at + 1 < argc) {
      value = argv[++at];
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
  for (; at < argc; ++at) parse.arguments.push_back(argv[at]);
  return parse;
}

namespace {

// What comes before the options: the forms, in the words of the system's
// drive names.
void printHelpHead(std::FILE* output, platform::DriveNaming naming) {
  if (naming == platform::DriveNaming::DriveLetters) {
    std::fputs(
        "Usage: korvel [OPTION]... [X:] [Y|N]\n"
        "Tests whether a drive keeps what is written to it: fills its free space with\n"
        "test data files, reads every block back from the medium and reports every\n"
        "damaged megabyte, with an OK or NO verdict.\n"
        "\n"
        "  korvel E:                     drive E:: fill, then verify\n"
        "  korvel E: n                   drive E:: only fill; a later \"korvel E:\" verifies\n"
        "  korvel                        lists the drives and asks for the drive, whether\n"
        "                                to verify, how many loops and whether to go on\n"
        "                                after damage\n"
        "\n"
        "The drive is given by its letter (E:, E:\\ and E mean the same); korvel --drives\n"
        "lists the drives.\n"
        "\n"
        "Options:\n",
        output);
    return;
  }
  std::fputs(
      "Usage: korvel [OPTION]... [MOUNT-POINT | DEVICE | X:] [Y|N]\n"
      "Tests whether a drive keeps what is written to it: fills its free space with\n"
      "test data files, reads every block back from the medium and reports every\n"
      "damaged megabyte, with an OK or NO verdict.\n"
      "\n"
      "  korvel /media/alice/STICK     the file system mounted there: fill, then verify\n"
      "  korvel /dev/sdb1 n            the file system on that device: only fill;\n"
      "                                a later run without n verifies\n"
      "  korvel E: [Y|N]               drive E: of the drive table (see --drives)\n"
      "  korvel                        asks for the drive, whether to verify, how many\n"
      "                                loops and whether to go on after damage\n"
      "\n"
      "A mount point must be the mount point itself, not a folder inside it, and a\n"
      "device must be mounted, at one place.\n"
      "\n"
      "Options:\n",
      output);
}

// What follows the options.
void printHelpTail(std::FILE* output, platform::DriveNaming naming) {
  if (naming == platform::DriveNaming::DriveLetters) {
    std::fputs(
        "  /?                    show this help and exit\n"
        "  --                    ends the options\n"
        "\n"
        "The data goes into the root folder of the drive as KRV00001.BIN,\n"
        "KRV00002.BIN, ... (2048 MiB each, the last one the rest of the free space) and\n"
        "stays there after the run, so that a later run can verify it again; delete the\n"
        "files when you are done. No other file is written, changed or removed.\n"
        "No administrator rights are needed, except by --probe and --restore, which take\n"
        "the drive letter of a stick and use the whole disk that holds it.\n"
        "\n"
        "Exit status of a run: 0 it ended (its result is in the text and the report),\n"
        "2 refused before anything was done, 3 a report or chart could not be written,\n"
        "4 standard output could not be written.\n"
        "See README.txt for the whole story.\n",
        output);
    return;
  }
  std::fputs(
      "  --                    ends the options\n"
      "\n"
      "Environment:\n"
      "  KORVEL_DRIVES         replaces the drive table built from the mount table:\n"
      "                        comma-separated L=DIRECTORY entries, e.g.\n"
      "                        KORVEL_DRIVES=E=/media/stick,F=/mnt/card\n"
      "\n"
      "The data goes into the top folder of the drive's file system as KRV00001.BIN,\n"
      "KRV00002.BIN, ... (2048 MiB each, the last one the rest of the free space) and\n"
      "stays there after the run, so that a later run can verify it again; delete the\n"
      "files when you are done. No other file is written, changed or removed.\n"
      "--probe and --restore take a whole disk (/dev/sdb) and need root.\n"
      "\n"
      "Exit status of a run: 0 it ended (its result is in the text and the report),\n"
      "2 refused before anything was done, 3 a report or chart could not be written,\n"
      "4 standard output could not be written.\n"
      "See korvel(1) for the whole story.\n",
      output);
}

}  // namespace

void printHelp(std::FILE* output, platform::DriveNaming naming) {
  printHelpHead(output, naming);
  for (const OptionSpec& spec : kOptions) {
    std::string left = spec.shortName ? std::string("  -") + spec.shortName + ", --" : std::string("      --");
    left += spec.name;
    if (spec.valueName) left += std::string("=") + spec.valueName;
    if (left.size() < 24) left.resize(24, ' ');
    else left += "  ";
    std::fprintf(output, "%s%s\n", left.c_str(), spec.help);
  }
  printHelpTail(output, naming);
}

void printVersion(std::FILE* output) {
  std::fputs("korvel " KORVEL_VERSION "\n"
             "Tests whether a drive keeps what is written to it.\n"
             "Copyright (c) 2026 the Korvel authors; free software under the MIT License (LICENSE).\n",
             output);
}
