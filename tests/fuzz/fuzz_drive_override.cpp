// KORVEL_DRIVES, the user's own drive table, fed arbitrary text.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_input.h"
#include "platform/linux/drive_table.h"

using namespace platform::linux_layer;

namespace {

bool isPrintable(char c) { return c >= 0x20 && c <= 0x7E; }

// Error lines go to the terminal as they are: one line each, and nothing a
// terminal could take as a command.
void checkErrorLine(const std::string& line) {
  FUZZ_CHECK(line.rfind("korvel: KORVEL_DRIVES: ignoring entry \"", 0) == 0);
  FUZZ_CHECK(!line.empty() && line.back() == '\n');
  FUZZ_CHECK(std::all_of(line.begin(), line.end() - 1, isPrintable));
}

void checkTable(const DriveTable& table) {
  for (std::size_t i = 0; i < table.size(); ++i) {
    FUZZ_CHECK(table[i].letter >= 'A' && table[i].letter <= 'Z');
    FUZZ_CHECK(!table[i].directory.empty() && table[i].directory[0] == '/');
    FUZZ_CHECK(table[i].directory.find(',') == std::string::npos);
    for (std::size_t j = 0; j < i; ++j) FUZZ_CHECK(table[j].letter != table[i].letter);
    FUZZ_CHECK(findDrive(table, table[i].letter) == &table[i]);
    FUZZ_CHECK(findDrive(table, static_cast<char>(table[i].letter | 0x20)) == &table[i]);
  }
}

// Written back out, a table reads in again unchanged and without errors.
void checkRoundTrip(const DriveTable& table) {
  if (table.empty()) return;
  std::string text;
  for (const DriveEntry& entry : table) {
    if (!text.empty()) text += ',';
    text += entry.letter;
    text += '=';
    text += entry.directory;
  }
  const OverrideResult again = parseDriveOverride(text);
  FUZZ_CHECK(again.errors.empty());
  FUZZ_CHECK(again.table.size() == table.size());
  for (std::size_t i = 0; i < table.size(); ++i) {
    FUZZ_CHECK(again.table[i].letter == table[i].letter);
    FUZZ_CHECK(again.table[i].directory == table[i].directory);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const OverrideResult result = parseDriveOverride(text);

  // Every comma-separated item is either an entry or an error line.
  const std::size_t items = static_cast<std::size_t>(std::count(text.begin(), text.end(), ',')) + 1;
  FUZZ_CHECK(result.table.size() + result.errors.size() == items);
  for (const std::string& line : result.errors) checkErrorLine(line);
  checkTable(result.table);
  checkRoundTrip(result.table);

  // Taken from the environment the text ends at its first zero byte; a set
  // override wins over whatever the mount table holds.
  const std::string environmentValue = text.substr(0, text.find('\0'));
  std::vector<std::string> errors;
  const DriveTable chosen = chooseDriveTable(environmentValue.c_str(), "1 2 8:1 / / rw - ext4 /dev/sda1 rw\n", &errors);
  if (environmentValue.empty()) {
    FUZZ_CHECK(chosen.size() == 1 && chosen[0].letter == 'C' && errors.empty());
  } else {
    const OverrideResult direct = parseDriveOverride(environmentValue);
    FUZZ_CHECK(chosen.size() == direct.table.size());
    FUZZ_CHECK(errors == direct.errors);
  }
  return 0;
}
