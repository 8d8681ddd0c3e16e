// Whether a report's calibration is acceptable: each standard's
// concentration back-calculated from the report's line (with a sample's
// arithmetic), its deviation from the nominal concentration, and a verdict
// against a least correlation and a largest deviation. Pure arithmetic.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "calibration/fit.h"

namespace calreg {

inline constexpr double kDefaultMinR = 0.995;
inline constexpr double kDefaultMaxDeviation = 10;  // percent

struct StandardCheck {
  // Not finite when the point or the line gives none.
  float back_calculated = 0;
  // In percent of the nominal concentration; none for the BLANK (nominal
  // 0) and where there is no back-calculated value.
  std::optional<double> deviation;
};

enum class Verdict { not_available, pass, fail };

struct CalibrationAcceptance {
  Verdict verdict = Verdict::not_available;
  double min_r = kDefaultMinR;
  double max_deviation = kDefaultMaxDeviation;
  double r = 0;
  double r2 = 0;
  int point_count = 0;
  std::array<StandardCheck, 5> points{};  // 0 the BLANK
  // Why a calibration failed: r below its limit, and the standard furthest
  // outside the deviation limit (-1 none) with its deviation (infinite for
  // a standard whose back-calculated concentration is not finite).
  bool r_below_limit = false;
  int worst_point = -1;
  double worst_deviation = 0;
};

// The acceptance of the first point_count points of `table` through `fit`;
// not available without a line (`line_fitted` false: too few points, a
// point without a reading, or points that give no line). The BLANK and a
// standard at concentration 0 have no deviation and are not judged.
CalibrationAcceptance judge_calibration(const CalibrationTable& table, const CalibrationFit& fit,
                                        bool line_fitted, double min_r, double max_deviation);

// "PASS", "FAIL" or "not available".
std::string_view verdict_text(Verdict verdict);

// The verdict with its reason: "PASS", "FAIL (r = 0.99077; STANDARD 3 off
// by 10.50 %)", "not available (no line)". A failed r and the standard
// furthest outside its limit are both named when both fail.
std::string acceptance_verdict(const CalibrationAcceptance& acceptance);

// The two limits as the verdict was made against them: "r >= 0.995,
// standards within 10 %".
std::string acceptance_limits(const CalibrationAcceptance& acceptance);

// The line under the statistics block, e.g. "Acceptance (r >= 0.995,
// standards within 10 %): PASS", or "Acceptance: not available (no line)"
// for a report without a line.
std::string acceptance_line(const CalibrationAcceptance& acceptance);

}  // namespace calreg
