// The arithmetic: the least-squares line through the calibration points,
// its correlation, and the conversion of an absorbance into a concentration.
#pragma once

#include <cstdint>

namespace calreg {

struct CalibrationPoint {
  float concentration = 0;
  float absorbance = 0;
};

struct CalibrationTable {
  CalibrationPoint points[5];  // the BLANK, then STANDARD 1 to 4
  std::int16_t point_count = 0;
};

// absorbance = slope * concentration + intercept
struct CalibrationFit {
  float intercept = 0;
  float slope = 0;
  float correlation = 0;
};

// Fits the first `point_count` points of `table`. Returns 1 when a line
// was fitted, 0 when it could not be (fewer than two points, or a
// calibration that has no line: then slope 1, intercept 0, correlation 0).
int fit_calibration(float& intercept, float& slope, float& correlation,
                    const CalibrationTable& table, std::int16_t point_count);

// What a calibration without a line leaves in `fit`: slope 1, intercept 0,
// correlation 0. Returns 0, as fit_calibration does then.
int clear_fit(CalibrationFit& fit);

float sample_concentration(float absorbance, const CalibrationFit& fit);

// Whether the concentrations of the first `point_count` points leave the
// fitted line at the mercy of the float sums: sum(x^2) / sum((x - mean)^2)
// above 100, or no spread at all. With the BLANK at 0 the ratio is at most
// the number of points.
bool is_ill_conditioned(const CalibrationTable& table, std::int16_t point_count);

}  // namespace calreg
