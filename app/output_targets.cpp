/*
 * Checks the --report and --chart paths before any file is written, and refuses drive words given
 * after those options. takeOutputTargets examines each given path through
 * platform::examineOutputTarget and refuses test data file names and block devices. It also
 * refuses two paths whose identities match. Only when every check passes does it copy the paths,
 * the stream flags and the descriptors into extras. Each refusal is one line starting with
 * "korvel: ", ready for standard error; an empty string means accepted.
 */
#include "app/output_targets.h"

#include <cctype>

#include "messages/shown_text.h"
#include "platform/platform.h"

namespace {

// KRV, five digits, .BIN, in either case: file systems of removable drives
// often match names without regard to case.
bool isDataFileName(const std::string& name) {
  // Exactly 12 characters: "KRV" in any case, five digits at positions 3 to 7, '.' at 8, and "BIN"
  // in any case. "krv00001.bin" matches; "KRV1.BIN" does not.
  if (name.size() != 12) return false;
  const auto upper = [&](std::size_t i) { return std::toupper(static_cast<unsigned char>(name[i])); };
  if (upper(0) != 'K' || upper(1) != 'R' || upper(2) != 'V' || name[8] != '.') return false;
  for (std::size_t i = 3; i < 8; ++i) {
    if (!std::isdigit(static_cast<unsigned char>(name[i]))) return false;
  }
  return upper(9) == 'B' && upper(10) == 'I' && upper(11) == 'N';
}

std::string refusal(const std::string& what) { return "korvel: " + what + "\n"; }

// "E:", "E:\", "E:/": a drive letter, whatever the system calls its drives.
bool isDriveLetter(const std::string& word) {
  // Accepts 2 or 3 characters, a letter and then ':', with any third character a slash or
  // backslash. "E:" and "e:/" match; "E:x" does not.
  if (word.size() < 2 || word.size() > 3 || !std::isalpha(static_cast<unsigned char>(word[0])) || word[1] != ':') {
    return false;
  }
  return word.size() == 2 || word[2] == '\\' || word[2] == '/';
}

// Empty when the one path may be written.
std::string checkOne(const char* option, const std::string& path, const platform::OutputTarget& target) {
  const std::string shown = std::string(option) + "=" + shownText(path);
  // The data file name is checked first, against target.name as examineOutputTarget reports it; a
  // block device is refused only after that.
  if (isDataFileName(target.name)) {
    return refusal(shown + " names a test data file (" + shownText(target.name) +
                   "), which the run writes and verifies; give another file");
  }
  if (target.kind == platform::OutputKind::BlockDevice) {
    return refusal(shown + " is a disk, which is never written; give a file");
  }
  return {};
}

}  // namespace

std::string takeOutputTargets(const ProgramOptions& options, RunExtras* extras) {
  platform::OutputTarget report, chart;
  if (!options.reportPath.empty()) {
    report = platform::examineOutputTarget(options.reportPath);
    // The first refusal is returned at once; when the report is refused, the chart is never
    // examined.
    if (std::string refused = checkOne("--report", options.reportPath, report); !refused.empty()) return refused;
  }
  if (!options.chartPath.empty()) {
    chart = platform::examineOutputTarget(options.chartPath);
    if (std::string refused = checkOne("--chart", options.chartPath, chart); !refused.empty()) return refused;
  }
  // Identities are compared only when both paths are given, so a default OutputTarget is never
  // matched against a real one.
  if (!options.reportPath.empty() && !options.chartPath.empty() && report.identity == chart.identity) {
    return refusal("--report and --chart lead to the same file (" + shownText(options.chartPath) +
                   "); give two files");
  }
  extras->report.path = options.reportPath;
  // With a path left empty, the default OutputTarget is copied, together with its kind and
  // descriptor.
  extras->report.stream = report.kind == platform::OutputKind::Stream;
  extras->report.descriptor = report.descriptor;
  extras->chart.path = options.chartPath;
  extras->chart.stream = chart.kind == platform::OutputKind::Stream;
  extras->chart.descriptor = chart.descriptor;
  return {};
}

std::string refuseDriveAsFile(const std::vector<SeparateValue>& separateValues) {
  for (const SeparateValue& separate : separateValues) {
    // Only values given as the next word after --report or --chart are checked; values given after
    // "=" never reach this list.
    if (separate.option != "report" && separate.option != "chart") continue;
    // A word is a drive when it has a letter form or when the platform says it names a mount or a
    // disk.
    if (!isDriveLetter(separate.value) && !platform::namesMountOrDisk(separate.value)) continue;
    return refusal(shownText(separate.value) + " after --" + separate.option +
                   " is a drive, not a file; the file goes after \"=\": write --" + separate.option +
                   "=FILE before the drive");
  }
  return {};
}
