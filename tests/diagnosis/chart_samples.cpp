// Writes the charts of the runs in chart_cases.h into a folder, for the
// test that renders them: chart_samples FOLDER.
#include <cstdio>
#include <string>

#include "chart_cases.h"
#include "diagnosis/speed_chart.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: chart_samples FOLDER\n", stderr);
    return 2;
  }
  const struct {
    const char* name;
    RunRecord record;
  } samples[] = {{"missing", chart_cases::missingBand()},
                 {"stopped", chart_cases::stoppedInFill()},
                 {"refused", chart_cases::refused()}};
  for (const auto& sample : samples) {
    const std::string path = std::string(argv[1]) + "/" + sample.name + ".svg";
    std::FILE* file = std::fopen(path.c_str(), "wb");
    const std::string svg = speedChartSvg(sample.record);
    if (file == nullptr || std::fwrite(svg.data(), 1, svg.size(), file) != svg.size() || std::fclose(file) != 0) {
      std::perror(path.c_str());
      return 1;
    }
  }
  // The three runs as drives tested at once: one picture of three panels.
  const std::string path = std::string(argv[1]) + "/batch.svg";
  std::FILE* file = std::fopen(path.c_str(), "wb");
  const std::string svg = speedChartsSvg({samples[0].record, samples[1].record, samples[2].record});
  if (file == nullptr || std::fwrite(svg.data(), 1, svg.size(), file) != svg.size() || std::fclose(file) != 0) {
    std::perror(path.c_str());
    return 1;
  }
  return 0;
}
