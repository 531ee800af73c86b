#include "diagnosis/speed_chart.h"

#include <algorithm>
#include <cstdio>

#include "diagnosis/report_json.h"

namespace {

constexpr double kWidth = 960, kHeight = 420;
constexpr double kLeft = 70, kRight = 20, kTop = 40, kBottom = 80;
constexpr double kPlotWidth = kWidth - kLeft - kRight;
constexpr double kPlotHeight = kHeight - kTop - kBottom;

const char* classColour(DamageClass kind) {
  switch (kind) {
    case DamageClass::zeros: return "#d62728";
    case DamageClass::ones: return "#ff7f0e";
    case DamageClass::aliased: return "#9467bd";
    case DamageClass::bitErrors: return "#e6c229";
    default: return "#7f7f7f";
  }
}

std::string fixed(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", value);
  return text;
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

std::string polyline(const PassRecord& pass, double maxMiB, double maxSpeed, const char* colour) {
  if (pass.points.empty()) return "";
  std::string points;
  for (const SpeedPoint& point : pass.points) {
    const double middle = point.firstMiB + point.mib / 2.0;
    const double x = kLeft + kPlotWidth * middle / maxMiB;
    const double y = kTop + kPlotHeight * (1.0 - speedOf(point) / maxSpeed);
    points += fixed(x) + "," + fixed(y) + " ";
  }
  points.pop_back();
  return "  <polyline fill=\"none\" stroke=\"" + std::string(colour) +
         "\" stroke-width=\"1.5\" points=\"" + points + "\"/>\n";
}

}  // namespace

std::string speedChartSvg(const RunRecord& record) {
  // The latest loop that moved any data.
  const LoopRecord* loop = nullptr;
  for (const LoopRecord& candidate : record.loops) {
    if (candidate.fill.mib > 0 || candidate.verify.mib > 0) loop = &candidate;
  }
  const PassRecord empty;
  const PassRecord& fill = loop ? loop->fill : empty;
  const PassRecord& verify = loop ? loop->verify : empty;

  double maxMiB = std::max<double>({1.0, static_cast<double>(fill.mib), static_cast<double>(verify.mib)});
  double maxSpeed = 1.0;
  for (const PassRecord* pass : {&fill, &verify}) {
    for (const SpeedPoint& point : pass->points) maxSpeed = std::max(maxSpeed, speedOf(point));
  }
  maxSpeed *= 1.1;

  std::string out =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + fixed(kWidth) + "\" height=\"" + fixed(kHeight) +
      "\" viewBox=\"0 0 " + fixed(kWidth) + " " + fixed(kHeight) + "\" font-family=\"sans-serif\" font-size=\"12\">\n"
      "  <rect x=\"0\" y=\"0\" width=\"" + fixed(kWidth) + "\" height=\"" + fixed(kHeight) + "\" fill=\"white\"/>\n";
  const char letter[2] = {record.drive.letter, 0};
  out += "  <text x=\"" + fixed(kLeft) + "\" y=\"24\" font-size=\"15\">" +
         xmlText(std::string("korvel ") + letter + ": " + record.drive.mountPoint) +
         " - speed over the position (MiB/s)</text>\n";

  // Damaged ranges first, as bands behind the speed lines.
  for (const DamageRange& range : verify.ranges) {
    const double x = kLeft + kPlotWidth * (range.first - 1) / maxMiB;
    const double width = std::max(1.0, kPlotWidth * (range.last - range.first + 1) / maxMiB);
    out += "  <rect class=\"damage\" data-class=\"" + std::string(damageClassName(range.kind)) + "\" x=\"" +
           fixed(x) + "\" y=\"" + fixed(kTop) + "\" width=\"" + fixed(width) + "\" height=\"" +
           fixed(kPlotHeight) + "\" fill=\"" + classColour(range.kind) + "\" fill-opacity=\"0.35\"/>\n";
  }

  // Axes with a few marks each.
  out += "  <path d=\"M" + fixed(kLeft) + "," + fixed(kTop) + " V" + fixed(kTop + kPlotHeight) + " H" +
         fixed(kLeft + kPlotWidth) + "\" stroke=\"black\" fill=\"none\"/>\n";
  for (int mark = 0; mark <= 4; ++mark) {
    const double y = kTop + kPlotHeight * (1.0 - mark / 4.0);
    out += "  <text x=\"" + fixed(kLeft - 6) + "\" y=\"" + fixed(y + 4) + "\" text-anchor=\"end\">" +
           fixed(maxSpeed * mark / 4.0) + "</text>\n";
    const double x = kLeft + kPlotWidth * mark / 4.0;
    out += "  <text x=\"" + fixed(x) + "\" y=\"" + fixed(kTop + kPlotHeight + 16) + "\" text-anchor=\"middle\">" +
           fixed(maxMiB * mark / 4.0) + " MiB</text>\n";
  }

  out += polyline(fill, maxMiB, maxSpeed, "#1f77b4");
  out += polyline(verify, maxMiB, maxSpeed, "#2ca02c");

  // Legend.
  struct Entry {
    const char* colour;
    const char* name;
  };
  const Entry entries[] = {{"#1f77b4", "write"},  {"#2ca02c", "read"},
                           {classColour(DamageClass::zeros), "zeros"},
                           {classColour(DamageClass::ones), "ones"},
                           {classColour(DamageClass::aliased), "aliased"},
                           {classColour(DamageClass::bitErrors), "bit errors"},
                           {classColour(DamageClass::other), "other"}};
  double x = kLeft;
  const double y = kHeight - 30;
  for (const Entry& entry : entries) {
    out += "  <rect x=\"" + fixed(x) + "\" y=\"" + fixed(y - 10) + "\" width=\"12\" height=\"12\" fill=\"" +
           entry.colour + "\"/>\n  <text x=\"" + fixed(x + 16) + "\" y=\"" + fixed(y) + "\">" + entry.name +
           "</text>\n";
    x += 110;
  }
  return out + "</svg>\n";
}
