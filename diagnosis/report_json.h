// The report for scripts: the run record as a JSON document, schema 1
// (described in the README).
#pragma once

#include <optional>
#include <string>

#include "diagnosis/run_record.h"

std::string reportJson(const RunRecord& record);

// A text as a JSON string literal, quotes included. Bytes that are not
// UTF-8 (device texts are taken byte for byte) are written as the code
// point of the same number, so the document stays valid.
std::string jsonString(const std::string& text);

// Length of a well-formed UTF-8 sequence at text[at], 0 when there is none.
std::size_t utf8Length(const std::string& text, std::size_t at);

// What ended a run with the verdict error, in one line: the refusal the
// user was shown, or the failure message in English with its file.
std::string runErrorReason(const RunRecord& record);

// What a report this program wrote says of its run, read back: enough to
// tell a run that ended without finishing its report. Nothing when the
// text is not such a report of a fill and verify run (a probe's, another
// program's, a damaged file).
struct ReportLeft {
  bool complete = false;
  std::string started;  // empty when the report gave none
  std::string mountPoint, device;
};
std::optional<ReportLeft> readReportLeft(const std::string& json);
