// Calibration statistics beyond the line itself: the residual and method
// standard deviations, the decision, detection and quantification limits,
// the confidence interval of one sample's concentration, and the flag a
// sample's result carries. Pure arithmetic in double.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

#include "calibration/reading_kind.h"

namespace calreg {

inline constexpr double kDefaultAlpha = 0.05;

struct CalibrationTable;

// Why the statistics of a calibration cannot be given.
enum class StatisticsGap {
  none,             // available
  two_points,       // fewer than three points: no degrees of freedom
  no_line,          // the fit failed
  out_of_range,     // a value that is not finite
  unread_point,     // a calibration point without a reading
  ill_conditioned,  // the line is at the mercy of the float sums
  no_scatter,       // the points lie on the line: every limit would be 0
  failed,           // the arithmetic of a library gave up
};

struct CalibrationStatistics {
  StatisticsGap gap = StatisticsGap::no_line;
  double alpha = kDefaultAlpha;
  int points = 0;          // N
  int freedom = 0;         // N - 2
  double mean_x = 0;
  double mean_y = 0;
  double qxx = 0;          // sum of (x - mean x) squared
  double slope = 0;        // refitted in double
  double intercept = 0;
  double s_y = 0;          // residual standard deviation
  double s_x0 = 0;         // method standard deviation
  double v_x0 = 0;         // relative method standard deviation, %
  double t1 = 0;           // Student's t with alpha above it
  double t2 = 0;           // Student's t with alpha/2 above it
  double x_c = 0;          // decision limit
  double x_d = 0;          // detection limit
  double x_q = 0;          // quantification limit, when x_q_found
  bool x_q_found = false;

  bool available() const { return gap == StatisticsGap::none; }
};

// The quantile of Student's t with `freedom` degrees of freedom that has
// probability `upper` above it, for 0 < upper < 0.5. May throw, as the
// library does for a result beyond the double range.
using UpperQuantile = double (*)(double freedom, double upper);
double student_t_upper_quantile(double freedom, double upper);

// The statistics of `count` points (x concentrations, y absorbances) at
// significance level `alpha`. Never throws but std::bad_alloc: what the
// quantile throws makes them StatisticsGap::failed.
CalibrationStatistics compute_statistics(const double* x, const double* y, int count,
                                         double alpha,
                                         UpperQuantile quantile = student_t_upper_quantile);

// The statistics of one report's calibration: its stored points, whether
// its line was fitted and whether a point had no reading. A line that the
// fit warns of as ill-conditioned has none.
CalibrationStatistics calibration_statistics(const CalibrationTable& table, bool line_fitted,
                                             bool point_unread, double alpha,
                                             UpperQuantile quantile = student_t_upper_quantile);

// Half-width of the two-sided (1 - alpha) confidence interval of the
// concentration found for reading y0. Only for available statistics.
double concentration_uncertainty(const CalibrationStatistics& statistics, double y0);

enum class SampleFlag { none, above_range, not_detected, below_loq, no_reading, comma, no_line };
// How many flags there are, for a table of one entry a flag.
inline constexpr std::size_t kSampleFlagCount = static_cast<std::size_t>(SampleFlag::no_line) + 1;

// The flag of one sample result. `top` is the highest calibration
// concentration. A result that is not finite is flagged only for its
// reading or a missing line.
SampleFlag sample_flag(const CalibrationStatistics& statistics, bool line_fitted, float top,
                       float concentration, ReadingKind kind);

// The interval of one sample's result, when it can be given: available
// statistics, a line, a reading with a number, and a finite result.
std::optional<double> sample_uncertainty(const CalibrationStatistics& statistics,
                                         bool line_fitted, ReadingKind kind, float y0,
                                         float concentration);

std::string_view flag_text(SampleFlag flag);

// The reason of a gap as the statistics block states it.
std::string_view gap_text(StatisticsGap gap);

// The highest concentration of the first point_count points.
float top_concentration(const CalibrationTable& table);

}  // namespace calreg
