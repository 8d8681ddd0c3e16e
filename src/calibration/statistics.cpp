// Calibration statistics in double, from the points as stored: the line
// refitted with centred sums, Student's t quantiles from Boost.Math (taken
// of alpha itself, never of 1 - alpha, which loses alpha's digits), the
// limits of the calibration method and the interval of one result.
#include "calibration/statistics.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <exception>
#include <new>

#include <boost/math/distributions/students_t.hpp>
#include <boost/math/special_functions/beta.hpp>

#include "calibration/fit.h"

namespace calreg {

namespace {

// Absorbances about the line below this share of the largest come from the
// double arithmetic alone: the float readings cannot hold such a scatter.
constexpr double kRoundingScatter = 1e-12;

bool all_finite(const CalibrationStatistics& s) {
  const double values[] = {s.mean_x, s.mean_y, s.qxx, s.slope, s.intercept, s.s_y,
                           s.s_x0,   s.v_x0,   s.t1,  s.t2,    s.x_c,       s.x_d};
  for (double v : values) {
    if (!std::isfinite(v)) return false;
  }
  return true;
}

// The quantification limit of DIN 32645 is the x with
//   x = k sqrt(1 + 1/N + (x - mean x)^2 / Qxx),  k = 3 s(x0) t2,
// that is the smallest positive root of
//   (1 - c) x^2 + 2 c m x - (k^2 (1 + 1/N) + c m^2) = 0,  c = k^2 / Qxx,
// m the mean x: each positive root solves the first form, and between the
// two roots of c > 1 the relative uncertainty is below a third. The roots
// are taken in the form that subtracts nothing of like size.
void find_quantification_limit(CalibrationStatistics& s) {
  const double k = 3 * s.s_x0 * s.t2;
  const double m = s.mean_x;
  const double c = k / s.qxx * k;
  const double a = 1 - c;
  const double half_b = c * m;
  const double minus_c0 = k * k * (1 + 1.0 / s.points) + c * m * m;
  const double discriminant = c * m * m + a * k * k * (1 + 1.0 / s.points);
  if (!(discriminant >= 0) || !std::isfinite(discriminant)) return;
  const double root = std::sqrt(discriminant);
  double x;
  if (half_b > 0) {
    x = minus_c0 / (half_b + root);
  } else if (a > 0) {
    x = (root - half_b) / a;
  } else {
    return;  // both roots (if any) at or below 0
  }
  if (!std::isfinite(x) || !(x > 0)) return;
  s.x_q = x;
  s.x_q_found = true;
}

// The refitted line, the deviations and the limits; may throw what the
// quantile throws.
void compute_limits(CalibrationStatistics& s, const double* x, const double* y, int count,
                    UpperQuantile quantile) {
  double sum_x = 0, sum_y = 0;
  for (int i = 0; i < count; ++i) {
    sum_x += x[i];
    sum_y += y[i];
  }
  s.mean_x = sum_x / count;
  s.mean_y = sum_y / count;
  double qxy = 0;
  double largest_y = 0;
  for (int i = 0; i < count; ++i) {
    s.qxx += (x[i] - s.mean_x) * (x[i] - s.mean_x);
    qxy += (x[i] - s.mean_x) * (y[i] - s.mean_y);
    largest_y = std::fmax(largest_y, std::fabs(y[i]));
  }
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
    return;
  }
  if (s.s_y <= kRoundingScatter * largest_y) {
    s.gap = StatisticsGap::no_scatter;
    return;
  }
  s.t1 = quantile(s.freedom, s.alpha);
  s.t2 = quantile(s.freedom, s.alpha / 2);
  s.x_c = s.s_x0 * s.t1 * std::sqrt(1 + 1.0 / count + s.mean_x * s.mean_x / s.qxx);
  s.x_d = 2 * s.x_c;
  if (!all_finite(s)) {
    s.gap = StatisticsGap::out_of_range;
    return;
  }
  find_quantification_limit(s);
  s.gap = StatisticsGap::none;
}

double computed_quantile(double freedom, double upper) {
  // Near 0.5 the distribution's quantile forms 1 - upper itself and loses
  // the digits of the small t (1e-6 of it at 0.49999999999999). There t
  // comes from the central probability 1 - 2 upper, exact in double from
  // 0.25 on, through the incomplete beta function's inverse:
  // x = t^2 / (f + t^2), y = 1 - x, both given in full.
  if (upper >= 0.25) {
    double y = 0;
    double x = boost::math::ibeta_inv(0.5, freedom / 2, 1 - 2 * upper, &y);
    return std::sqrt(freedom * x / y);
  }
  boost::math::students_t distribution(freedom);
  return boost::math::quantile(boost::math::complement(distribution, upper));
}

// The quantiles this thread computed last: a run asks for the same few
// (alpha and alpha / 2 at the freedom of 3 to 5 points) report after
// report, and each takes the inverse of an incomplete beta function,
// which costs more than the rest of a report's statistics.
struct KnownQuantile {
  double freedom = 0;
  double upper = 0;
  double value = 0;
};
constexpr std::size_t kKnownQuantiles = 8;
thread_local std::array<KnownQuantile, kKnownQuantiles> known_quantiles;
thread_local std::size_t known_count = 0;

}  // namespace

double student_t_upper_quantile(double freedom, double upper) {
  const std::size_t known = std::min(known_count, kKnownQuantiles);
  for (std::size_t i = 0; i < known; ++i) {
    const KnownQuantile& q = known_quantiles[i];
    if (q.freedom == freedom && q.upper == upper) return q.value;
  }
  const double value = computed_quantile(freedom, upper);
  known_quantiles[known_count % kKnownQuantiles] = {freedom, upper, value};
  ++known_count;
  return value;
}

CalibrationStatistics compute_statistics(const double* x, const double* y, int count,
                                         double alpha, UpperQuantile quantile) {
  CalibrationStatistics s;
  s.alpha = alpha;
  s.points = count;
  s.freedom = count - 2;
  if (count < 3) {
    s.gap = StatisticsGap::two_points;
    return s;
  }
  if (!(alpha > 0 && alpha < 0.5)) {
    s.gap = StatisticsGap::out_of_range;
    return s;
  }
  // A library's error is this report's statistics' end, never the run's;
  // running out of memory is the run's, as everywhere.
  try {
    compute_limits(s, x, y, count, quantile);
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception&) {
    s.gap = StatisticsGap::failed;
  }
  if (!s.available()) s.x_q_found = false;
  return s;
}

CalibrationStatistics calibration_statistics(const CalibrationTable& table, bool line_fitted,
                                             bool point_unread, double alpha,
                                             UpperQuantile quantile) {
  int count = table.point_count < 0 ? 0 : table.point_count > 5 ? 5 : table.point_count;
  double x[5], y[5];
  for (int i = 0; i < count; ++i) {
    x[i] = table.points[i].concentration;
    y[i] = table.points[i].absorbance;
  }
  CalibrationStatistics s;
  if (!line_fitted)
    s.gap = StatisticsGap::no_line;
  else if (is_ill_conditioned(table, table.point_count))
    s.gap = StatisticsGap::ill_conditioned;
  else if (point_unread)
    s.gap = StatisticsGap::unread_point;
  else
    s = compute_statistics(x, y, count, alpha, quantile);
  s.alpha = alpha;
  s.points = count;
  s.freedom = count - 2;
  return s;
}

double concentration_uncertainty(const CalibrationStatistics& s, double y0) {
  double d = y0 - s.mean_y;
  return s.t2 * s.s_x0 *
         std::sqrt(1 + 1.0 / s.points + d * d / (s.slope * s.slope * s.qxx));
}

std::optional<double> sample_uncertainty(const CalibrationStatistics& statistics,
                                         bool line_fitted, ReadingKind kind, float y0,
                                         float concentration) {
  if (!statistics.available() || !line_fitted || kind != ReadingKind::number) return {};
  if (!std::isfinite(concentration)) return {};
  double u = concentration_uncertainty(statistics, static_cast<double>(y0));
  if (!std::isfinite(u)) return {};
  return u;
}

SampleFlag sample_flag(const CalibrationStatistics& s, bool line_fitted, float top,
                       float concentration, ReadingKind kind) {
  if (!has_usable_number(kind)) return SampleFlag::no_reading;
  if (kind == ReadingKind::decimal_comma) return SampleFlag::comma;
  if (!line_fitted) return SampleFlag::no_line;
  if (!std::isfinite(concentration)) return SampleFlag::none;
  if (concentration > top) return SampleFlag::above_range;
  if (!s.available()) return SampleFlag::none;
  // Detected only above the decision limit.
  if (concentration <= s.x_c) return SampleFlag::not_detected;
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
    case StatisticsGap::ill_conditioned: return "an ill-conditioned calibration";
    case StatisticsGap::no_scatter: return "no scatter about the line";
    case StatisticsGap::failed: return "a failed computation";
  }
  return "";
}

float top_concentration(const CalibrationTable& table) {
  int count = table.point_count > 5 ? 5 : table.point_count;
  float top = count > 0 ? table.points[0].concentration : 0.0f;
  for (int i = 1; i < count; ++i) {
    if (table.points[i].concentration > top) top = table.points[i].concentration;
  }
  return top;
}

}  // namespace calreg
