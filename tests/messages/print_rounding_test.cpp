/*
 * Checks roundingForPrint, which adjusts a value before printf with a given number of decimals.
 * Exact halfway figures then round away from zero, while values not exactly halfway in binary
 * print as printf alone would print them.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <limits>
#include <string>

#include "messages/catalogue.h"

namespace {

// A format, its decimals, the value and the text expected, or nullptr when the value must come
// back unchanged.
struct RoundingCase {
  const char* format;
  int decimals;
  double value;
  const char* printed;
};

// Here 2.5 and 0.125 are exact halves, while 2.675 is stored just below halfway and keeps printf's
// 2.67. The value 2^52 - 0.5 is also exact and goes up.
constexpr RoundingCase kCases[] = {
    {"%4.0f", 0, 2.5, "   3"},
    {"%4.0f", 0, 3.5, "   4"},
    {"%4.0f", 0, -2.5, "  -3"},
    {"%4.0f", 0, 0.5, "   1"},
    {"%.2f", 2, 0.125, "0.13"},
    {"%.2f", 2, -0.125, "-0.13"},
    {"%.2f", 2, 1.005, "1.00"},  // not halfway in binary: printed as printf gives
    {"%.2f", 2, 1.015, "1.01"},
    {"%.2f", 2, 2.675, "2.67"},
    {"%4.2f", 2, 1024.0, "1024.00"},
    {"%4.0f", 0, 2684354560.0 / 1073741824.0, "   3"},
    {"%4.0f", 0, 2560.0 / 1024.0, "   3"},
    {"%8.2f", 2, 12.345, "   12.35"},  // 12.345 lies just above halfway already
    {"%8.2f", 2, 0.0, "    0.00"},
    {"%.0f", 0, 4503599627370495.5, "4503599627370496"},
    {"%.0f", 0, 9007199254740992.0, "9007199254740992"},
    {"%.2f", 2, 1e300, nullptr},
};

}  // namespace

TEST(PrintRounding, HalfwayFiguresGoAwayFromZeroOthersUnchanged) {
  for (const RoundingCase& c : kCases) {
    const double rounded = roundingForPrint(c.value, c.decimals);
    if (c.printed == nullptr) {
      EXPECT_EQ(rounded, c.value);
      continue;
    }
    char line[64];
    std::snprintf(line, sizeof line, c.format, rounded);
    EXPECT_STREQ(line, c.printed) << c.value;
  }
  const double infinity = std::numeric_limits<double>::infinity();
  EXPECT_EQ(roundingForPrint(infinity, 2), infinity);
  // An exact half must be moved before printing, while 2.4 is no halfway case and comes back as it
  // was.
  EXPECT_NE(roundingForPrint(2.5, 0), 2.5);
  EXPECT_EQ(roundingForPrint(2.4, 0), 2.4);
}
