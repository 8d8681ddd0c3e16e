// Reading a number at a column of a report line, and printf's fixed-point
// digits.
#include "report/numbers.h"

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

struct ReadCase {
  const char* line;
  std::size_t column;
  float expected;
};

class ReadNumberTest : public ::testing::TestWithParam<ReadCase> {};

TEST_P(ReadNumberTest, ReadsTheTokenAtTheColumn) {
  const ReadCase& c = GetParam();
  float value = read_number_at(c.line, c.column);
  EXPECT_EQ(value, c.expected) << "line \"" << c.line << "\" column " << c.column;
  EXPECT_EQ(std::signbit(value), std::signbit(c.expected)) << c.line;
  Reading reading = read_reading_at(c.line, c.column);
  EXPECT_EQ(std::bit_cast<std::uint32_t>(reading.value), std::bit_cast<std::uint32_t>(value))
      << c.line;
}

struct KindCase {
  const char* line;
  std::size_t column;
  ReadingKind kind;
};

TEST(ReadReading, TellsWhatTheFieldHeld) {
  const KindCase cases[] = {
      {"0.150", 0, ReadingKind::number},
      {"  1.234*", 0, ReadingKind::number},
      {"12inf", 0, ReadingKind::number},
      {"1e-50", 0, ReadingKind::number},  // too small is 0, as a float can hold
      {"1.5,", 0, ReadingKind::number},   // a comma and no digit: a list
      {"1, 5", 0, ReadingKind::number},
      {"", 0, ReadingKind::no_number},
      {"1.0", 3, ReadingKind::no_number},  // the line ends before the column
      {"1.0", 40, ReadingKind::no_number},
      {"   \n", 0, ReadingKind::no_number},
      {"OVER", 0, ReadingKind::no_number},
      {"****", 0, ReadingKind::no_number},
      {"<0.001", 0, ReadingKind::no_number},
      {">2.5", 0, ReadingKind::no_number},
      {"---", 0, ReadingKind::no_number},
      {"inf", 0, ReadingKind::no_number},
      {"9.999E+99", 0, ReadingKind::out_of_range},
      {"-1E39", 0, ReadingKind::out_of_range},
      {"3.5e38", 0, ReadingKind::out_of_range},
      {"0,061", 0, ReadingKind::decimal_comma},  // each path of the reading
      {"1,5", 0, ReadingKind::decimal_comma},
      {"12345678,5", 0, ReadingKind::decimal_comma},
      {"1e2,5", 0, ReadingKind::decimal_comma},
      {"1e-50,5", 0, ReadingKind::decimal_comma},
      {"-0.5,25", 0, ReadingKind::decimal_comma},
  };
  for (const KindCase& c : cases)
    EXPECT_EQ(read_reading_at(c.line, c.column).kind, c.kind) << c.line << " at " << c.column;
}

INSTANTIATE_TEST_SUITE_P(
    Notation, ReadNumberTest,
    ::testing::Values(
        ReadCase{"0.150", 0, 0.150f},
        ReadCase{"   1.5", 0, 1.5f},
        ReadCase{"\t\n\v\f\r 7", 0, 7.0f},
        ReadCase{"-2.25", 0, -2.25f},
        ReadCase{"+3", 0, 3.0f},
        ReadCase{".5", 0, 0.5f},
        ReadCase{"5.", 0, 5.0f},
        ReadCase{"1e3", 0, 1000.0f},
        ReadCase{"2.5E-2x", 0, 0.025f},
        ReadCase{"1e+2", 0, 100.0f},
        // An exponent mark without digits ends the number before it.
        ReadCase{"1e", 0, 1.0f},
        ReadCase{"1e+", 0, 1.0f},
        ReadCase{"4E-x", 0, 4.0f},
        // The point is always ".", whatever the locale.
        ReadCase{"1,5", 0, 1.0f},
        ReadCase{"12 34", 0, 12.0f},
        ReadCase{"12 34", 2, 34.0f}));

INSTANTIATE_TEST_SUITE_P(
    NoNumber, ReadNumberTest,
    ::testing::Values(
        ReadCase{"", 0, 0.0f},
        ReadCase{"abc", 0, 0.0f},
        ReadCase{".", 0, 0.0f},
        ReadCase{"-", 0, 0.0f},
        ReadCase{"- 5", 0, 0.0f},
        ReadCase{"+.e5", 0, 0.0f},
        ReadCase{"inf", 0, 0.0f},
        ReadCase{"-infinity", 0, 0.0f},
        ReadCase{"nan", 0, 0.0f},
        // Decimal only: a hexadecimal number reads as its leading 0.
        ReadCase{"0x1A", 0, 0.0f},
        ReadCase{"0x1p3", 0, 0.0f},
        ReadCase{"12inf", 0, 12.0f},
        ReadCase{"7nan", 0, 7.0f}));

INSTANTIATE_TEST_SUITE_P(
    Columns, ReadNumberTest,
    ::testing::Values(
        ReadCase{"1.0", 3, 0.0f},
        ReadCase{"1.0", 40, 0.0f},
        ReadCase{"BLANK       0.000 ", 12, 0.0f},
        ReadCase{"STANDARD 1  2.000             0.110\n", 12, 2.0f},
        ReadCase{"STANDARD 1  2.000             0.110\n", 30, 0.110f},
        // A number that starts left of the column is read from its middle.
        ReadCase{"   123.45", 5, 3.45f},
        ReadCase{"   123.45", 6, 0.45f}));

INSTANTIATE_TEST_SUITE_P(
    Range, ReadNumberTest,
    ::testing::Values(
        ReadCase{"3.4028235e38", 0, std::numeric_limits<float>::max()},
        ReadCase{"1e39", 0, std::numeric_limits<float>::infinity()},
        ReadCase{"-1e39", 0, -std::numeric_limits<float>::infinity()},
        ReadCase{"1e999999999999", 0, std::numeric_limits<float>::infinity()},
        ReadCase{"1e-40", 0, 1e-40f},
        ReadCase{"1.4e-45", 0, std::numeric_limits<float>::denorm_min()},
        ReadCase{"1e-50", 0, 0.0f},
        ReadCase{"-1e-50", 0, -0.0f},
        ReadCase{"0.00000000000000000000000000000000000000000000000001", 0, 0.0f}));

TEST(ReadNumber, RoundsToTheNearestFloat) {
  // Exactly halfway between 1 and the next float: ties go to even.
  EXPECT_EQ(read_number_at("1.000000059604644775390625", 0), 1.0f);
  // A hair above halfway, far beyond a double's digits.
  EXPECT_EQ(read_number_at("1.00000005960464477539062500000001", 0),
            std::nextafter(1.0f, 2.0f));
  // Rounded once from the text: through a double first this would land on
  // the halfway point and then tie to 1.
  EXPECT_EQ(read_number_at("1.0000000596046448", 0), std::nextafter(1.0f, 2.0f));
}

struct FixedCase {
  double value;
  int width;
  int precision;
  const char* expected;
};

class AppendFixedTest : public ::testing::TestWithParam<FixedCase> {};

TEST_P(AppendFixedTest, WritesPrintfDigits) {
  const FixedCase& c = GetParam();
  std::string out = "|";
  append_fixed(out, c.value, c.width, c.precision);
  EXPECT_EQ(out, std::string("|") + c.expected);
}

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
  EXPECT_EQ(out.find_first_not_of(' '), 696u);
}

TEST(AppendFixed, LargestDoubleHasAllItsDigits) {
  std::string out;
  append_fixed(out, -std::numeric_limits<double>::max(), 0, 40);
  EXPECT_EQ(out.size(), 1 + 309 + 1 + 40u);
  EXPECT_EQ(out.substr(0, 8), "-1797693");
}

// printf's "%*.*f" is the reference for every digit: floats from every
// binade (denormals and halfway cases among them), at every precision.
class AppendFixedAgainstPrintf : public ::testing::Test {
 protected:
  static std::string printf_text(double value, int width, int precision) {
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
      for (int width : {0, 11}) {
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
      for (int precision : {-1, -7, 0, 2}) {
        EXPECT_EQ(fixed_text(value, width, precision), printf_text(value, width, precision))
            << value << " " << width << " " << precision;
      }
    }
  }
}

}  // namespace
}  // namespace calreg
