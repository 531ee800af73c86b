// KORVEL_DRIVES: a drive table given by the user, "E=/media/stick,F=/mnt/card".
#include <cstdio>

#include "platform/linux/drive_table.h"

namespace platform::linux_layer {
namespace {

// Shows an entry the user wrote inside an error line without letting its
// bytes reach the terminal raw: controls, non-ASCII bytes, quotes and
// backslashes come out as escapes, and a very long entry is cut short.
std::string quoteForMessage(std::string_view entry) {
  constexpr std::size_t kShownBytes = 80;
  std::string shown = "\"";
  for (std::size_t i = 0; i < entry.size() && i < kShownBytes; ++i) {
    const unsigned char byte = static_cast<unsigned char>(entry[i]);
    if (byte == '"' || byte == '\\') {
      shown.push_back('\\');
      shown.push_back(static_cast<char>(byte));
    } else if (byte < 0x20 || byte >= 0x7f) {
      char escape[5];
      std::snprintf(escape, sizeof escape, "\\x%02x", byte);
      shown += escape;
    } else {
      shown.push_back(static_cast<char>(byte));
    }
  }
  shown += entry.size() > kShownBytes ? "\"..." : "\"";
  return shown;
}

}  // namespace

OverrideResult parseDriveOverride(std::string_view text) {
  OverrideResult result;
  auto reject = [&result](std::string_view entry, const char* why) {
    result.errors.push_back("korvel: KORVEL_DRIVES: ignoring entry " + quoteForMessage(entry) + ": " + why + "\n");
  };
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find(',', start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view entry = text.substr(start, end - start);
    start = end + 1;

    if (entry.size() < 3 || !isAsciiLetter(entry[0]) || entry[1] != '=') {
      reject(entry, "expected LETTER=/DIRECTORY");
      continue;
    }
    if (entry[2] != '/') {
      reject(entry, "the directory must be an absolute path");
      continue;
    }
    const char letter = upperLetter(entry[0]);
    if (findDrive(result.table, letter)) {
      reject(entry, "drive letter given twice");
      continue;
    }
    result.table.push_back(DriveEntry{letter, std::string(entry.substr(2)), {}, {}, 0, 0});
  }
  return result;
}

}  // namespace platform::linux_layer
