// A calibration is accepted when its line correlates at least as well as
// the least r, and every standard but the BLANK, read back through the
// line as a sample would be, lies within the largest deviation of its
// nominal concentration. The texts of a failed verdict show as many digits
// as it takes to see the value beyond its limit: a rounded r of 0.99500
// never stands beside "r >= 0.995" as the reason for a FAIL.
#include "calibration/acceptance.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

namespace calreg {

namespace {

constexpr double kNotFinite = std::numeric_limits<double>::infinity();

// Fixed-point text with `decimals` places, as printf's "%.*f" gives it:
// room for any double (309 digits) and the most decimals asked for.
std::string fixed_text(double value, int decimals) {
  char text[400];
  std::to_chars_result result =
      std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, decimals);
  if (result.ec != std::errc()) return "n/a";
  return std::string(text, result.ptr);
}

// The shortest fixed-point text that reads back as `value` ("0.995", "10").
std::string limit_text(double value) {
  char text[64];
  std::to_chars_result result =
      std::to_chars(text, text + sizeof text, value, std::chars_format::fixed);
  if (result.ec != std::errc()) return "n/a";
  return std::string(text, result.ptr);
}

double read_back(const std::string& text) {
  double value = 0;
  std::from_chars(text.data(), text.data() + text.size(), value);
  return value;
}

// `value` at `decimals` places, or with more until the text itself is
// outside the limit that `within` tells.
template <typename Within>
std::string beyond_limit_text(double value, int decimals, Within within) {
  constexpr int kMostDecimals = 20;
  std::string text = fixed_text(value, decimals);
  while (decimals < kMostDecimals && within(read_back(text))) text = fixed_text(value, ++decimals);
  return text;
}

std::string standard_name(int index) { return "STANDARD " + std::to_string(index); }

// Why a calibration failed, each reason in turn.
std::string failure_reason(const CalibrationAcceptance& a) {
  std::string reason;
  if (a.r_below_limit) {
    reason += "r = " + beyond_limit_text(a.r, 5, [&a](double r) { return r >= a.min_r; });
  }
  if (a.worst_point > 0) {
    if (!reason.empty()) reason += "; ";
    reason += standard_name(a.worst_point);
    if (std::isfinite(a.worst_deviation)) {
      reason += " off by " + beyond_limit_text(a.worst_deviation, 2, [&a](double d) {
                  return std::fabs(d) <= a.max_deviation;
                }) + " %";
    } else {
      reason += " has no back-calculated concentration";
    }
  }
  return reason;
}

}  // namespace

CalibrationAcceptance judge_calibration(const CalibrationTable& table, const CalibrationFit& fit,
                                        bool line_fitted, double min_r, double max_deviation) {
  CalibrationAcceptance a;
  a.min_r = min_r;
  a.max_deviation = max_deviation;
  a.point_count = table.point_count > 5 ? 5 : table.point_count;
  if (a.point_count < 0) a.point_count = 0;
  for (StandardCheck& check : a.points) check.back_calculated = std::numeric_limits<float>::quiet_NaN();
  if (!line_fitted) return a;

  a.r = static_cast<double>(fit.correlation);
  a.r2 = a.r * a.r;
  // A falling line is no calibration of an absorbance: its negative r
  // fails as any r below the limit does.
  a.r_below_limit = !(a.r >= min_r);
  double worst = 0;
  for (int i = 0; i < a.point_count; ++i) {
    const CalibrationPoint& point = table.points[i];
    StandardCheck& check = a.points[static_cast<std::size_t>(i)];
    check.back_calculated = sample_concentration(point.absorbance, fit);
    // The BLANK's nominal concentration is its 0, and a standard at 0 has
    // no deviation in percent of it: neither is judged.
    if (i == 0 || point.concentration == 0) continue;
    double deviation = kNotFinite;
    if (std::isfinite(check.back_calculated)) {
      const double nominal = static_cast<double>(point.concentration);
      deviation = 100 * (static_cast<double>(check.back_calculated) - nominal) / nominal;
      check.deviation = deviation;
    }
    const double off = std::fabs(deviation);
    if (!(off <= max_deviation) && (a.worst_point < 0 || off > worst)) {
      a.worst_point = i;
      a.worst_deviation = deviation;
      worst = off;
    }
  }
  a.verdict = a.r_below_limit || a.worst_point >= 0 ? Verdict::fail : Verdict::pass;
  return a;
}

std::string_view verdict_text(Verdict verdict) {
  switch (verdict) {
    case Verdict::pass: return "PASS";
    case Verdict::fail: return "FAIL";
    case Verdict::not_available: break;
  }
  return "not available";
}

std::string acceptance_verdict(const CalibrationAcceptance& acceptance) {
  if (acceptance.verdict == Verdict::not_available) return "not available (no line)";
  std::string text(verdict_text(acceptance.verdict));
  if (acceptance.verdict == Verdict::fail) text += " (" + failure_reason(acceptance) + ")";
  return text;
}

std::string acceptance_limits(const CalibrationAcceptance& acceptance) {
  return "r >= " + limit_text(acceptance.min_r) + ", standards within " +
         limit_text(acceptance.max_deviation) + " %";
}

std::string acceptance_line(const CalibrationAcceptance& acceptance) {
  if (acceptance.verdict == Verdict::not_available)
    return "Acceptance: " + acceptance_verdict(acceptance);
  return "Acceptance (" + acceptance_limits(acceptance) + "): " + acceptance_verdict(acceptance);
}

}  // namespace calreg
