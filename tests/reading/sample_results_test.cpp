/*
 * Checks that SampleResults, which keeps intervals and flags between lookups, answers exactly as a
 * direct calculation would. Both tests fit the same five standards, derive statistics from them
 * and open a report with begin_report before the first lookup. One then compares lookups with
 * sample_uncertainty and sample_flag; the other opens a second report on the same object and
 * repeats a lookup.
 */
#include "reading/sample_results.h"

#include <cstdint>
#include <optional>

#include <gtest/gtest.h>

#include "calibration/fit.h"
#include "calibration/statistics.h"

namespace calreg {
namespace {

// Nearly a straight line, about 0.1 absorbance per unit of concentration, but with small
// residuals, so the fit isn't exact.
CalibrationTable five_standards() {
  CalibrationTable table;
  const float concentrations[5] = {0, 1, 2, 3, 4};
  const float absorbances[5] = {0.001f, 0.098f, 0.203f, 0.297f, 0.402f};
  for (int i = 0; i < 5; ++i) table.points[i] = {concentrations[i], absorbances[i]};
  table.point_count = 5;
  return table;
}

struct Result {
  std::optional<double> uncertainty;
  SampleFlag flag = SampleFlag::none;
};

// Each call starts from an empty uncertainty and no flag, so nothing from an earlier lookup can
// pass for this one's answer.
Result found(SampleResults& results, Reading absorbance, float concentration) {
  Result result;
  results.find(absorbance, concentration, result.uncertainty, result.flag);
  return result;
}

// The expected answer, found without SampleResults. Its `true` arguments must match the one given
// to begin_report.
Result computed(const CalibrationStatistics& statistics, float top, Reading absorbance,
                float concentration) {
  return {sample_uncertainty(statistics, true, absorbance.kind, shown_value(absorbance),
                             concentration),
          sample_flag(statistics, true, top, concentration, absorbance.kind)};
}

// Ten thousand distinct readings, far more than the kept sets hold, many
// of them sharing a set: each one read three times over gives what its
// own interval and flag are, whether kept, pushed out or found anew.
TEST(SampleResults, GiveEachReadingsOwnIntervalAndFlagWhateverWasKept) {
  const CalibrationTable table = five_standards();
  CalibrationFit fit;
  ASSERT_EQ(fit_calibration(fit.intercept, fit.slope, fit.correlation, table, 5), 1);
  const CalibrationStatistics statistics = calibration_statistics(table, true, false, 0.05);
  ASSERT_TRUE(statistics.available());
  const float top = top_concentration(table);
  SampleResults results;
  results.begin_report(statistics, true, top);
  for (int round = 0; round < 3; ++round) {
    // Absorbances run from -0.5 to 9.499, so concentrations go from below zero to far above the
    // top standard, 4.
    for (int i = -500; i < 9500; ++i) {
      const Reading absorbance{static_cast<float>(i) / 1000, ReadingKind::number};
      const float concentration = sample_concentration(absorbance.value, fit);
      const Result expected = computed(statistics, top, absorbance, concentration);
      const Result result = found(results, absorbance, concentration);
      ASSERT_EQ(result.uncertainty, expected.uncertainty) << i << " round " << round;
      ASSERT_EQ(result.flag, expected.flag) << i << " round " << round;
    }
  }
}

// A new report's calibration finds nothing of the one before.
TEST(SampleResults, KeepNothingAcrossReports) {
  const CalibrationTable table = five_standards();
  CalibrationFit fit;
  ASSERT_EQ(fit_calibration(fit.intercept, fit.slope, fit.correlation, table, 5), 1);
  const CalibrationStatistics statistics = calibration_statistics(table, true, false, 0.05);
  const CalibrationStatistics none{};
  const Reading absorbance{0.150f, ReadingKind::number};
  const float concentration = sample_concentration(absorbance.value, fit);
  SampleResults results;
  results.begin_report(statistics, true, top_concentration(table));
  ASSERT_TRUE(found(results, absorbance, concentration).uncertainty.has_value());
  // Only the statistics change here: the reading, concentration and top stay the same, so a kept
  // interval would show.
  results.begin_report(none, true, top_concentration(table));
  EXPECT_FALSE(found(results, absorbance, concentration).uncertainty.has_value());
}

}  // namespace
}  // namespace calreg
