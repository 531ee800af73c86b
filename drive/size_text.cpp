// The capacity texts of the drive list (one unit, no decimals), of the
// detail report (units of 1024 and of 1000, two decimals each) and of the
// --drives table (the largest unit reached, two decimals).
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <iterator>
#include <string>

#include "drive/drive_report.h"
#include "messages/catalogue.h"

namespace {

constexpr double kKibi = 1024.0;
constexpr double kMebi = 1048576.0;
constexpr double kGibi = 1073741824.0;
constexpr double kPerKibi = 1.0 / 1024.0;
constexpr double kPerKilo = 0.001;

__attribute__((format(printf, 1, 2)))
std::string formatted(const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  va_list sizing;
  va_copy(sizing, arguments);
  const int length = std::vsnprintf(nullptr, 0, format, sizing);
  va_end(sizing);
  std::string text;
  if (length > 0) {
    text.resize(static_cast<std::size_t>(length));
    std::vsnprintf(text.data(), text.size() + 1, format, arguments);
  }
  va_end(arguments);
  return text;
}

// Sizes of at most 1024 bytes are shown as a plain integer. The range check
// keeps a negative or NaN argument from reaching an undefined conversion.
std::string bytesText(double bytes) {
  const int whole = (bytes >= static_cast<double>(INT_MIN)) ? static_cast<int>(bytes) : 0;
  return formatted("%d Bytes", whole);
}

double whole(double value) { return roundingForPrint(value, 0); }
double hundredths(double value) { return roundingForPrint(value, 2); }

}  // namespace

// The unit is chosen by the 1024-based thresholds; the figures are the byte
// count multiplied by 1/1024 or 0.001 once per step, in double precision.
std::string formatSizeWhole(double bytes) {
  if (bytes > kGibi) {
    return formatted("%4.0f GB", whole(bytes * kPerKibi * kPerKibi * kPerKibi));
  }
  if (bytes > kMebi) {
    return formatted("%4.0f MB", whole(bytes * kPerKibi * kPerKibi));
  }
  if (bytes > kKibi) {
    return formatted("%4.0f KB", whole(bytes * kPerKibi));
  }
  return bytesText(bytes);
}

// Both figures take the unit the 1024-based figure chose, so the 1000-based
// one can reach 1000 or more: 10^9 bytes is "953.67 MB (1000.00 mB)".
std::string formatSizeDual(double bytes) {
  if (bytes > kGibi) {
    return formatted("%4.2f GB (%4.2f gB)",
                     hundredths(bytes * kPerKibi * kPerKibi * kPerKibi),
                     hundredths(bytes * kPerKilo * kPerKilo * kPerKilo));
  }
  if (bytes > kMebi) {
    return formatted("%4.2f MB (%4.2f mB)", hundredths(bytes * kPerKibi * kPerKibi),
                     hundredths(bytes * kPerKilo * kPerKilo));
  }
  if (bytes > kKibi) {
    return formatted("%4.2f KB (%4.2f kB)", hundredths(bytes * kPerKibi),
                     hundredths(bytes * kPerKilo));
  }
  return bytesText(bytes);
}

std::string formatSizeLargestUnit(double bytes) {
  const char* const units[] = {"Bytes", "KB", "MB", "GB", "TB"};
  std::size_t unit = 0;
  while (bytes >= kKibi && unit + 1 < std::size(units)) {
    bytes /= kKibi;
    ++unit;
  }
  return unit == 0 ? formatted("%.0f %s", bytes, units[unit]) : formatted("%.2f %s", bytes, units[unit]);
}
