// printf's fixed-point digits.
#include "layouts/fixed_text.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <random>
#include <string>

#include <gtest/gtest.h>

namespace calreg {
namespace {

// Tests append_fixed in two ways: against a table of written-out strings, and against snprintf on
// the same value, width and precision. For the second way, the fixture formats a value with both
// and compares the texts, and one helper sweeps a value through every precision from 0 to
// kMaxPrecision. The random inputs come from fixed seeds, so a failing value turns up again on the
// next run.
struct FixedCase {
  double value;
  int width;
  int precision;
  const char* expected;
};

class AppendFixedTest : public ::testing::TestWithParam<FixedCase> {};

TEST_P(AppendFixedTest, WritesPrintfDigits) {
  const FixedCase& c = GetParam();
  // The bar already in the string shows that append_fixed adds to its output and keeps what was
  // there.
  std::string out = "|";
  append_fixed(out, c.value, c.width, c.precision);
  EXPECT_EQ(out, std::string("|") + c.expected);
}

// Float literals widen to double first, so 0.150f shows its float error at nine decimals, and
// 123456.78901f, held as 123456.7890625, ends in 78906.
INSTANTIATE_TEST_SUITE_P(
    Values, AppendFixedTest,
    ::testing::Values(
        FixedCase{0.110f, 10, 3, "     0.110"},
        FixedCase{2.0f, 11, 5, "    2.00000"},
        FixedCase{-0.03175f, 11, 5, "   -0.03175"},
        FixedCase{0.150f, 0, 9, "0.150000006"},
        // A longer number widens its field.
        FixedCase{123456.78901f, 11, 5, "123456.78906"},
        FixedCase{-0.0, 0, 3, "-0.000"},
        FixedCase{0.0005, 0, 3, "0.001"},
        FixedCase{0.00049, 0, 3, "0.000"},
        FixedCase{2.5, 0, 0, "2"},
        FixedCase{1e20, 0, 1, "100000000000000000000.0"},
        FixedCase{0.1, 0, 40, "0.1000000000000000055511151231257827021182"},
        // Precision above the limit is taken as the limit.
        FixedCase{0.1, 0, 45, "0.1000000000000000055511151231257827021182"},
        FixedCase{0.1, 44, 32767, "  0.1000000000000000055511151231257827021182"}));

TEST(AppendFixed, WideFieldIsWrittenWhole) {
  std::string out;
  append_fixed(out, 1.5, 700, 2);
  ASSERT_EQ(out.size(), 700u);
  EXPECT_EQ(out.substr(696), "1.50");
  // "1.50" takes 4 of the 700 columns, so 696 spaces come before it.
  EXPECT_EQ(out.find_first_not_of(' '), 696u);
}

TEST(AppendFixed, LargestDoubleHasAllItsDigits) {
  std::string out;
  append_fixed(out, -std::numeric_limits<double>::max(), 0, 40);
  // Sign, 309 integer digits, point and 40 decimals: 351 characters.
  EXPECT_EQ(out.size(), 1 + 309 + 1 + 40u);
  EXPECT_EQ(out.substr(0, 8), "-1797693");
}

// printf's "%*.*f" is the reference for every digit: floats from every
// binade (denormals and halfway cases among them), at every precision.
class AppendFixedAgainstPrintf : public ::testing::Test {
 protected:
  static std::string printf_text(double value, int width, int precision) {
    // Must hold the longest text compared, 351 characters and the terminator, or snprintf would
    // cut the reference short.
    char buffer[512];
    std::snprintf(buffer, sizeof buffer, "%*.*f", width, precision, value);
    return buffer;
  }

  static std::string fixed_text(double value, int width, int precision) {
    std::string out;
    append_fixed(out, value, width, precision);
    return out;
  }

  static void expect_all_precisions(double value) {
    for (int precision = 0; precision <= kMaxPrecision; ++precision) {
      // Width 0 never pads; 11 pads short numbers and is outgrown by long ones.
      for (int width : {0, 11}) {
        // A failed ASSERT leaves only this helper, so the calling test goes on to its next value.
        ASSERT_EQ(fixed_text(value, width, precision),
                  printf_text(value, width, precision))
            << "value " << value << " precision " << precision;
      }
    }
  }
};

TEST_F(AppendFixedAgainstPrintf, RandomFloatsAtEveryPrecision) {
  std::mt19937 random(20261222);
  for (int i = 0; i < 20000; ++i) {
    // Random bits, not a random range, spread the values over all exponents and both signs.
    float value = std::bit_cast<float>(static_cast<std::uint32_t>(random()));
    if (!std::isfinite(value)) continue;
    expect_all_precisions(value);
  }
}

TEST_F(AppendFixedAgainstPrintf, ReportLikeValuesAndTies) {
  std::mt19937 random(7);
  for (int i = 0; i < 5000; ++i) {
    // Three decimals as a report prints them, and their conversions.
    float absorbance = static_cast<float>(random() % 2000000) / 1000.0f;
    expect_all_precisions(absorbance);
    expect_all_precisions(static_cast<float>(absorbance / 0.04887f - 0.002f));
  }
  // Exact halves at each precision round to even, as printf does.
  for (double value : {0.5, 1.5, 2.5, 0.125, 0.375, 2.0625, 1e15 + 0.5, -0.5, -2.5})
    expect_all_precisions(value);
}

// Texts are compared, not numbers, so NaN can be checked and -0.0 is told from 0.0.
TEST_F(AppendFixedAgainstPrintf, SpecialValues) {
  for (double value :
       {0.0, -0.0, static_cast<double>(std::numeric_limits<float>::max()),
        static_cast<double>(std::numeric_limits<float>::denorm_min()),
        static_cast<double>(std::numeric_limits<float>::min()), 1e19, 1.8446744073709552e19,
        9.999999999999999e18, std::numeric_limits<double>::max(),
        std::numeric_limits<double>::denorm_min(), 0.1, -123456.78901,
        std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
        std::numeric_limits<double>::quiet_NaN(), -std::numeric_limits<double>::quiet_NaN()})
    expect_all_precisions(value);
}

TEST_F(AppendFixedAgainstPrintf, RareWidthsAndPrecisions) {
  for (double value : {0.15, -2.0, 1e10}) {
    for (int width : {-12, -1, 0, 3, 30}) {
      // In printf a negative precision counts as none given, so six decimals, and a negative width
      // pads on the right: 0.15 at -12 and -1 is "0.150000" and four spaces.
      for (int precision : {-1, -7, 0, 2}) {
        EXPECT_EQ(fixed_text(value, width, precision), printf_text(value, width, precision))
            << value << " " << width << " " << precision;
      }
    }
  }
}

}  // namespace
}  // namespace calreg
