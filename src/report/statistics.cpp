// Calibration statistics in double, from the points as stored: the line
// refitted with centred sums, Student's t quantiles from Boost.Math, the
// limits of the calibration method and the interval of one result.
#include "report/statistics.h"

#include <cmath>

#include <boost/math/distributions/students_t.hpp>

#include "report/analysis_state.h"

namespace calreg {

namespace {

constexpr int kMaxQuantificationSteps = 10000;
constexpr double kQuantificationTolerance = 1e-12;

// One-sided: the t below which `probability` of the distribution lies, about 2.353 for 3 degrees
// of freedom and 0.95. `freedom` must be positive, which compute_statistics ensures by returning
// early below three points.
double t_quantile(int freedom, double probability) {
  boost::math::students_t distribution(static_cast<double>(freedom));
  return boost::math::quantile(distribution, probability);
}

// Leaves out x_q, whose absence is told by x_q_found and is no gap. Fields not yet computed are
// still 0 and pass, so the same test serves both before and after the t values are known.
bool all_finite(const CalibrationStatistics& s) {
  const double values[] = {s.mean_x, s.mean_y, s.qxx, s.slope, s.intercept, s.s_y,
                           s.s_x0,   s.v_x0,   s.t1,  s.t2,    s.x_c,       s.x_d};
  for (double v : values) {
    if (!std::isfinite(v)) return false;
  }
  return true;
}

// The fixed point of x = 3 s(x0) t2 sqrt(1 + 1/N + (x - mean x)^2 / Qxx),
// from 3 x_c. It contracts only when 3 s(x0) t2 / sqrt(Qxx) < 1; otherwise
// it runs away or creeps, and the bound ends it.
void find_quantification_limit(CalibrationStatistics& s) {
  const double factor = 3 * s.s_x0 * s.t2;
  const double base = 1 + 1.0 / s.points;
  double x = 3 * s.x_c;
  for (int step = 0; step < kMaxQuantificationSteps; ++step) {
    double d = x - s.mean_x;
    double next = factor * std::sqrt(base + d * d / s.qxx);
    // Leaving here, or running out of steps, keeps x_q at 0 and x_q_found false; readers must test
    // the flag before the value.
    if (!std::isfinite(next)) return;
    bool settled = std::fabs(next - x) <= kQuantificationTolerance * std::fabs(next);
    x = next;
    if (settled) {
      s.x_q = x;
      s.x_q_found = true;
      return;
    }
  }
}

}  // namespace

CalibrationStatistics compute_statistics(const double* x, const double* y, int count,
                                         double alpha) {
  CalibrationStatistics s;
  s.alpha = alpha;
  s.points = count;
  s.freedom = count - 2;
  if (count < 3) {
    s.gap = StatisticsGap::two_points;
    return s;
  }
  // Written as a negation so that a NaN alpha, for which every comparison is false, is turned away
  // too.
  if (!(alpha > 0 && alpha < 0.5)) {
    s.gap = StatisticsGap::out_of_range;
    return s;
  }
  double sum_x = 0, sum_y = 0;
  for (int i = 0; i < count; ++i) {
    sum_x += x[i];
    sum_y += y[i];
  }
  s.mean_x = sum_x / count;
  s.mean_y = sum_y / count;
  double qxy = 0;
  for (int i = 0; i < count; ++i) {
    s.qxx += (x[i] - s.mean_x) * (x[i] - s.mean_x);
    qxy += (x[i] - s.mean_x) * (y[i] - s.mean_y);
  }
  // Equal concentrations make this 0/0, and a flat line or a zero mean x spoils the divisions
  // further down. None of them is tested here: the infinity or NaN travels on to the all_finite
  // check, which must therefore stay ahead of the quantiles and limits.
  s.slope = qxy / s.qxx;
  s.intercept = s.mean_y - s.slope * s.mean_x;
  double residuals = 0;
  for (int i = 0; i < count; ++i) {
    double r = y[i] - s.intercept - s.slope * x[i];
    residuals += r * r;
  }
  s.s_y = std::sqrt(residuals / s.freedom);
  s.s_x0 = s.s_y / std::fabs(s.slope);
  s.v_x0 = 100 * s.s_x0 / s.mean_x;
  if (!all_finite(s) || s.qxx == 0) {
    s.gap = StatisticsGap::out_of_range;
    return s;
  }
  s.t1 = t_quantile(s.freedom, 1 - alpha);
  // Two-sided, so alpha is halved: 0.05 asks for the 0.975 quantile here and 0.95 for t1.
  s.t2 = t_quantile(s.freedom, 1 - alpha / 2);
  // The root widens the limit for a result at zero concentration, far from the mean. Points at 0,
  // 1, 2, 3 and 4 have mean 2 and qxx 10, so it is sqrt(1 + 0.2 + 0.4), about 1.265.
  s.x_c = s.s_x0 * s.t1 * std::sqrt(1 + 1.0 / count + s.mean_x * s.mean_x / s.qxx);
  s.x_d = 2 * s.x_c;
  if (!all_finite(s)) {
    s.gap = StatisticsGap::out_of_range;
    return s;
  }
  // A search that fails does not make the statistics unavailable; the other limits still hold.
  find_quantification_limit(s);
  s.gap = StatisticsGap::none;
  return s;
}

CalibrationStatistics calibration_statistics(const CalibrationTable& table, bool line_fitted,
                                             bool point_unread, double alpha) {
  // Bounds the count to the five elements of the local arrays, with a negative count taken as 0.
  int count = table.point_count < 0 ? 0 : table.point_count > 5 ? 5 : table.point_count;
  double x[5], y[5];
  for (int i = 0; i < count; ++i) {
    x[i] = table.points[i].concentration;
    y[i] = table.points[i].absorbance;
  }
  CalibrationStatistics s;
  if (line_fitted && !point_unread) {
    s = compute_statistics(x, y, count, alpha);
  } else {
    // A missing line is named ahead of an unread point when both apply.
    s.gap = line_fitted ? StatisticsGap::unread_point : StatisticsGap::no_line;
  }
  // Set again for the branch that computed nothing, so that alpha and the counts are right beside
  // any gap. Freedom can be negative there: no points gives -2.
  s.alpha = alpha;
  s.points = count;
  s.freedom = count - 2;
  return s;
}

// Narrowest at the mean absorbance, where d is 0 and five points leave sqrt(1.2), and wider the
// further y0 lies from it.
double concentration_uncertainty(const CalibrationStatistics& s, double y0) {
  double d = y0 - s.mean_y;
  return s.t2 * s.s_x0 *
         std::sqrt(1 + 1.0 / s.points + d * d / (s.slope * s.slope * s.qxx));
}

std::optional<double> sample_uncertainty(const CalibrationStatistics& statistics,
                                         bool line_fitted, ReadingKind kind, float y0) {
  // A decimal-comma reading gets no interval, although its value is used for the concentration.
  if (!statistics.available() || !line_fitted || kind != ReadingKind::number) return {};
  double u = concentration_uncertainty(statistics, static_cast<double>(y0));
  if (!std::isfinite(u)) return {};
  return u;
}

// The first match wins, so doubts about the reading come before the missing line, and that before
// the limits. The range test needs no statistics and works without them. With x_c 0.2, x_q 0.7 and
// top 4, a result of 0.1 is not_detected, 0.5 is below_loq, 2 is none and 5 is above_range.
SampleFlag sample_flag(const CalibrationStatistics& s, bool line_fitted, float top,
                       float concentration, ReadingKind kind) {
  if (!has_usable_number(kind)) return SampleFlag::no_reading;
  if (kind == ReadingKind::decimal_comma) return SampleFlag::comma;
  if (!line_fitted) return SampleFlag::no_line;
  if (concentration > top) return SampleFlag::above_range;
  if (!s.available()) return SampleFlag::none;
  if (concentration < s.x_c) return SampleFlag::not_detected;
  // Without a quantification limit nothing detected is quantifiable.
  if (!s.x_q_found || concentration < s.x_q) return SampleFlag::below_loq;
  return SampleFlag::none;
}

std::string_view flag_text(SampleFlag flag) {
  switch (flag) {
    case SampleFlag::none: return "";
    case SampleFlag::above_range: return ">CAL";
    case SampleFlag::not_detected: return "ND";
    case SampleFlag::below_loq: return "<LOQ";
    case SampleFlag::no_reading: return "NOREAD";
    case SampleFlag::comma: return "COMMA";
    case SampleFlag::no_line: return "NOCAL";
  }
  return "";
}

std::string_view gap_text(StatisticsGap gap) {
  switch (gap) {
    case StatisticsGap::none: return "";
    case StatisticsGap::two_points: return "a 2-point curve";
    case StatisticsGap::no_line: return "no calibration line";
    case StatisticsGap::out_of_range: return "a value out of range";
    case StatisticsGap::unread_point: return "a point without a reading";
  }
  return "";
}

// Starts from the first point instead of 0, and looks at all of them since nothing here requires
// rising order. Without points the top is 0.
float top_concentration(const CalibrationTable& table) {
  int count = table.point_count > 5 ? 5 : table.point_count;
  float top = count > 0 ? table.points[0].concentration : 0.0f;
  for (int i = 1; i < count; ++i) {
    if (table.points[i].concentration > top) top = table.points[i].concentration;
  }
  return top;
}

}  // namespace calreg
