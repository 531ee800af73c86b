#include "diagnosis/speed_chart.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "diagnosis/report_json.h"

namespace {

constexpr double kWidth = 960, kHeight = 460;
constexpr double kLeft = 76, kRight = 44, kTop = 64, kBottom = 84;
constexpr double kPlotWidth = kWidth - kLeft - kRight;
constexpr double kPlotHeight = kHeight - kTop - kBottom;
constexpr const char* kWriteColour = "#1f77b4";
constexpr const char* kReadColour = "#2ca02c";
constexpr const char* kStopColour = "#b00020";

const char* classColour(DamageClass kind) {
  switch (kind) {
    case DamageClass::zeros: return "#d62728";
    case DamageClass::ones: return "#ff7f0e";
    case DamageClass::aliased: return "#9467bd";
    case DamageClass::bitErrors: return "#c79a00";
    case DamageClass::missing: return "#17becf";
    default: return "#7f7f7f";
  }
}

const char* className(DamageClass kind) {
  return kind == DamageClass::bitErrors ? "bit errors" : damageClassName(kind);
}

std::string fixed(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", value);
  return text;
}

// A tick value with as few decimals as it needs: 1500, 2.5, 0.25.
std::string tickText(double value) {
  char text[32];
  for (int decimals = 0; decimals < 4; ++decimals) {
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    if (std::fabs(std::atof(text) - value) < 1e-9 * std::max(1.0, std::fabs(value))) break;
  }
  return text;
}

// A round step (1, 2, 2.5 or 5 times a power of ten) that cuts the span
// into at most about six parts.
double roundStep(double span, double smallest) {
  const double raw = std::max(span / 6.0, smallest);
  const double magnitude = std::pow(10.0, std::floor(std::log10(raw)));
  for (double multiple : {1.0, 2.0, 2.5, 5.0}) {
    if (multiple * magnitude >= raw - 1e-12) return std::max(multiple * magnitude, smallest);
  }
  return std::max(10.0 * magnitude, smallest);
}

// XML text: the five characters with a meaning of their own escaped, and
// what XML cannot hold (control characters, bytes that are not UTF-8; a
// mount point may have any) shown as "?".
std::string xmlText(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size();) {
    const char c = text[i];
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x80) {
      const std::size_t length = utf8Length(text, i);
      out += length ? text.substr(i, length) : "?";
      i += length ? length : 1;
      continue;
    }
    switch (c) {
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '&': out += "&amp;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&apos;"; break;
      default: out += byte < 0x20 || byte == 0x7F ? '?' : c;
    }
    ++i;
  }
  return out;
}

double speedOf(const SpeedPoint& point) { return ::speedOf(point.mib, point.ms); }

struct Scale {
  double maxMiB, maxSpeed;
  double x(double mib) const { return kLeft + kPlotWidth * mib / maxMiB; }
  double y(double speed) const { return kTop + kPlotHeight * (1.0 - speed / maxSpeed); }
};

std::string text(double x, double y, const std::string& content, const char* extra = "") {
  return "  <text x=\"" + fixed(x) + "\" y=\"" + fixed(y) + "\"" + extra + ">" + content + "</text>\n";
}

// One line per stretch of the pass that was read or written without a
// break: nothing is drawn across MiB that took no transfer (missing from
// the drive), as no speed was seen there. A stretch of one point is drawn
// level over its MiB.
std::string polyline(const PassRecord& pass, const Scale& scale, const char* colour) {
  std::string out;
  const auto draw = [&](std::size_t first, std::size_t end) {
    std::string points;
    const auto add = [&](double mib, double speed) {
      points += fixed(scale.x(mib)) + "," + fixed(scale.y(speed)) + " ";
    };
    if (end - first == 1) {
      const SpeedPoint& point = pass.points[first];
      add(point.firstMiB, speedOf(point));
      add(point.firstMiB + point.mib, speedOf(point));
    } else {
      for (std::size_t i = first; i < end; ++i) {
        const SpeedPoint& point = pass.points[i];
        add(point.firstMiB + point.mib / 2.0, speedOf(point));
      }
    }
    points.pop_back();
    out += "  <polyline fill=\"none\" stroke=\"" + std::string(colour) +
           "\" stroke-width=\"1.5\" stroke-linejoin=\"round\" points=\"" + points + "\"/>\n";
  };
  std::size_t first = 0;
  for (std::size_t i = 1; i <= pass.points.size(); ++i) {
    const bool gap = i == pass.points.size() ||
                     pass.points[i].firstMiB != pass.points[i - 1].firstMiB + pass.points[i - 1].mib;
    if (!gap) continue;
    draw(first, i);
    first = i;
  }
  return out;
}

// "E: /media/stick", or "K:\" where the mount point already names the letter.
std::string driveName(const DriveFacts& drive) {
  const std::string letter = drive.letter ? std::string(1, drive.letter) + ":" : "";
  if (drive.mountPoint.empty()) return letter.empty() ? "no drive" : letter;
  if (letter.empty() || drive.mountPoint.rfind(letter, 0) == 0) return drive.mountPoint;
  return letter + " " + drive.mountPoint;
}

const char* verdictWord(const RunRecord& record) {
  switch (record.verdict) {
    case RunVerdict::pass: return "PASS";
    case RunVerdict::unstable: return "UNSTABLE";
    case RunVerdict::fail: return "FAIL";
    case RunVerdict::error: return "ERROR";
    default: return record.finished ? "STOPPED" : "RUNNING";
  }
}

// Drive, verdict, damage and estimate, in one line.
std::string titleLine(const RunRecord& record, const PassRecord& verify) {
  const bool good = record.verdict == RunVerdict::pass;
  const bool bad = record.verdict == RunVerdict::fail || record.verdict == RunVerdict::unstable ||
                   record.verdict == RunVerdict::error;
  std::string line = xmlText("korvel " + driveName(record.drive)) + " \u2014 <tspan font-weight=\"bold\" fill=\"" +
                     std::string(good ? "#1a7f37" : bad ? kStopColour : "#444444") + "\">" +
                     verdictWord(record) + "</tspan>";
  if (verify.ran) {
    line += " \u2014 " + std::to_string(verify.damagedMiB) + " MiB damaged";
    if (verify.estimate.measured && verify.estimate.realMiB) {
      line += " \u2014 real size about " + std::to_string(*verify.estimate.realMiB) + " MiB";
    }
  }
  return line;
}

// The line under the title: what the chart shows, or, for a run that
// ended early, why and how far it came.
struct Subtitle {
  std::string text;
  bool early = false;  // tells why the run ended early
};

Subtitle subtitleLine(const RunRecord& record) {
  if (record.verdict == RunVerdict::error) {
    const std::string reason = runErrorReason(record);
    if (!reason.empty()) return {reason, true};
  }
  if (!record.stopSignal.empty()) {
    // The loop under way when the signal came, whether or not it moved data.
    const LoopRecord* loop = record.loops.empty() ? nullptr : &record.loops.back();
    std::string line = "stopped by " + record.stopSignal;
    if (loop == nullptr || !(loop->fill.ran || loop->verify.ran)) {
      return {line + " before any data was written or read", true};
    }
    const std::size_t number = static_cast<std::size_t>(loop - record.loops.data()) + 1;
    line += " in loop " + std::to_string(number) + " of " + std::to_string(record.settings.loopCount);
    if (loop->verify.ran) {
      return {line + ", during the verify: " + std::to_string(loop->verify.mib) + " MiB read, " +
                  std::to_string(loop->verify.damagedMiB) + " MiB damaged",
              true};
    }
    return {line + ", during the fill: " + std::to_string(loop->fill.mib) + " MiB written", true};
  }
  return {"write and read speed over the position in the data set", false};
}

struct LegendEntry {
  std::string colour;
  std::string name;
  bool line;  // a speed line rather than a band
};

// The picture's opening, its size that of rows panels one above the other,
// and its white ground.
std::string chartHead(std::size_t rows) {
  const double height = kHeight * static_cast<double>(rows);
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + fixed(kWidth) + "\" height=\"" + fixed(height) +
         "\" viewBox=\"0 0 " + fixed(kWidth) + " " + fixed(height) + "\" font-family=\"sans-serif\" font-size=\"12\">\n"
         "  <rect x=\"0\" y=\"0\" width=\"" + fixed(kWidth) + "\" height=\"" + fixed(height) + "\" fill=\"white\"/>\n";
}

// One run's panel, kWidth by kHeight from the top left corner: title,
// axes, speed lines, damage bands and legend.
std::string chartPanel(const RunRecord& record) {
  // The latest loop that moved any data.
  const LoopRecord* loop = nullptr;
  for (const LoopRecord& candidate : record.loops) {
    if (candidate.fill.mib > 0 || candidate.verify.mib > 0) loop = &candidate;
  }
  const PassRecord empty;
  const PassRecord& fill = loop ? loop->fill : empty;
  const PassRecord& verify = loop ? loop->verify : empty;

  const double dataMiB = std::max<double>({1.0, static_cast<double>(fill.mib), static_cast<double>(verify.mib)});
  double dataSpeed = 0.0;
  for (const PassRecord* pass : {&fill, &verify}) {
    for (const SpeedPoint& point : pass->points) dataSpeed = std::max(dataSpeed, speedOf(point));
  }
  const double stepMiB = roundStep(dataMiB, 1.0);
  const double stepSpeed = roundStep(std::max(dataSpeed * 1.05, 1.0), 0.01);
  const Scale scale{stepMiB * std::ceil(dataMiB / stepMiB - 1e-9),
                    stepSpeed * std::ceil(std::max(dataSpeed * 1.05, 1.0) / stepSpeed - 1e-9)};

  std::string out = text(kLeft, 26, titleLine(record, verify), " class=\"title\" font-size=\"16\"");
  // A long reason is squeezed to the picture's width rather than cut.
  const Subtitle subtitle = subtitleLine(record);
  std::string subtitleStyle =
      std::string(" class=\"subtitle\" fill=\"") + (subtitle.early ? kStopColour : "#555555") + "\"";
  const double widest = kWidth - kLeft - 12;
  if (static_cast<double>(subtitle.text.size()) * 6.6 > widest) {
    subtitleStyle += " textLength=\"" + fixed(widest) + "\" lengthAdjust=\"spacingAndGlyphs\"";
  }
  out += text(kLeft, 46, xmlText(subtitle.text), subtitleStyle.c_str());

  // Grid and tick labels, behind everything else.
  for (double mark = 0; mark <= scale.maxSpeed + 1e-9; mark += stepSpeed) {
    const double y = scale.y(mark);
    out += "  <path d=\"M" + fixed(kLeft) + "," + fixed(y) + " H" + fixed(kLeft + kPlotWidth) +
           "\" stroke=\"#e4e4e4\"/>\n";
    out += text(kLeft - 6, y + 4, tickText(mark), " text-anchor=\"end\"");
  }
  for (double mark = 0; mark <= scale.maxMiB + 1e-9; mark += stepMiB) {
    const double x = scale.x(mark);
    out += "  <path d=\"M" + fixed(x) + "," + fixed(kTop) + " V" + fixed(kTop + kPlotHeight) +
           "\" stroke=\"#e4e4e4\"/>\n";
    out += text(x, kTop + kPlotHeight + 16, tickText(mark), " text-anchor=\"middle\"");
  }
  out += text(kLeft + kPlotWidth / 2, kTop + kPlotHeight + 34, "position (MiB)", " text-anchor=\"middle\"");
  out += text(18, kTop + kPlotHeight / 2, "speed (MiB/s)",
              (" text-anchor=\"middle\" transform=\"rotate(-90 18 " + fixed(kTop + kPlotHeight / 2) + ")\"").c_str());

  // Damaged ranges as bands, at least a few pixels wide so that a single
  // MiB shows on a drive of thousands.
  bool present[6] = {};
  for (const DamageRange& range : verify.ranges) {
    present[static_cast<int>(range.kind)] = true;
    const double x = scale.x(range.first - 1);
    const double width = std::max(3.0, scale.x(range.last) - x);
    out += "  <rect class=\"damage\" data-class=\"" + std::string(damageClassName(range.kind)) + "\" x=\"" +
           fixed(std::min(x, kLeft + kPlotWidth - width)) + "\" y=\"" + fixed(kTop) + "\" width=\"" +
           fixed(width) + "\" height=\"" + fixed(kPlotHeight) + "\" fill=\"" + classColour(range.kind) +
           "\" fill-opacity=\"0.5\"/>\n";
  }

  out += "  <path d=\"M" + fixed(kLeft) + "," + fixed(kTop) + " V" + fixed(kTop + kPlotHeight) + " H" +
         fixed(kLeft + kPlotWidth) + "\" stroke=\"black\" fill=\"none\"/>\n";
  out += polyline(fill, scale, kWriteColour);
  out += polyline(verify, scale, kReadColour);
  if (fill.points.empty() && verify.points.empty()) {
    out += text(kLeft + kPlotWidth / 2, kTop + kPlotHeight / 2, record.finished ? "no data" : "no data yet",
                " text-anchor=\"middle\" fill=\"#888888\"");
  }

  // Where spot checks ended the fill.
  if (fill.stoppedBySample) {
    const double x = scale.x(fill.mib);
    out += "  <path class=\"fill-stop\" d=\"M" + fixed(x) + "," + fixed(kTop) + " V" +
           fixed(kTop + kPlotHeight) + "\" stroke=\"" + kStopColour +
           "\" stroke-width=\"2\" stroke-dasharray=\"6 4\"/>\n";
    const bool right = x > kLeft + kPlotWidth * 0.6;
    out += text(right ? x - 6 : x + 6, kTop + 14,
                "fill stopped by spot check at " + std::to_string(fill.mib) + " MiB",
                (std::string(" fill=\"") + kStopColour + "\" text-anchor=\"" + (right ? "end" : "start") + "\"")
                    .c_str());
  }

  // The legend: only what the picture shows.
  std::vector<LegendEntry> legend;
  if (!fill.points.empty()) legend.push_back({kWriteColour, "write", true});
  if (!verify.points.empty()) legend.push_back({kReadColour, "read", true});
  for (DamageClass kind : {DamageClass::zeros, DamageClass::ones, DamageClass::aliased, DamageClass::bitErrors,
                           DamageClass::other, DamageClass::missing}) {
    if (present[static_cast<int>(kind)]) legend.push_back({classColour(kind), className(kind), false});
  }
  if (fill.stoppedBySample) legend.push_back({kStopColour, "fill stopped by spot check", true});
  double x = kLeft;
  const double y = kHeight - 18;
  for (const LegendEntry& entry : legend) {
    if (entry.line) {
      out += "  <path d=\"M" + fixed(x) + "," + fixed(y - 4) + " h16\" stroke=\"" + entry.colour +
             "\" stroke-width=\"3\"/>\n";
    } else {
      out += "  <rect x=\"" + fixed(x + 2) + "\" y=\"" + fixed(y - 10) + "\" width=\"12\" height=\"12\" fill=\"" +
             entry.colour + "\" fill-opacity=\"0.5\"/>\n";
    }
    out += text(x + 22, y, entry.name, " class=\"legend\"");
    x += 22 + 7.0 * static_cast<double>(entry.name.size()) + 18;
  }
  return out;
}

}  // namespace

std::string speedChartSvg(const RunRecord& record) { return chartHead(1) + chartPanel(record) + "</svg>\n"; }

std::string speedChartsSvg(const std::vector<RunRecord>& records) {
  std::string out = chartHead(std::max<std::size_t>(records.size(), 1));
  for (std::size_t i = 0; i < records.size(); ++i) {
    out += "<g class=\"panel\" transform=\"translate(0 " + fixed(kHeight * static_cast<double>(i)) + ")\">\n" +
           chartPanel(records[i]) + "</g>\n";
    // A thin rule between two drives' panels.
    if (i != 0) {
      out += "  <path d=\"M0," + fixed(kHeight * static_cast<double>(i)) + " H" + fixed(kWidth) +
             "\" stroke=\"#c8c8c8\"/>\n";
    }
  }
  return out + "</svg>\n";
}
