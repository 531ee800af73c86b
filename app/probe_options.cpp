/*
 * Checks the parsed options for --probe or --restore against the options that cannot go with them.
 * It returns the first conflict as a finished line for standard error, or an empty string when
 * nothing conflicts.
 */
#include "app/probe_options.h"

#include "messages/shown_text.h"

std::string probeOptionConflict(const ProgramOptions& options) {
  const bool probe = !options.probeDevice.empty();
  // listJournals counts as a restore even when restoreDevice is empty, so the same conflicts apply
  // to it.
  const bool restore = !options.restoreDevice.empty() || options.listJournals;
  if (!probe && !restore) return {};
  const char* name = probe ? "--probe" : "--restore";
  // Checked first, so that name, which prefers --probe, is never used when both are given.
  if (probe && restore) return "korvel: --probe and --restore do not go together\n";
  if (!options.chartPath.empty()) return std::string("korvel: --chart does not go with ") + name + "\n";
  if (options.failFast) return std::string("korvel: --fail-fast does not go with ") + name + "\n";
  if (restore && !options.reportPath.empty()) return "korvel: --report does not go with --restore\n";
  // "--probe --report=r.json /dev/sdb" takes the option that follows for the
  // disk; tell how the disk is given instead.
  const std::string& disk = probe ? options.probeDevice : options.restoreDevice;
  const std::string howToName = std::string(": write ") + name + "=DISK, or the disk right after " + name + "\n";
  if (!disk.empty() && disk[0] == '-') {
    return std::string("korvel: ") + name + " took " + shownText(disk) + " for the disk" + howToName;
  }
  return {};
}
