/*
 * Turns each StationRow into the texts the station prints: a log line per event, a table of every
 * drive redrawn in place on a terminal, a closing summary and an exit status. All words come from
 * message ids through messageString. verdictText prefers a probe's own answer to the stock ok or
 * no text, and falls back to the row's phase while no verdict is in. The table and the progress
 * line share secondsLeft. Nothing here prints or keeps state between calls.
 */
#include "app/station_screen.h"

#include <algorithm>

#include "messages/console_output.h"
#include "messages/message_ids.h"

namespace {

// Starting and ended both fall through to the starting text below; probing shows the stage as
// "stage of stages".
std::string phaseText(const StationRow& row) {
  switch (row.phase) {
    case StationPhase::writing:
      return messageString(kMsgStationWriting);
    case StationPhase::verifying:
      return messageString(kMsgStationVerifying);
    case StationPhase::probing:
      return messageString(kMsgStationProbing, static_cast<unsigned>(row.stage), static_cast<unsigned>(row.stages));
    case StationPhase::starting:
    case StationPhase::ended:
      break;
  }
  return messageString(kMsgStationStarting);
}

// A table row stays on one line of a terminal: a long reason is cut there
// (the summary gives it whole). Only a reason all in ASCII is cut, since
// the bytes of any other are in the output's code set, whose characters
// this cannot tell apart; such a reason is left out of the row instead.
std::string reasonForRow(const std::string& reason) {
  // For example, a 50-byte ASCII reason becomes its first 40 bytes plus "...", 43 bytes in all,
  // while a reason of exactly 40 bytes passes whole.
  constexpr std::size_t kMostBytes = 40;
  if (reason.size() <= kMostBytes) return reason;
  for (const char byte : reason)
    if (static_cast<unsigned char>(byte) >= 0x80) return std::string();
  return reason.substr(0, kMostBytes) + "...";
}

// The row's verdict, or its phase while it has none; inRow: as a table
// row shows it.
std::string verdictText(const StationRow& row, bool inRow = false) {
  // Log and summary lines get the full reason; only a table row gets the cut one, which is empty
  // for a long reason that is not all ASCII.
  const std::string reason = inRow ? reasonForRow(row.reason) : row.reason;
  const bool answered = row.verdict == StationVerdict::ok || row.verdict == StationVerdict::no;
  // For ok or no, a probe's answer replaces the stock text; the answer is ignored for every other
  // verdict.
  if (answered && !row.answer.empty()) return row.answer;
  switch (row.verdict) {
    case StationVerdict::ok:
      return messageString(kMsgStationVerdictOk);
    case StationVerdict::no:
      return messageString(kMsgStationVerdictNo, static_cast<unsigned>(row.damaged));
    case StationVerdict::error:
      return messageString(kMsgStationVerdictError, reason.c_str());
    case StationVerdict::refused:
      return messageString(kMsgStationVerdictRefused, reason.c_str());
    case StationVerdict::stopped:
      return messageString(kMsgStationVerdictStopped, reason.c_str());
    case StationVerdict::none:
      break;
  }
  // Reached only for none: a running drive shows what it is doing.
  return phaseText(row);
}

// Seconds the rest of the pass takes at the speed so far; 0 when unknown.
std::uint32_t secondsLeft(const StationRow& row) {
  // Zero speed would divide by zero, and a position at or past the total leaves nothing to do, so
  // both give 0. Example: total 1000, position 400 and speed 200 MiB/s give 3 seconds.
  if (row.speed <= 0.0 || row.position >= row.total) return 0;
  const double seconds = static_cast<double>(row.total - row.position) / row.speed;
  // 4e9 seconds or more would overflow the 32-bit result, whose largest value is about 4.29e9, so
  // such a time reads as unknown too.
  return seconds < 4e9 ? static_cast<std::uint32_t>(seconds) : 0;
}

int verdictStatus(StationVerdict verdict) {
  switch (verdict) {
    case StationVerdict::ok:
      return kStationAllPassed;
    case StationVerdict::no:
      return kStationDriveFailed;
    case StationVerdict::refused:
      return kStationDriveRefused;
    case StationVerdict::error:
    case StationVerdict::stopped:  // the process ends as the signal before
    case StationVerdict::none:
      break;
  }
  // Error, stopped and a row still without a verdict all count as a drive error.
  return kStationDriveError;
}

// Worst first.
int statusRank(int status) {
  // The rank, not the status value, orders them. kStationDriveError is 5, yet it must rank above
  // refused (2). Any status not listed takes rank 3, the worst.
  switch (status) {
    case kStationAllPassed:
      return 0;
    case kStationDriveFailed:
      return 1;
    case kStationDriveRefused:
      return 2;
    default:
      return 3;
  }
}

}  // namespace

std::string stationStartLine(const StationRow& row) {
  return messageString(kMsgStationStarted, row.name.c_str(), row.modelAndSize.c_str());
}

std::string stationPhaseLine(const StationRow& row) {
  return messageString(kMsgStationPhase, row.name.c_str(), phaseText(row).c_str(), row.loop, row.loops);
}

std::string stationProgressLine(const StationRow& row) {
  // The seconds are split for display: 3725 gives 1 hour, 2 minutes and 5 seconds.
  const std::uint32_t left = secondsLeft(row);
  return messageString(kMsgStationProgress, row.name.c_str(), phaseText(row).c_str(),
                       static_cast<unsigned>(row.position), static_cast<unsigned>(row.total), row.speed,
                       static_cast<unsigned>(row.damaged), static_cast<int>(left / 3600),
                       static_cast<int>(left % 3600 / 60), static_cast<int>(left % 60));
}

std::string stationStageLine(const StationRow& row) {
  return messageString(kMsgStationProbeStage, row.name.c_str(), phaseText(row).c_str(),
                       static_cast<unsigned>(row.position), row.speed);
}

std::string stationEndLine(const StationRow& row) {
  return messageString(kMsgStationEnded, row.name.c_str(), verdictText(row).c_str());
}

int stationTenth(const StationRow& row) {
  if (row.total == 0) return 0;
  // Multiplying in 64 bits keeps position times 10 from overflowing the 32-bit fields. With 350 of
  // 1000 MiB done, this gives 3.
  const std::uint64_t tenth = static_cast<std::uint64_t>(row.position) * 10 / row.total;
  // A position past the total is capped at 10, so the count never goes past the last tenth.
  return static_cast<int>(std::min<std::uint64_t>(tenth, 10));
}

std::vector<std::string> stationTable(const std::vector<StationRow>& rows) {
  std::vector<std::string> lines{messageString(kMsgStationHeader)};
  for (const StationRow& row : rows) {
    // Only a drive still running gets a time left; a finished one shows zero.
    const std::uint32_t left = row.verdict == StationVerdict::none ? secondsLeft(row) : 0;
    lines.push_back(messageString(kMsgStationRow, row.name.c_str(), row.modelAndSize.c_str(),
                                  static_cast<unsigned>(row.position), row.speed, static_cast<unsigned>(row.damaged),
                                  static_cast<int>(left / 3600), static_cast<int>(left % 3600 / 60),
                                  static_cast<int>(left % 60), verdictText(row, true).c_str()));
  }
  return lines;
}

std::string stationRedraw(const std::vector<StationRow>& rows, std::size_t linesBefore, std::size_t* lines) {
  std::string text;
  // ESC [ n A moves the cursor up n lines, to the first line of the last table. The first draw
  // skips it because nothing is above.
  if (linesBefore != 0) text += "\x1b[" + std::to_string(linesBefore) + "A";
  const std::vector<std::string> table = stationTable(rows);
  // Each line is written after a carriage return and ESC [ K, which clears to the end of the line,
  // so a shorter new line leaves no tail of the old one.
  for (const std::string& line : table) text += "\r\x1b[K" + line;
  *lines = table.size();
  return text;
}

std::string stationSummary(const std::vector<StationRow>& rows) {
  unsigned passed = 0, failed = 0, refused = 0, errors = 0, stopped = 0;
  for (const StationRow& row : rows) {
    switch (row.verdict) {
      case StationVerdict::ok:
        ++passed;
        break;
      case StationVerdict::no:
        ++failed;
        break;
      case StationVerdict::refused:
        ++refused;
        break;
      case StationVerdict::stopped:
        ++stopped;
        break;
      case StationVerdict::error:
      case StationVerdict::none:
        // A row still without a verdict at the summary counts as an error, the same way
        // verdictStatus maps it.
        ++errors;
        break;
    }
  }
  // Drives stopped only by a signal: the usual line unless some were.
  std::string summary = stopped == 0 ? messageString(kMsgStationSummary, passed, failed, refused, errors)
                                     : messageString(kMsgStationSummaryStopped, passed, failed, refused, errors, stopped);
  // After the counts comes each drive's end line, with its full reason rather than the cut one.
  for (const StationRow& row : rows) summary += stationEndLine(row);
  return summary;
}

int stationExitStatus(const std::vector<StationRow>& rows) {
  // The status changes only to a strictly worse rank, so an empty list ends as kStationAllPassed.
  int worst = kStationAllPassed;
  for (const StationRow& row : rows) {
    const int status = verdictStatus(row.verdict);
    if (statusRank(status) > statusRank(worst)) worst = status;
  }
  return worst;
}
