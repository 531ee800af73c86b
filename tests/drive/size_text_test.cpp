#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "drive/drive_report.h"

namespace {

struct SizeCase {
  double bytes;
  const char* whole;
  const char* dual;
};

void PrintTo(const SizeCase& c, std::ostream* out) {
  *out << static_cast<unsigned long long>(c.bytes) << " bytes";
}

class SizeTexts : public testing::TestWithParam<SizeCase> {};

TEST_P(SizeTexts, MatchBothForms) {
  const SizeCase& c = GetParam();
  EXPECT_EQ(formatSizeWhole(c.bytes), c.whole) << "bytes " << c.bytes;
  EXPECT_EQ(formatSizeDual(c.bytes), c.dual) << "bytes " << c.bytes;
}

INSTANTIATE_TEST_SUITE_P(
    Thresholds, SizeTexts,
    testing::Values(
        // The byte form has no minimum width and no decimals.
        SizeCase{0, "0 Bytes", "0 Bytes"},
        SizeCase{1024, "1024 Bytes", "1024 Bytes"},
        // Strict comparisons: a full unit stays in the smaller unit.
        SizeCase{1025, "   1 KB", "1.00 KB (1.02 kB)"},
        SizeCase{1048576, "1024 KB", "1024.00 KB (1048.58 kB)"},
        SizeCase{1073741824, "1024 MB", "1024.00 MB (1073.74 mB)"},
        SizeCase{1073741825, "   1 GB", "1.00 GB (1.07 gB)"},
        SizeCase{16008609792.0, "  15 GB", "14.91 GB (16.01 gB)"},
        // The 1024-based unit decides, so the 1000-based figure passes 1000.
        SizeCase{1e9, " 954 MB", "953.67 MB (1000.00 mB)"},
        // 2^31 clusters of 2^12 bytes.
        SizeCase{8796093022208.0, "8192 GB", "8192.00 GB (8796.09 gB)"}));

INSTANTIATE_TEST_SUITE_P(
    HalfwayRoundsAwayFromZero, SizeTexts,
    testing::Values(
        // 2.5 GiB and 2.5 KiB: printf alone would give 2.
        SizeCase{2684354560.0, "   3 GB", "2.50 GB (2.68 gB)"},
        SizeCase{2560, "   3 KB", "2.50 KB (2.56 kB)"},
        // 1.125 KiB and 1.625 MiB at two decimals; printf alone gives .12, .62.
        SizeCase{1152, "   1 KB", "1.13 KB (1.15 kB)"},
        SizeCase{1703936, "   2 MB", "1.63 MB (1.70 mB)"}));

}  // namespace
