#include "diagnosis/run_extras.h"

#include "diagnosis/report_json.h"
#include "diagnosis/speed_chart.h"
#include "platform/platform.h"

void saveRunFiles(RunExtras* extras) {
  // A file that cannot be written costs the run nothing: the console shows
  // the test as always, and the next pass tries again.
  if (!extras->reportPath.empty()) platform::replaceFile(extras->reportPath, reportJson(extras->record));
  if (!extras->chartPath.empty()) platform::replaceFile(extras->chartPath, speedChartSvg(extras->record));
}

void noteRunFailure(RunExtras* extras, unsigned message, const char* fileName) {
  extras->record.verdict = RunVerdict::error;
  extras->record.errorMessage = message;
  extras->record.errorFile = fileName ? fileName : "";
}
