// The calibration statistics against worked values, the gaps that make
// them unavailable, and the flag each sample gets.
#include "report/statistics.h"

#include <cmath>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "report/analysis_state.h"

namespace calreg {
namespace {

// Checks the calibration arithmetic on small sets of points whose results are known. Raw points go
// through compute_statistics by way of statistics_of, while a CalibrationTable of floats goes
// through calibration_statistics, which is also told whether a line was fitted and whether a point
// went unread. The statistics that come back then feed concentration_uncertainty, sample_flag and
// sample_uncertainty. The limits are there to be read once available() holds, and x_q once
// x_q_found does too.
struct Calibration {
  std::vector<double> x;
  std::vector<double> y;
};

const Calibration kDin{{0.05, 0.10, 0.15, 0.20, 0.25, 0.30, 0.35, 0.40, 0.45, 0.50},
                       {3060, 3522, 3707, 4280, 5058, 5510, 5703, 6205, 7156, 7178}};
const Calibration kFive{{0, 0.2, 0.5, 1.0, 2.0}, {0, 0.061, 0.148, 0.291, 0.566}};
const Calibration kThree{{0, 2, 4}, {0, 0.110, 0.210}};

CalibrationStatistics statistics_of(const Calibration& c, double alpha) {
  return compute_statistics(c.x.data(), c.y.data(), static_cast<int>(c.x.size()), alpha);
}

// Worked values agree with the definitions to better than 1e-6 relative;
// the quoted digits are rounded, so the tolerance follows their count.
void expect_near(double actual, double quoted, double relative) {
  // The tolerance scales with the quoted value: 0.0416068 at 1e-5 allows about 4e-7. A quoted 0
  // would leave no tolerance at all, so exact zeros are compared with EXPECT_EQ instead.
  EXPECT_NEAR(actual, quoted, std::fabs(quoted) * relative) << "quoted " << quoted;
}

struct Limits {
  const Calibration* calibration;
  double alpha;
  double x_c;
  double x_q;
};

// x_c takes the one-sided t. For kThree, with 1 degree of freedom, that is 6.3138 at 0.05, so x_c
// = 0.0777616 * 6.3138 * sqrt(1 + 1/3 + 2 * 2 / 8) = 0.66477.
TEST(StatisticsTest, LimitsMatchTheWorkedValues) {
  const Limits cases[] = {
      {&kDin, 0.01, 0.0698127, 0.21195},
      {&kFive, 0.05, 0.0416068, 0.163680},
      {&kFive, 0.01, 0.0802784, 0.294438},
      {&kThree, 0.05, 0.664773, 4.03001},
  };
  for (const Limits& c : cases) {
    SCOPED_TRACE(c.x_c);
    CalibrationStatistics s = statistics_of(*c.calibration, c.alpha);
    ASSERT_TRUE(s.available());
    expect_near(s.x_c, c.x_c, 1e-5);
    expect_near(s.x_d, 2 * c.x_c, 1e-5);
    ASSERT_TRUE(s.x_q_found);
    // The rounding of 0.21195 alone can shift it by 2.4e-5 relative, more than the 1e-5 that x_c
    // is held to.
    expect_near(s.x_q, c.x_q, 1e-4);
  }
}

TEST(StatisticsTest, DeviationsMatchTheWorkedValues) {
  CalibrationStatistics s = statistics_of(kFive, 0.05);
  EXPECT_EQ(s.points, 5);
  // The line's slope and intercept use up two: 5 - 2 = 3.
  EXPECT_EQ(s.freedom, 3);
  expect_near(s.slope, 0.2822727, 1e-6);
  expect_near(s.s_y, 0.00419596, 1e-5);
  expect_near(s.s_x0, 0.0148649, 1e-5);
  // This is s_x0 in percent of the mean concentration: 100 * 0.0148649 / 0.74 = 2.00877.
  expect_near(s.v_x0, 2.00877, 1e-5);
  expect_near(statistics_of(kThree, 0.05).s_x0, 0.0777616, 1e-5);
}

struct Interval {
  const Calibration* calibration;
  double alpha;
  double reading;
  double u;
};

// The interval takes the two-sided t, unlike x_c. For kThree a reading of 0.150 is a concentration
// of 2.8254, so u = 0.0777616 * 12.706 * sqrt(1 + 1/3 + 0.8254 * 0.8254 / 8) = 1.1768. The last
// term grows with the distance from the mean concentration, which is why 0.700 has a wider
// interval than 0.302.
TEST(StatisticsTest, IntervalsMatchTheWorkedValues) {
  const Interval cases[] = {
      {&kDin, 0.01, 3500, 0.0743426},  {&kFive, 0.05, 0.031, 0.0552348},
      {&kFive, 0.05, 0.302, 0.0526527}, {&kFive, 0.05, 0.700, 0.0727574},
      {&kFive, 0.05, 0.0, 0.0564427},   {&kThree, 0.05, 0.150, 1.17678},
  };
  for (const Interval& c : cases) {
    SCOPED_TRACE(c.reading);
    CalibrationStatistics s = statistics_of(*c.calibration, c.alpha);
    expect_near(concentration_uncertainty(s, c.reading), c.u, 1e-5);
  }
  CalibrationStatistics din = statistics_of(kDin, 0.01);
  expect_near((3500 - din.intercept) / din.slope, 0.1054792, 1e-6);
}

TEST(StatisticsTest, StoredFloatPointsGiveTheSameValues) {
  CalibrationTable table;
  table.point_count = 5;
  for (int i = 0; i < 5; ++i) {
    // Values such as 0.061 are rounded on their way into a float; that error, at most about 6e-8
    // relative, must not show at a tolerance of 1e-5.
    table.points[i] = {static_cast<float>(kFive.x[i]), static_cast<float>(kFive.y[i])};
  }
  CalibrationStatistics s = calibration_statistics(table, true, false, 0.05);
  ASSERT_TRUE(s.available());
  expect_near(s.x_c, 0.0416068, 1e-5);
  expect_near(s.x_q, 0.163680, 1e-5);
  EXPECT_EQ(top_concentration(table), 2.0f);
}

// Quarters, halves and whole numbers are exact in binary, so the residuals are exactly 0 and
// strict equality holds. No scatter still counts as available, and x_q is found at 0 rather than
// missing.
TEST(StatisticsTest, ExactPointsGiveZeroLimits) {
  const Calibration exact{{0, 1, 2, 4}, {0, 0.25, 0.5, 1.0}};
  CalibrationStatistics s = statistics_of(exact, 0.05);
  ASSERT_TRUE(s.available());
  EXPECT_EQ(s.s_y, 0);
  EXPECT_EQ(s.x_c, 0);
  EXPECT_EQ(s.x_d, 0);
  ASSERT_TRUE(s.x_q_found);
  EXPECT_EQ(s.x_q, 0);
  EXPECT_EQ(concentration_uncertainty(s, 0.3), 0);
}

TEST(StatisticsTest, AWideScatterHasNoQuantificationLimit) {
  // Residuals that leave the line's slope alone but make
  // 3 s(x0) t2 / sqrt(Qxx) about 1.3: the iteration runs away.
  const Calibration scattered{{0, 0.5, 1, 1.5, 2}, {0.012, 0.026, 0.1, 0.174, 0.188}};
  // The slope is 0.1 and s(x0) is 0.219, so the factor is 3 * 0.219 * 3.182 / sqrt(2.5) = 1.32.
  // From 1 upwards the steps no longer shrink and x_q has no value to settle on.
  CalibrationStatistics s = statistics_of(scattered, 0.05);
  ASSERT_TRUE(s.available());
  EXPECT_FALSE(s.x_q_found);
  EXPECT_LT(s.x_c, 1.5);
  // x_c is about 0.65, so 1.5 is detected, but without an x_q it cannot pass as quantified. 2.5
  // exceeds the top concentration of 2.0, and that flag ranks higher.
  EXPECT_EQ(sample_flag(s, true, 2.0f, 1.5f, ReadingKind::number), SampleFlag::below_loq);
  EXPECT_EQ(sample_flag(s, true, 2.0f, 2.5f, ReadingKind::number), SampleFlag::above_range);
}

// A missing line is named before a 2-point curve or an unread point, since several gaps can hold
// at once and one text is shown.
TEST(StatisticsTest, GapsSayWhyInTheirOrder) {
  CalibrationTable table;
  table.point_count = 2;
  table.points[1] = {1.0f, 0.1f};
  EXPECT_EQ(calibration_statistics(table, true, false, 0.05).gap, StatisticsGap::two_points);
  EXPECT_EQ(calibration_statistics(table, false, false, 0.05).gap, StatisticsGap::no_line);
  table.point_count = 3;
  table.points[2] = {2.0f, 0.2f};
  EXPECT_EQ(calibration_statistics(table, true, true, 0.05).gap, StatisticsGap::unread_point);
  EXPECT_EQ(calibration_statistics(table, false, true, 0.05).gap, StatisticsGap::no_line);
  table.points[2] = {2.0f, std::numeric_limits<float>::infinity()};
  EXPECT_EQ(calibration_statistics(table, true, false, 0.05).gap, StatisticsGap::out_of_range);
  EXPECT_EQ(gap_text(StatisticsGap::two_points), "a 2-point curve");
  EXPECT_EQ(gap_text(StatisticsGap::no_line), "no calibration line");
  EXPECT_EQ(gap_text(StatisticsGap::out_of_range), "a value out of range");
  EXPECT_EQ(gap_text(StatisticsGap::unread_point), "a point without a reading");
}

struct FlagCase {
  float concentration;
  ReadingKind kind;
  bool line_fitted;
  bool available;
  SampleFlag flag;
};

// The rank runs from readings without a number, through a missing line and a value above the top
// standard, to the two limits. Exactly 2.0 is still in range, and 0.0416 lies just under x_c =
// 0.0416068.
TEST(StatisticsTest, EachSampleGetsTheFlagOfHighestRank) {
  CalibrationStatistics available = statistics_of(kFive, 0.05);  // x_c 0.0416, x_q 0.1637
  CalibrationStatistics two_points = statistics_of({{0, 1}, {0, 0.1}}, 0.05);
  const FlagCase cases[] = {
      {0.1f, ReadingKind::number, true, true, SampleFlag::below_loq},
      {1.0f, ReadingKind::number, true, true, SampleFlag::none},
      {2.5f, ReadingKind::number, true, true, SampleFlag::above_range},
      {-0.01f, ReadingKind::number, true, true, SampleFlag::not_detected},
      {0.0416f, ReadingKind::number, true, true, SampleFlag::not_detected},
      {0.0417f, ReadingKind::number, true, true, SampleFlag::below_loq},
      {2.0f, ReadingKind::number, true, true, SampleFlag::none},
      {2.5f, ReadingKind::no_number, true, true, SampleFlag::no_reading},
      {2.5f, ReadingKind::out_of_range, false, false, SampleFlag::no_reading},
      {0.0f, ReadingKind::decimal_comma, false, false, SampleFlag::comma},
      {2.5f, ReadingKind::number, false, false, SampleFlag::no_line},
      {0.0f, ReadingKind::number, false, false, SampleFlag::no_line},
      {2.5f, ReadingKind::number, true, false, SampleFlag::above_range},
      {0.0f, ReadingKind::number, true, false, SampleFlag::none},
  };
  for (const FlagCase& c : cases) {
    SCOPED_TRACE(c.concentration);
    // Two points can have a fitted line and yet no statistics, so above_range still applies while
    // the flags that need x_c or x_q do not.
    const CalibrationStatistics& s = c.available ? available : two_points;
    EXPECT_EQ(sample_flag(s, c.line_fitted, 2.0f, c.concentration, c.kind), c.flag);
  }
  EXPECT_TRUE(sample_uncertainty(available, true, ReadingKind::number, 0.3f));
  EXPECT_FALSE(sample_uncertainty(available, false, ReadingKind::number, 0.3f));
  EXPECT_FALSE(sample_uncertainty(available, true, ReadingKind::no_number, 0.3f));
  EXPECT_FALSE(sample_uncertainty(available, true, ReadingKind::decimal_comma, 0.3f));
  EXPECT_FALSE(sample_uncertainty(two_points, true, ReadingKind::number, 0.3f));
  // A reading beyond the float range, before it is known as one, or a
  // result that overflows, has no interval rather than "inf".
  const float huge = std::numeric_limits<float>::max();
  EXPECT_FALSE(sample_uncertainty(available, true, ReadingKind::number,
                                  std::numeric_limits<float>::infinity()));
  // The largest float divided by the slope is about 1.2e39, beyond float but far inside double, so
  // this interval is finite.
  EXPECT_TRUE(sample_uncertainty(available, true, ReadingKind::number, huge));
}

}  // namespace
}  // namespace calreg
