// The acceptance of a calibration against worked values: each standard
// read back through the report's line, its deviation, r and r², the
// verdict against both limits and the texts that give its reason.
#include "calibration/acceptance.h"

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "calibration/fit.h"
#include "reading/fields.h"

namespace calreg {
namespace {

// Points as a report gives them: the texts of its two columns.
using Points = std::vector<std::pair<const char*, const char*>>;

struct Judged {
  CalibrationTable table;
  CalibrationFit fit;
  bool fitted = false;
  CalibrationAcceptance acceptance;
};

Judged judge(const Points& points, double min_r = kDefaultMinR,
             double max_deviation = kDefaultMaxDeviation) {
  Judged j;
  for (const auto& [concentration, absorbance] : points) {
    CalibrationPoint& point = j.table.points[j.table.point_count++];
    point.concentration = read_number_at(concentration, 0);
    point.absorbance = read_number_at(absorbance, 0);
  }
  j.fitted = fit_calibration(j.fit.intercept, j.fit.slope, j.fit.correlation, j.table,
                             j.table.point_count) != 0;
  j.acceptance = judge_calibration(j.table, j.fit, j.fitted, min_r, max_deviation);
  return j;
}

// examples/CU0924.TXT
// (the BLANK's absorbance, 0.001 there, is stored as 0).
const Points kCopper = {{"0.000", "0"}, {"1.000", "0.052"}, {"2.000", "0.101"},
                        {"5.000", "0.248"}, {"10.000", "0.490"}};
// The iron calibration of DIN 38402-51: a curvature that r and the
// deviations see.
const Points kIron = {{"0", "0"}, {"4", "0.399"}, {"8", "0.796"}, {"14", "1.377"},
                      {"20", "1.654"}};

TEST(AcceptanceTest, CopperStandardsAreWithinTheirLimitsAndPass) {
  Judged j = judge(kCopper);
  const CalibrationAcceptance& a = j.acceptance;
  ASSERT_EQ(a.verdict, Verdict::pass);
  EXPECT_EQ(a.point_count, 5);
  EXPECT_FALSE(a.points[0].deviation.has_value());  // the BLANK
  const double quoted[] = {1.770, 1.017, 0.565, -0.200};
  for (int i = 1; i < 5; ++i) {
    ASSERT_TRUE(a.points[static_cast<std::size_t>(i)].deviation) << i;
    EXPECT_NEAR(*a.points[static_cast<std::size_t>(i)].deviation, quoted[i - 1], 0.0005) << i;
  }
  EXPECT_FALSE(a.r_below_limit);
  EXPECT_EQ(a.worst_point, -1);
  EXPECT_EQ(acceptance_line(a), "Acceptance (r >= 0.995, standards within 10 %): PASS");
}

// Each back-calculated concentration is, bit for bit, what a sample with
// the standard's absorbance gets.
TEST(AcceptanceTest, StandardsAreReadBackWithASamplesArithmetic) {
  for (const Points* points : {&kCopper, &kIron}) {
    Judged j = judge(*points);
    for (int i = 0; i < 5; ++i) {
      EXPECT_EQ(j.acceptance.points[static_cast<std::size_t>(i)].back_calculated,
                sample_concentration(j.table.points[i].absorbance, j.fit))
          << i;
    }
    EXPECT_DOUBLE_EQ(j.acceptance.r, static_cast<double>(j.fit.correlation));
    EXPECT_DOUBLE_EQ(j.acceptance.r2, j.acceptance.r * j.acceptance.r);
  }
  Judged copper = judge(kCopper);
  EXPECT_NEAR(copper.acceptance.points[1].back_calculated, 1.01770, 0.000005);
  EXPECT_NEAR(copper.acceptance.points[0].back_calculated, -0.04632, 0.000005);
}

TEST(AcceptanceTest, IronFailsOnItsCorrelationAndItsThirdStandard) {
  Judged j = judge(kIron);
  const CalibrationAcceptance& a = j.acceptance;
  ASSERT_EQ(a.verdict, Verdict::fail);
  EXPECT_NEAR(a.r, 0.99077, 0.000005);
  EXPECT_NEAR(a.r2, 0.98163, 0.00001);
  const double quoted[] = {-1.51, 7.75, 10.50, -6.32};
  for (int i = 1; i < 5; ++i)
    EXPECT_NEAR(*a.points[static_cast<std::size_t>(i)].deviation, quoted[i - 1], 0.005) << i;
  EXPECT_TRUE(a.r_below_limit);
  EXPECT_EQ(a.worst_point, 3);
  EXPECT_EQ(acceptance_line(a),
            "Acceptance (r >= 0.995, standards within 10 %): "
            "FAIL (r = 0.99077; STANDARD 3 off by 10.50 %)");
}

// Each limit alone, as given: the reason names only what failed, and a
// limit shows as it was typed.
TEST(AcceptanceTest, TheReasonNamesWhatFailed) {
  struct Case {
    double min_r;
    double max_deviation;
    const char* line;
  };
  const Case cases[] = {
      {0.99, 10, "Acceptance (r >= 0.99, standards within 10 %): FAIL (STANDARD 3 off by 10.50 %)"},
      {0.995, 11, "Acceptance (r >= 0.995, standards within 11 %): FAIL (r = 0.99077)"},
      {0.99, 10.4, "Acceptance (r >= 0.99, standards within 10.4 %): FAIL (STANDARD 3 off by 10.50 %)"},
      {0.99, 10.5, "Acceptance (r >= 0.99, standards within 10.5 %): PASS"},
      {0.99, 7, "Acceptance (r >= 0.99, standards within 7 %): FAIL (STANDARD 3 off by 10.50 %)"},
      {0.9, 6.4, "Acceptance (r >= 0.9, standards within 6.4 %): FAIL (STANDARD 3 off by 10.50 %)"},
      {0.00001, 100, "Acceptance (r >= 0.00001, standards within 100 %): PASS"},
      {1, 100, "Acceptance (r >= 1, standards within 100 %): FAIL (r = 0.99077)"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(acceptance_line(judge(kIron, c.min_r, c.max_deviation).acceptance), c.line)
        << c.min_r << " " << c.max_deviation;
  }
}

TEST(AcceptanceTest, TheWorstStandardBeyondTheLimitIsNamed) {
  // STANDARD 1 reads back at -25 %, STANDARD 2 at +12.5 %: both beyond 10.
  Judged j = judge({{"0", "0"}, {"1", "0.03"}, {"2", "0.09"}, {"4", "0.16"}});
  ASSERT_EQ(j.acceptance.verdict, Verdict::fail);
  EXPECT_EQ(j.acceptance.worst_point, 1);
  EXPECT_LT(j.acceptance.worst_deviation, -10);
  EXPECT_NE(acceptance_line(j.acceptance).find("STANDARD 1 off by -"), std::string::npos)
      << acceptance_line(j.acceptance);
}

// A value that rounds onto its limit shows the digits that put it beyond.
TEST(AcceptanceTest, AFailedValueNeverReadsAsMeetingItsLimit) {
  Judged j = judge(kIron);
  const double r = j.acceptance.r;
  CalibrationAcceptance a = judge_calibration(j.table, j.fit, true, r + 1e-7, 100);
  ASSERT_EQ(a.verdict, Verdict::fail);
  const std::string line = acceptance_line(a);
  const std::string shown = line.substr(line.find("r = ") + 4);
  EXPECT_LT(std::stod(shown), a.min_r) << line;

  const double deviation = *j.acceptance.points[3].deviation;
  a = judge_calibration(j.table, j.fit, true, 0.9, deviation - 1e-9);
  ASSERT_EQ(a.verdict, Verdict::fail);
  const std::string off = acceptance_line(a);
  const std::string digits = off.substr(off.find("off by ") + 7);
  EXPECT_GT(std::stod(digits), a.max_deviation) << off;
  // Exactly on the limit is within it.
  EXPECT_EQ(judge_calibration(j.table, j.fit, true, 0.9, deviation).verdict, Verdict::pass);
}

TEST(AcceptanceTest, WithoutALineThereIsNoVerdict) {
  // A BLANK alone; points that give no line; a point without a reading
  // (the fit is never asked then, so the line is not fitted).
  const Points cases[] = {{{"0", "0"}}, {{"1", "0"}, {"1", "0.1"}, {"1", "0.2"}}, {}};
  for (const Points& points : cases) {
    Judged j = judge(points);
    ASSERT_FALSE(j.fitted);
    EXPECT_EQ(j.acceptance.verdict, Verdict::not_available);
    EXPECT_EQ(acceptance_line(j.acceptance), "Acceptance: not available (no line)");
    EXPECT_EQ(acceptance_verdict(j.acceptance), "not available (no line)");
    for (const StandardCheck& check : j.acceptance.points) {
      EXPECT_FALSE(std::isfinite(check.back_calculated));
      EXPECT_FALSE(check.deviation.has_value());
    }
  }
  Judged copper = judge(kCopper);
  CalibrationAcceptance unread = judge_calibration(copper.table, copper.fit, false, 0.995, 10);
  EXPECT_EQ(unread.verdict, Verdict::not_available);
  EXPECT_EQ(unread.point_count, 5);
}

// A falling line and a second standard at 0: the one fails on r, the
// other has no deviation to judge.
TEST(AcceptanceTest, AFallingLineFailsAndAStandardAtZeroIsNotJudged) {
  Judged falling = judge({{"0", "0"}, {"1", "-0.1"}, {"2", "-0.2"}});
  EXPECT_EQ(falling.acceptance.verdict, Verdict::fail);
  EXPECT_TRUE(falling.acceptance.r_below_limit);
  EXPECT_EQ(acceptance_verdict(falling.acceptance), "FAIL (r = -1.00000)");

  Judged zero = judge({{"0", "0"}, {"0", "0.001"}, {"2", "0.2"}, {"4", "0.4"}}, 0.99, 100);
  EXPECT_FALSE(zero.acceptance.points[1].deviation.has_value());
  EXPECT_TRUE(std::isfinite(zero.acceptance.points[1].back_calculated));
  EXPECT_EQ(zero.acceptance.verdict, Verdict::pass);
}

// A standard far off a tiny nominal concentration still has its digits.
TEST(AcceptanceTest, AHugeDeviationIsWrittenOut) {
  Judged j = judge({{"0", "0"}, {"1e-30", "0.5"}, {"1", "0.1"}, {"2", "0.2"}}, 0.001, 10);
  ASSERT_EQ(j.acceptance.verdict, Verdict::fail);
  ASSERT_EQ(j.acceptance.worst_point, 1);
  const std::string line = acceptance_line(j.acceptance);
  EXPECT_NE(line.find("STANDARD 1 off by -7499999"), std::string::npos) << line;
  EXPECT_EQ(line.find("n/a"), std::string::npos) << line;
}

TEST(AcceptanceTest, TwoPointsPassOnTheirOwnLine) {
  Judged j = judge({{"0", "0"}, {"1", "0.1"}});
  EXPECT_EQ(j.acceptance.verdict, Verdict::pass);
  EXPECT_NEAR(*j.acceptance.points[1].deviation, 0, 1e-5);
}

TEST(AcceptanceTest, VerdictTexts) {
  EXPECT_EQ(verdict_text(Verdict::pass), "PASS");
  EXPECT_EQ(verdict_text(Verdict::fail), "FAIL");
  EXPECT_EQ(verdict_text(Verdict::not_available), "not available");
  EXPECT_EQ(acceptance_limits(judge(kCopper, 0.999, 2.5).acceptance),
            "r >= 0.999, standards within 2.5 %");
}

}  // namespace
}  // namespace calreg
