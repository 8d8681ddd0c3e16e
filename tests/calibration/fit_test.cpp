// The least-squares line, to the last printed digit, and the cases that
// have no line.
#include "calibration/fit.h"

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "layouts/fixed_text.h"
#include "reading/fields.h"
#include "support/memory_analysis.h"

namespace calreg {
namespace {

// Points as a report gives them: the texts of its columns.
using Points = std::vector<std::pair<const char*, const char*>>;

// Runs one calibration through the real steps against the state held by the base fixture. fit()
// fills state_.table and state_.fit, and equation() and sample() then read that record, so a test
// calls fit() first or sets the record by hand. A later fit() in the same test replaces the
// earlier one.
class FitTest : public testing::MemoryAnalysisTest {
 protected:
  // Returns what fit_calibration returns: 1 when the points give a line, 0 when they do not. The
  // texts go through read_number_at, so the floats fitted are those the reader makes of them,
  // "1e39" becoming infinity.
  int fit(const Points& points) {
    CalibrationTable& table = state_.table;
    // Without this reset a test that fits several calibrations in a loop would add each one to the
    // points before it.
    table.point_count = 0;
    for (const auto& [concentration, absorbance] : points) {
      CalibrationPoint& point = table.points[table.point_count++];
      point.concentration = read_number_at(concentration, 0);
      point.absorbance = read_number_at(absorbance, 0);
    }
    CalibrationFit& f = state_.fit;
    return fit_calibration(f.intercept, f.slope, f.correlation, table, table.point_count);
  }

  // The equation block as the results file gets it, with CR LF as LF.
  std::string equation() {
    // Drops what an earlier call wrote, so that the text returned is this block alone.
    bytes_.clear();
    write_equation_line(state_);
    return text();
  }

  // The concentration for an absorbance, from the fit now in state_ and with the decimals of
  // conc_precision. After ThreePointExample's fit, "0.150" gives (0.150 - 0.0016667) / 0.0525 =
  // 2.82540.
  std::string sample(const char* absorbance) {
    std::string text;
    append_fixed(text, sample_concentration(read_number_at(absorbance, 0), state_.fit), 0,
                 settings_.conc_precision);
    return text;
  }

  // The sentence stands between two blank lines, so the block holds three line ends, the same
  // three that the page count grows by.
  static std::string line(const std::string& sentence) { return "\n" + sentence + "\n\n"; }

};

// %g drops trailing zeros, so an expected text can be shorter than the digits asked for: a
// correlation of 1 to 6 digits reads "1".
std::string digits(float value, int significant) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.*g", significant, static_cast<double>(value));
  return buffer;
}

TEST_F(FitTest, ThreePointExample) {
  ASSERT_EQ(fit({{"0.000", "0"}, {"2.000", "0.110"}, {"4.000", "0.210"}}), 1);
  // By hand the slope is 0.42 / 8 = 0.0525; the eighth digit pins the float actually stored, just
  // below it.
  EXPECT_EQ(digits(state_.fit.slope, 8), "0.052499995");
  EXPECT_EQ(digits(state_.fit.intercept, 5), "0.0016667");
  EXPECT_EQ(digits(state_.fit.correlation, 7), "0.9996222");
  EXPECT_EQ(equation(),
            line("The equation for the 3-point curve is y = 0.05250x + 0.002 (r = 0.99962)"));
  EXPECT_EQ(sample("0.150"), "2.82540");
  EXPECT_EQ(sample("0.050"), "0.92063");
  // An absorbance below the intercept gives a negative concentration, which is kept: -0.0016667 /
  // 0.0525 = -0.03175.
  EXPECT_EQ(sample("0.000"), "-0.03175");
}

TEST_F(FitTest, FivePointExample) {
  ASSERT_EQ(fit({{"0.000", "0"},
                 {"1.000", "0.052"},
                 {"2.000", "0.101"},
                 {"5.000", "0.248"},
                 {"10.000", "0.490"}}),
            1);
  EXPECT_EQ(digits(state_.fit.slope, 7), "0.04887117");
  EXPECT_EQ(digits(state_.fit.intercept, 6), "0.00226381");
  EXPECT_EQ(digits(state_.fit.correlation, 8), "0.99996883");
  EXPECT_EQ(equation(),
            line("The equation for the 5-point curve is y = 0.04887x + 0.002 (r = 0.99997)"));
  EXPECT_EQ(sample("0.150"), "3.02297");
  EXPECT_EQ(sample("0.300"), "6.09227");
  EXPECT_EQ(sample("0.010"), "0.15830");
  EXPECT_EQ(sample("0.000"), "-0.04632");
}

// Each product of two points is exact in extended precision; rounding it
// to a float before the sum would end this r in 9.
TEST_F(FitTest, ProductsAreNotRoundedBeforeTheSum) {
  ASSERT_EQ(fit({{"5.848", "0"},
                 {"10.289", "0.031"},
                 {"12.832", "0.545"},
                 {"10.775", "0.919"},
                 {"6.671", "0.729"}}),
            1);
  EXPECT_EQ(equation(),
            line("The equation for the 5-point curve is y = 0.04157x + 0.059 (r = 0.29490)"));
}

TEST_F(FitTest, TwoPointsGiveTheLineThroughThem) {
  ASSERT_EQ(fit({{"0.000", "0"}, {"1.000", "0.100"}}), 1);
  EXPECT_EQ(equation(),
            line("The equation for the 2-point curve is y = 0.10000x + 0.000 (r = 1.00000)"));
  EXPECT_EQ(sample("0.050"), "0.50000");
}

TEST_F(FitTest, RoundingGivesAZeroInterceptItsSign) {
  ASSERT_EQ(fit({{"0.000", "0"}, {"7.000", "0.333"}}), 1);
  // The exact intercept is 0; float rounding leaves it a little below. This check makes sure the
  // minus expected next comes from the stored value.
  EXPECT_LT(state_.fit.intercept, 0);
  EXPECT_EQ(equation(),
            line("The equation for the 2-point curve is y = 0.04757x - 0.000 (r = 1.00000)"));
}

// The slope carries its sign in the number, while the intercept's sign is the operator between the
// terms. Dividing by the negative slope turns the order round: (0.200 - 0.100) / -0.100 = -1.
TEST_F(FitTest, FallingLineShowsItsOwnSigns) {
  ASSERT_EQ(fit({{"1.000", "0"}, {"0.000", "0.100"}}), 1);
  EXPECT_EQ(equation(),
            line("The equation for the 2-point curve is y = -0.10000x + 0.100 (r = -1.00000)"));
  EXPECT_EQ(sample("0.050"), "0.50000");
  EXPECT_EQ(sample("0.200"), "-1.00000");
}

TEST_F(FitTest, InterceptSignComesFromTheUnroundedValue) {
  state_.table.point_count = 3;
  state_.fit = {-0.0004f, 1.0f, 1.0f};
  EXPECT_EQ(equation(),
            line("The equation for the 3-point curve is y = 1.00000x - 0.000 (r = 1.00000)"));
  state_.fit = {0.0f, 1.0f, 1.0f};
  EXPECT_EQ(equation(),
            line("The equation for the 3-point curve is y = 1.00000x + 0.000 (r = 1.00000)"));
  state_.fit = {-0.0f, 1.0f, 1.0f};
  EXPECT_EQ(equation(),
            line("The equation for the 3-point curve is y = 1.00000x + 0.000 (r = 1.00000)"));
}

// Every calibration without a line leaves the same record, whatever an
// earlier report's fit left in it.
TEST_F(FitTest, CalibrationsWithoutALine) {
  // In the subnormal cases 1e-23 squared is 1e-46, and the five points' squares sum to about
  // 3e-45, far below the smallest normal float, about 1.2e-38, where few significant bits are
  // left.
  const std::vector<Points> cases = {
      {},
      {{"0.000", "0"}},
      {{"2.000", "0"}, {"2.000", "0.100"}, {"2.000", "0.200"}},  // one concentration
      {{"0.000", "0"}, {"1.000", "0"}, {"2.000", "0"}},          // all absorbances zero
      {{"0.000", "0"}, {"1.000", "0.100"}, {"2.000", "0"}},      // slope exactly zero
      {{"0.000", "0"}, {"3e38", "1"}},                           // squares overflow
      {{"0.000", "0"}, {"1e20", "1e20"}},
      {{"0.000", "0"}, {"1e39", "1"}},                           // read as infinity
      {{"0.000", "0"}, {"1e30", "1"}, {"3e38", "2"}, {"3e38", "3"}},  // sum overflows
      // Subnormal sums: without this, a slope 16 % off and r = 1.028.
      {{"0", "0"}, {"1e-23", "0.1"}, {"2e-23", "0.2"}, {"3e-23", "0.3"}, {"4e-23", "0.4"}},
      {{"0", "0"}, {"1.5e-23", "0.12"}, {"2.5e-23", "0.21"}},
      {{"0", "0"}, {"1", "1e-23"}, {"2", "2e-23"}},  // subnormal absorbance sums
  };
  for (const Points& points : cases) {
    // Three different values, none of them the expected one, so that a field left untouched by a
    // failed fit shows up below.
    state_.fit = {0.5f, 0.25f, 0.75f};
    EXPECT_EQ(fit(points), 0) << points.size() << " points";
    EXPECT_EQ(state_.fit.slope, 1.0f);
    EXPECT_EQ(state_.fit.intercept, 0.0f);
    EXPECT_EQ(state_.fit.correlation, 0.0f);
  }
}

// Small but ordinary values keep their line.
TEST_F(FitTest, SmallOrdinaryCalibrationsAreFitted) {
  // The squares sum to 5e-30, tiny but still a normal float, so the guard against subnormal sums
  // must not refuse this line.
  EXPECT_EQ(fit({{"0", "0"}, {"1e-15", "0.1"}, {"2e-15", "0.2"}}), 1);
  EXPECT_EQ(digits(state_.fit.correlation, 6), "1");
  EXPECT_EQ(fit({{"0", "0"}, {"0.001", "0.0001"}, {"0.002", "0.0002"}}), 1);
  EXPECT_EQ(digits(state_.fit.slope, 6), "0.1");
}

// The record of a failed fit, slope 1 and intercept 0, makes the conversion hand the absorbance
// back: (0.123 - 0) / 1 = 0.12300. The equation still states the number of points.
TEST_F(FitTest, FailedFitStillStatesALineAndConverts) {
  ASSERT_EQ(fit({{"0.000", "0"}}), 0);
  EXPECT_EQ(equation(),
            line("The equation for the 1-point curve is y = 1.00000x + 0.000 (r = 0.00000)"));
  EXPECT_EQ(sample("0.123"), "0.12300");
}

TEST_F(FitTest, EquationCountsThreeLinesInTabularLayoutOnly) {
  ASSERT_EQ(fit({{"0.000", "0"}, {"1.000", "0.100"}}), 1);
  state_.page.line_count = 18;
  // Called for its effect on the page count alone: 18 + 3 = 21.
  equation();
  EXPECT_EQ(state_.page.line_count, 21);

  settings_.csv_output = 1;
  // With csv_output set, the block is neither written nor counted.
  EXPECT_EQ(equation(), "");
  EXPECT_EQ(state_.page.line_count, 21);
}

TEST_F(FitTest, PrecisionAboveFortyIsCapped) {
  ASSERT_EQ(fit({{"0.000", "0"}, {"1.000", "0.100"}}), 1);
  // One setting just above the cap and one far above it; both numbers must end after 40 decimals.
  settings_.conc_precision = 41;
  settings_.abs_precision = 100;
  std::string text = equation();
  // 0.1 as a float, widened to a double.
  EXPECT_NE(text.find("y = 0.1000000014901161193847656250000000000000x + "
                      "0.0000000000000000000000000000000000000000 (r = 1.0000000000"),
            std::string::npos)
      << text;
}

// (-0.010 - 0) / 0.100 = -0.10000: a negative reading passes through the line like any other and
// is not raised to 0.
TEST_F(FitTest, NegativeConcentrationIsNotClamped) {
  ASSERT_EQ(fit({{"0.000", "0"}, {"1.000", "0.100"}}), 1);
  EXPECT_EQ(sample("-0.010"), "-0.10000");
}

}  // namespace
}  // namespace calreg
