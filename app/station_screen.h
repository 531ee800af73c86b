// What the user sees of many drives tested or probed at once (korvel
// --batch, korvel --probe DISK DISK ...): the
// state of each drive as one row, the lines of a log, the table redrawn on a
// terminal, the summary and the exit status. Texts only; the station
// decides when to print them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

enum class StationPhase { starting, writing, verifying, probing, ended };
enum class StationVerdict { none, ok, no, error, refused, stopped };

// One drive of the station, as far as it has come.
struct StationRow {
  std::string name;          // as named on the command line, safe to show
  std::string modelAndSize;  // empty until the drive is known
  StationPhase phase = StationPhase::starting;
  std::int32_t loop = 0;
  std::int32_t loops = 1;
  std::uint32_t position = 0;  // MiB of the pass done
  std::uint32_t total = 0;     // MiB the pass is expected to move
  double speed = 0.0;          // MiB/s over the pass so far
  std::uint32_t damaged = 0;   // MiB damaged or missing over the run so far
  std::uint32_t stage = 0;     // probing: the stage the probe is at, of stages
  std::uint32_t stages = 0;
  StationVerdict verdict = StationVerdict::none;
  std::string reason;          // error and refused: why, one line; stopped: the signal
  std::string answer;          // ok and no of a probe: its answer, shown for the verdict
};

// Log lines, one event each, line feed included.
std::string stationStartLine(const StationRow& row);
std::string stationPhaseLine(const StationRow& row);
std::string stationProgressLine(const StationRow& row);
std::string stationStageLine(const StationRow& row);  // a probe's new stage
std::string stationEndLine(const StationRow& row);

// The tenth of the pass reached (0 to 10): a log line is due when it grows.
int stationTenth(const StationRow& row);

// The header and one line per drive, each ending in a line feed.
std::vector<std::string> stationTable(const std::vector<StationRow>& rows);

// The table as a terminal gets it, drawn over the linesBefore lines of the
// one drawn before it (0: the first): the cursor goes back up over them and
// each line is cleared and written anew. *lines: how many it drew.
std::string stationRedraw(const std::vector<StationRow>& rows, std::size_t linesBefore, std::size_t* lines);

// The counts of each verdict, then every drive's verdict on its own line.
std::string stationSummary(const std::vector<StationRow>& rows);

// Exit statuses of --batch, best to worst.
constexpr int kStationAllPassed = 0;
constexpr int kStationDriveFailed = 1;
constexpr int kStationDriveRefused = 2;
constexpr int kStationDriveError = 5;
// As kStationAllPassed, but the report asked for could not be written.
constexpr int kStationReportNotWritten = 3;
// The worst of the drives' statuses.
int stationExitStatus(const std::vector<StationRow>& rows);
