// Reading a number at a column of a report line.
#include "reading/fields.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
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

}  // namespace
}  // namespace calreg
