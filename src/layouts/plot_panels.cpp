// The panels of a picture: what each spans, and the ticks along its axes.
#include "layouts/plot_drawing.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "layouts/fixed_text.h"

namespace calreg::plot_drawing {

Extent calibration_extent(const PlotPoints& points, bool concentration) {
  Extent extent;
  bool any = false;
  for (int i = 0; i < points.standard_count(); ++i) {
    const PlotPoint& p = points.standards()[i];
    double v = drawn_at(concentration ? p.concentration : p.absorbance);
    if (!any) extent.range = {v, v};
    extent.range.include(v);
    any = true;
  }
  if (!any) extent.range = {0, 1};
  double top = extent.range.high;
  double span = extent.range.span();
  if (span <= 0) span = std::max(std::fabs(top), 1.0);
  extent.limit_high = top > 0 ? 1.5 * top : top + 0.5 * span;
  extent.limit_low = extent.range.low - 0.5 * span;
  return extent;
}

Panel main_panel(const PlotPoints& points) {
  Extent xs = calibration_extent(points, true);
  Extent ys = calibration_extent(points, false);
  Panel panel{kMainBox, xs.range, ys.range, "main"};
  for (const PlotPoint& p : points.samples()) {
    panel.x.include(std::clamp(static_cast<double>(p.concentration), xs.limit_low, xs.limit_high));
    panel.y.include(std::clamp(static_cast<double>(p.absorbance), ys.limit_low, ys.limit_high));
  }
  panel.x.settle();
  panel.y.settle();
  return panel;
}

// The prediction band of the statistics at concentration x: its edge on
// the side of `sign` (+1 above, -1 below).
double band_edge(const CalibrationStatistics& s, double x, double sign) {
  double d = x - s.mean_x;
  double half = s.t2 * s.s_y * std::sqrt(1 + 1.0 / s.points + d * d / s.qxx);
  return s.intercept + s.slope * x + sign * half;
}

double line_at(const CalibrationFit& fit, double x) {
  return static_cast<double>(fit.intercept) + static_cast<double>(fit.slope) * x;
}

// The top of the low end: about three times x_q (or x_d when x_q is not
// known); 0 when there is no low end to show.
double low_end_top(const CalibrationStatistics& s, bool line_fitted) {
  if (!line_fitted || !s.available()) return 0;
  double limit = s.x_q_found ? s.x_q : s.x_d;
  double top = 3 * limit;
  return std::isfinite(top) && top > 0 ? top : 0;
}

Panel low_panel(const PlotPoints& points, const CalibrationStatistics& s, double top) {
  Panel panel{kLowBox, {0, top}, {0, 1}, "low"};
  if (!(top > 0)) return panel;
  bool any = false;
  auto include_y = [&](double v) {
    if (!std::isfinite(v)) return;
    if (!any) panel.y = {v, v};
    panel.y.include(v);
    any = true;
  };
  for (double x : {0.0, top}) {
    include_y(band_edge(s, x, 1));
    include_y(band_edge(s, x, -1));
  }
  auto include_point = [&](const PlotPoint& p) {
    if (panel.x.holds(drawn_at(p.concentration))) include_y(drawn_at(p.absorbance));
  };
  for (int i = 0; i < points.standard_count(); ++i) include_point(points.standards()[i]);
  for (const PlotPoint& p : points.samples()) include_point(p);
  panel.x.settle();
  panel.y.settle();
  return panel;
}

// The residuals of the standards about the drawn line, and the band's
// half-width about it: the residual panel's scale, symmetric about 0.
Panel residual_panel(const Panel& main, const PlotPoints& points, const CalibrationFit& fit,
                     bool line_fitted, const CalibrationStatistics& s, bool band) {
  double reach = 0;
  if (line_fitted) {
    for (int i = 0; i < points.standard_count(); ++i) {
      const PlotPoint& p = points.standards()[i];
      double r = drawn_at(p.absorbance) - line_at(fit, drawn_at(p.concentration));
      if (std::isfinite(r)) reach = std::max(reach, std::fabs(r));
    }
  }
  if (band) {
    for (double x : {main.x.low, main.x.high, s.mean_x}) {
      for (double sign : {1.0, -1.0}) {
        double r = band_edge(s, x, sign) - line_at(fit, x);
        if (std::isfinite(r)) reach = std::max(reach, std::fabs(r));
      }
    }
  }
  if (!(reach > 0) || !std::isfinite(reach)) reach = 0.001;
  Panel panel{kResidualBox, main.x, {-reach, reach}, "residual"};
  panel.y.low -= 0.1 * reach;
  panel.y.high += 0.1 * reach;
  return panel;
}

// --- Ticks ---

// The next step of the 1, 2, 5 series at or above `raw`.
double nice_step(double raw) {
  double power = std::pow(10.0, std::floor(std::log10(raw)));
  for (double m : {1.0, 2.0, 5.0, 10.0}) {
    if (m * power >= raw * (1 - 1e-12)) return m * power;
  }
  return 10 * power;
}

// A step that is no positive finite number (a degenerate range) counts as
// 1: its labels are then whole numbers, never a cast out of range.
int step_exponent(double step) {
  double exponent = std::floor(std::log10(step) + 1e-9);
  if (!std::isfinite(exponent)) return 0;
  return static_cast<int>(std::clamp(exponent, -400.0, 400.0));
}

// `value` in scientific notation with `decimals` digits after the point,
// the exponent without its plus sign and leading zeros: "1.5e30", "2e-14".
std::string scientific_text(double value, int decimals) {
  char buffer[64];
  std::to_chars_result result = std::to_chars(buffer, buffer + sizeof buffer, value,
                                              std::chars_format::scientific, decimals);
  std::string text(buffer, result.ptr);
  std::size_t e = text.find('e');
  if (e == std::string::npos) return text;
  std::string exponent = text.substr(e + 1);
  bool negative = !exponent.empty() && exponent[0] == '-';
  if (!exponent.empty() && (exponent[0] == '-' || exponent[0] == '+')) exponent.erase(0, 1);
  std::size_t digit = exponent.find_first_not_of('0');
  exponent = digit == std::string::npos ? "0" : exponent.substr(digit);
  return text.substr(0, e + 1) + (negative ? "-" : "") + exponent;
}

// The labels of ticks `step` apart: fixed notation when every label fits
// in kMaxFixedLabel characters, else scientific notation; either way one
// notation and as many digits in every label of the axis, as many as the
// step needs, so that no two labels read alike.
std::vector<std::string> tick_labels(const std::vector<double>& values, double step) {
  std::vector<std::string> labels;
  int decimals = std::clamp(-step_exponent(step), 0, kMaxPrecision);
  bool fits = true;
  for (double v : values) {
    labels.push_back(value_text(v, decimals));
    fits = fits && labels.back().size() <= kMaxFixedLabel;
  }
  if (fits) return labels;
  // The digits the largest value needs to tell ticks a step apart.
  int top_exponent = step_exponent(step);
  for (double v : values) {
    if (v != 0 && std::isfinite(v))
      top_exponent = std::max(top_exponent,
                              static_cast<int>(std::floor(std::log10(std::fabs(v)) + 1e-12)));
  }
  int significant = top_exponent - step_exponent(step) + 1;
  for (int extra = 0; extra < 17; ++extra) {
    labels.clear();
    int digits = std::clamp(significant - 1 + extra, 0, 16);
    for (double v : values) labels.push_back(v == 0 ? "0" : scientific_text(v, digits));
    bool distinct = std::adjacent_find(labels.begin(), labels.end()) == labels.end();
    if (distinct) break;
  }
  return labels;
}

// Ticks over `range` drawn across `pixels`, about `wanted` of them, spaced
// so that their labels keep apart: along the axis by their width
// (`across` true: an x axis) or by their height.
Ticks make_ticks(const Range& range, double pixels, int wanted, bool across) {
  Ticks ticks;
  double step = nice_step(range.span() / wanted);
  for (int tries = 0; tries < 8; ++tries, step = nice_step(step * 1.5)) {
    ticks.values.clear();
    double first = std::ceil(range.low / step);
    for (int i = 0; i <= 4 * wanted; ++i) {
      double v = (first + i) * step;
      if (v > range.high) break;
      if (std::fabs(v) < step * 1e-9) v = 0;  // no "-0.0"
      ticks.values.push_back(v);
    }
    ticks.labels = tick_labels(ticks.values, step);
    double widest = 0;
    for (const std::string& label : ticks.labels)
      widest = std::max(widest, text_width(label, kTickFont));
    double room = step / range.span() * pixels;
    if (room >= (across ? widest + 8 : kTickFont + 4)) break;
  }
  return ticks;
}

}  // namespace calreg::plot_drawing
