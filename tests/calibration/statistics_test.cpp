// The calibration statistics against worked values and a high-precision
// reference, the gaps that make them unavailable, and the flag each
// sample gets.
#include "calibration/statistics.h"

#include <cmath>
#include <cstddef>
#include <iterator>
#include <limits>
#include <new>
#include <stdexcept>
#include <vector>

#include <boost/math/policies/error_handling.hpp>
#include <gtest/gtest.h>

#include "calibration/fit.h"
#include "reading/analysis_state.h"

namespace calreg {
namespace {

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
  EXPECT_NEAR(actual, quoted, std::fabs(quoted) * relative) << "quoted " << quoted;
}

struct Limits {
  const Calibration* calibration;
  double alpha;
  double x_c;
  double x_q;
};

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
    expect_near(s.x_q, c.x_q, 1e-4);
  }
}

// Student's t and the limits at significance levels from 1e-12 to just
// below 0.5, against a reference in 60-digit arithmetic: the tail of t
// from the regularised incomplete beta function, inverted by bisection,
// and x_q as a bracketed root of its defining equation (mpmath). Taken of
// 1 - alpha, the quantiles lose alpha's digits at both ends; even of the
// complement, the distribution's quantile loses them near 0.5.
struct Reference {
  const Calibration* calibration;
  double alpha;
  double t1;
  double t2;
  double x_c;
  double x_q;  // 0: no positive root
};

const Calibration kGood{{0, 0.2, 0.5, 1.0, 2.0}, {0, 0.0612, 0.1525, 0.3051, 0.6098}};

TEST(StatisticsTest, EveryAlphaMatchesAHighPrecisionReference) {
  const Reference cases[] = {
      {&kFive, 1e-12, 10331.108244292486204, 13016.380799879967898, 182.65112635632768138, 0},
      {&kFive, 1e-10, 2225.7692846830931927, 2804.2938253395256062, 39.350983190141388052, 0},
      {&kGood, 1e-6, 103.2994677804193443, 130.15458955835795279, 0.048963741740653456357,
       0.17900958052824391696},
      {&kFive, 0.05, 2.3533634348018238165, 3.1824463052837095204, 0.041606812350438850413,
       0.16367975570889014065},
      {&kFive, 0.25, 0.76489232840434528066, 1.4226252814618093187, 0.013523084070051337192,
       0.07435455937631044602},
      {&kFive, 0.3, 0.58438972743981870658, 1.249778105033225274, 0.010331848183559531151,
       0.065431893615958953345},
      {&kFive, 0.4999, 0.00027206990911047338186, 0.76508661235612446728,
       4.8101204799732391225e-6, 0.040252515239598126495},
      {&kFive, 0.4999999999, 2.7206992714629752479e-10, 0.76489232859861314176,
       4.8101207988416041202e-12, 0.040242374035419364752},
      {&kFive, 0.49999999999999, 2.7185244519014540846e-14, 0.76489232840436469191,
       4.806275778219028897e-16, 0.040242374025279983801},
      {&kDin, 1e-10, 39.129562973382648281, 42.687044322650210653, 0.9431308699622558615, 0},
      {&kDin, 0.4999999999, 2.5859907280194740508e-10, 0.70638661281460163454,
       6.2329540626108736546e-12, 0.048962691545003184473},
  };
  // Asked again in the other order, the quantiles kept from the first
  // pass (the last few) and those computed anew agree with the reference.
  const std::size_t count = std::size(cases);
  for (int pass = 0; pass < 2; ++pass) {
    for (std::size_t i = 0; i < count; ++i) {
      const Reference& c = cases[pass == 0 ? i : count - 1 - i];
      SCOPED_TRACE(c.alpha);
      CalibrationStatistics s = statistics_of(*c.calibration, c.alpha);
      ASSERT_TRUE(s.available());
      expect_near(s.t1, c.t1, 1e-13);
      expect_near(s.t2, c.t2, 1e-13);
      expect_near(s.x_c, c.x_c, 1e-12);
      EXPECT_EQ(s.x_q_found, c.x_q != 0);
      if (c.x_q != 0) expect_near(s.x_q, c.x_q, 1e-12);
    }
  }
}

// With the BLANK above 0 the old fixed-point iteration ran away from a
// root that exists; of the two, x_q is the smaller (between them the
// relative uncertainty is below a third).
TEST(StatisticsTest, TheQuantificationLimitIsTheSmallerRootWhereverTheBlankIs) {
  const Calibration offset{{2.0, 2.5, 3.0, 3.5, 4.0}, {0, 0.043, 0.094, 0.097, 0.225}};
  CalibrationStatistics s = statistics_of(offset, 0.05);
  ASSERT_TRUE(s.available());
  expect_near(s.x_c, 1.6656507605931075468, 1e-12);
  ASSERT_TRUE(s.x_q_found);
  expect_near(s.x_q, 3.5378083066766262723, 1e-12);
}

// Whatever the quantile throws ends these statistics, never the run;
// running out of memory stays the run's end.
TEST(StatisticsTest, AFailingQuantileMakesTheStatisticsUnavailable) {
  const UpperQuantile throwing[] = {
      [](double, double) -> double { throw std::overflow_error("Overflow Error"); },
      [](double, double) -> double { throw std::domain_error("Domain Error"); },
      [](double, double) -> double {
        throw boost::math::evaluation_error("Evaluation Error");
      },
      [](double, double) -> double { throw std::runtime_error("any other"); },
  };
  for (UpperQuantile quantile : throwing) {
    CalibrationStatistics s =
        compute_statistics(kFive.x.data(), kFive.y.data(), 5, 0.05, quantile);
    EXPECT_EQ(s.gap, StatisticsGap::failed);
    EXPECT_FALSE(s.x_q_found);
  }
  EXPECT_EQ(gap_text(StatisticsGap::failed), "a failed computation");
  UpperQuantile out_of_memory = [](double, double) -> double { throw std::bad_alloc(); };
  EXPECT_THROW(compute_statistics(kFive.x.data(), kFive.y.data(), 5, 0.05, out_of_memory),
               std::bad_alloc);
  // The library's own overflow, at a level below the option's range.
  EXPECT_EQ(compute_statistics(kThree.x.data(), kThree.y.data(), 3, 5e-324).gap,
            StatisticsGap::failed);
}

TEST(StatisticsTest, DeviationsMatchTheWorkedValues) {
  CalibrationStatistics s = statistics_of(kFive, 0.05);
  EXPECT_EQ(s.points, 5);
  EXPECT_EQ(s.freedom, 3);
  expect_near(s.slope, 0.2822727, 1e-6);
  expect_near(s.s_y, 0.00419596, 1e-5);
  expect_near(s.s_x0, 0.0148649, 1e-5);
  expect_near(s.v_x0, 2.00877, 1e-5);
  expect_near(statistics_of(kThree, 0.05).s_x0, 0.0777616, 1e-5);
}

struct Interval {
  const Calibration* calibration;
  double alpha;
  double reading;
  double u;
};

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
    table.points[i] = {static_cast<float>(kFive.x[i]), static_cast<float>(kFive.y[i])};
  }
  CalibrationStatistics s = calibration_statistics(table, true, false, 0.05);
  ASSERT_TRUE(s.available());
  expect_near(s.x_c, 0.0416068, 1e-5);
  expect_near(s.x_q, 0.163680, 1e-5);
  EXPECT_EQ(top_concentration(table), 2.0f);
}

// Points on the line leave no scatter to judge a reading by: every limit
// and interval would be 0, and a sample of 0.001 "quantified".
TEST(StatisticsTest, ExactPointsHaveNoScatterAboutTheLine) {
  const Calibration cases[] = {
      {{0, 1, 2, 4}, {0, 0.25, 0.5, 1.0}},
      {{0, 2, 4}, {0, 0.1f, 0.2f}},
      // Off by the double arithmetic's rounding alone.
      {{0, 1, 3}, {0, 0.1, 0.3}},
      {{0.1, 0.2, 0.4}, {0, 0.1, 0.3}},
  };
  for (const Calibration& c : cases) {
    SCOPED_TRACE(c.y.back());
    CalibrationStatistics s = statistics_of(c, 0.05);
    EXPECT_EQ(s.gap, StatisticsGap::no_scatter);
    EXPECT_FALSE(s.x_q_found);
    EXPECT_FALSE(sample_uncertainty(s, true, ReadingKind::number, 0.3f, 1.2f));
    EXPECT_EQ(sample_flag(s, true, 4.0f, 0.001f, ReadingKind::number), SampleFlag::none);
  }
  EXPECT_EQ(gap_text(StatisticsGap::no_scatter), "no scatter about the line");
  // The smallest scatter a float reading can show is scatter.
  const Calibration one_step{{0, 1, 2}, {0, 0.25, std::nextafter(0.5f, 1.0f)}};
  EXPECT_TRUE(statistics_of(one_step, 0.05).available());
}

TEST(StatisticsTest, AWideScatterHasNoQuantificationLimit) {
  // Residuals that leave the line's slope alone but make
  // 3 s(x0) t2 / sqrt(Qxx) about 1.3: the iteration runs away.
  const Calibration scattered{{0, 0.5, 1, 1.5, 2}, {0.012, 0.026, 0.1, 0.174, 0.188}};
  CalibrationStatistics s = statistics_of(scattered, 0.05);
  ASSERT_TRUE(s.available());
  EXPECT_FALSE(s.x_q_found);
  EXPECT_LT(s.x_c, 1.5);
  EXPECT_EQ(sample_flag(s, true, 2.0f, 1.5f, ReadingKind::number), SampleFlag::below_loq);
  EXPECT_EQ(sample_flag(s, true, 2.0f, 2.5f, ReadingKind::number), SampleFlag::above_range);
}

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

// Whenever the fit warns of an ill-conditioned calibration, the limits of
// its double refit would stand beside concentrations of another line.
TEST(StatisticsTest, AnIllConditionedCalibrationHasNoStatistics) {
  CalibrationTable table;
  table.point_count = 5;
  for (int i = 0; i < 5; ++i) table.points[i] = {50.0f + 0.01f * i, i == 0 ? 0.0f : 0.2f * i};
  ASSERT_TRUE(is_ill_conditioned(table, 5));
  EXPECT_EQ(calibration_statistics(table, true, false, 0.05).gap,
            StatisticsGap::ill_conditioned);
  EXPECT_EQ(calibration_statistics(table, true, true, 0.05).gap,
            StatisticsGap::ill_conditioned);
  table.point_count = 2;
  EXPECT_EQ(calibration_statistics(table, true, false, 0.05).gap,
            StatisticsGap::ill_conditioned);
  EXPECT_EQ(calibration_statistics(table, false, false, 0.05).gap, StatisticsGap::no_line);
  EXPECT_EQ(gap_text(StatisticsGap::ill_conditioned), "an ill-conditioned calibration");
}

struct FlagCase {
  float concentration;
  ReadingKind kind;
  bool line_fitted;
  bool available;
  SampleFlag flag;
};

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
      // A result that is not finite is no concentration to flag.
      {-INFINITY, ReadingKind::number, true, true, SampleFlag::none},
      {INFINITY, ReadingKind::number, true, true, SampleFlag::none},
      {NAN, ReadingKind::number, true, true, SampleFlag::none},
      {-INFINITY, ReadingKind::number, false, false, SampleFlag::no_line},
      {NAN, ReadingKind::out_of_range, true, true, SampleFlag::no_reading},
      {INFINITY, ReadingKind::decimal_comma, true, true, SampleFlag::comma},
  };
  for (const FlagCase& c : cases) {
    SCOPED_TRACE(c.concentration);
    const CalibrationStatistics& s = c.available ? available : two_points;
    EXPECT_EQ(sample_flag(s, c.line_fitted, 2.0f, c.concentration, c.kind), c.flag);
  }
  // Detected means above x_c: a result at it is not.
  CalibrationStatistics at_float = available;
  at_float.x_c = 0.0416f;
  EXPECT_EQ(sample_flag(at_float, true, 2.0f, 0.0416f, ReadingKind::number),
            SampleFlag::not_detected);
  EXPECT_EQ(sample_flag(at_float, true, 2.0f, std::nextafter(0.0416f, 1.0f),
                        ReadingKind::number),
            SampleFlag::below_loq);
  EXPECT_TRUE(sample_uncertainty(available, true, ReadingKind::number, 0.3f, 1.0f));
  EXPECT_FALSE(sample_uncertainty(available, false, ReadingKind::number, 0.3f, 1.0f));
  EXPECT_FALSE(sample_uncertainty(available, true, ReadingKind::no_number, 0.3f, 1.0f));
  EXPECT_FALSE(sample_uncertainty(available, true, ReadingKind::decimal_comma, 0.3f, 1.0f));
  EXPECT_FALSE(sample_uncertainty(two_points, true, ReadingKind::number, 0.3f, 1.0f));
  // A reading beyond the float range, before it is known as one, or a
  // result that overflows, has no interval rather than "inf".
  const float huge = std::numeric_limits<float>::max();
  const float inf = std::numeric_limits<float>::infinity();
  EXPECT_FALSE(sample_uncertainty(available, true, ReadingKind::number, inf, inf));
  EXPECT_TRUE(sample_uncertainty(available, true, ReadingKind::number, huge, huge));
  // A reading whose concentration overflows has none either.
  EXPECT_FALSE(sample_uncertainty(available, true, ReadingKind::number, huge, inf));
  EXPECT_FALSE(sample_uncertainty(available, true, ReadingKind::number, -huge, -inf));
  EXPECT_FALSE(sample_uncertainty(available, true, ReadingKind::number, 0.3f, NAN));
}

}  // namespace
}  // namespace calreg
