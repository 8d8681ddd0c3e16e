// The least-squares calibration line. The last digits of every result
// depend on where the arithmetic rounds: sums and results are stored as
// floats, two differences as doubles, and everything in between is
// formed in long double (the 80-bit extended format), so each operand is
// widened before it is used and each value rounded only where it is
// stored.
#include "calibration/fit.h"

#include <cmath>


namespace calreg {

namespace {

using Extended = long double;

float to_float(Extended v) { return static_cast<float>(v); }
double to_double(Extended v) { return static_cast<double>(v); }

// What a calibration without a line leaves: the identity slope, so that
// samples still convert, and no stale intercept or correlation from an
// earlier report.
int no_line(float& intercept, float& slope, float& correlation) {
  intercept = 0;
  slope = 1;
  correlation = 0;
  return 0;
}

// A stored sum or intermediate that the fit can go on with: finite, and
// not subnormal, where a float keeps too few digits for the differences
// that follow (concentrations near 1e-23 gave r = 1.09).
bool usable(float v) { return std::isfinite(v) && std::fpclassify(v) != FP_SUBNORMAL; }

bool all_concentrations_equal(const CalibrationTable& table, int count) {
  for (int i = 1; i < count; ++i) {
    if (table.points[i].concentration != table.points[0].concentration) return false;
  }
  return true;
}

}  // namespace

int clear_fit(CalibrationFit& fit) { return no_line(fit.intercept, fit.slope, fit.correlation); }

int fit_calibration(float& intercept, float& slope, float& correlation,
                    const CalibrationTable& table, std::int16_t point_count) {
  if (point_count < 2) return no_line(intercept, slope, correlation);
  int count = point_count > 5 ? 5 : point_count;
  if (all_concentrations_equal(table, count)) return no_line(intercept, slope, correlation);

  float sx = 0, sy = 0, sxy = 0, sxx = 0, syy = 0;
  for (int i = 0; i < count; ++i) {
    Extended x = table.points[i].concentration;
    Extended y = table.points[i].absorbance;
    sx = to_float(sx + x);
    sy = to_float(sy + y);
    sxy = to_float(sxy + x * y);
    sxx = to_float(sxx + x * x);
    syy = to_float(syy + y * y);
  }
  if (!usable(sx) || !usable(sy) || !usable(sxy) || !usable(sxx) || !usable(syy)) {
    return no_line(intercept, slope, correlation);
  }

  const Extended n = static_cast<Extended>(count);
  const Extended esx = sx, esy = sy, esxy = sxy, esxx = sxx, esyy = syy;
  float qx = to_float(esx * esx);
  float qy = to_float(esy * esy);
  float dxx = to_float(esxx - static_cast<Extended>(qx) / n);
  float dxy = to_float(esxy - (esx * esy) / n);
  if (!usable(qx) || !usable(qy) || !usable(dxx) || !usable(dxy) || dxx == 0) {
    return no_line(intercept, slope, correlation);
  }

  float new_slope = to_float(static_cast<Extended>(dxy) / static_cast<Extended>(dxx));
  if (!usable(new_slope) || new_slope == 0) {
    return no_line(intercept, slope, correlation);
  }
  Extended mean_y = esy / n;
  Extended mean_x = esx / n;
  float new_intercept = to_float(mean_y - mean_x * static_cast<Extended>(new_slope));

  double vx = std::fabs(to_double(n * esxx - static_cast<Extended>(qx)));
  double vy = std::fabs(to_double(n * esyy - static_cast<Extended>(qy)));
  double vxy = to_double(static_cast<Extended>(vx) * static_cast<Extended>(vy));
  Extended r = std::sqrt(static_cast<Extended>(vxy));
  if (!std::isfinite(new_intercept) || !std::isfinite(vxy) || !std::isfinite(r) ||
      r == 0) {
    return no_line(intercept, slope, correlation);
  }
  float new_correlation = to_float((n * esxy - esx * esy) / r);
  if (!std::isfinite(new_correlation)) return no_line(intercept, slope, correlation);

  intercept = new_intercept;
  slope = new_slope;
  correlation = new_correlation;
  return 1;
}

float sample_concentration(float absorbance, const CalibrationFit& fit) {
  Extended a = absorbance;
  return to_float((a - static_cast<Extended>(fit.intercept)) /
                  static_cast<Extended>(fit.slope));
}

bool is_ill_conditioned(const CalibrationTable& table, std::int16_t point_count) {
  int count = point_count > 5 ? 5 : point_count;
  if (count < 1) return false;
  double mean = 0;
  for (int i = 0; i < count; ++i) mean += static_cast<double>(table.points[i].concentration);
  mean /= count;
  double squares = 0;
  double spread = 0;
  for (int i = 0; i < count; ++i) {
    double x = static_cast<double>(table.points[i].concentration);
    squares += x * x;
    spread += (x - mean) * (x - mean);
  }
  return spread == 0 || squares / spread > 100;
}

}  // namespace calreg
