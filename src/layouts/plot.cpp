// The calibration picture as SVG 1.1, in three panels: the calibration
// with its line, prediction band, limits and samples; under it the
// residual of each standard in absorbance, on the same concentration axis;
// and, when the limits are known, the low end from 0 to about 3 x_q, where
// the limits and the ND and <LOQ samples lie. A legend names every mark,
// line and band drawn. Coordinates are computed in double and written with
// two decimals; every text from the report is escaped.
//
// The main axes span the calibration and the samples up to 1.5 times the
// top standard, so that one wild sample cannot squash the calibration: a
// sample beyond them is a triangle at the edge, pointing out. Colours are
// the Okabe-Ito palette, and every flag has a shape of its own as well, so
// that no mark is told by colour alone. Text widths are estimated from the
// number of characters, generously, so that no label overlaps another or
// leaves the picture.
#include "layouts/plot.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

#include "layouts/fixed_text.h"
#include "layouts/writer.h"

namespace calreg {

namespace {

constexpr double kWidth = 720;

struct Box {
  double left, top, right, bottom;
  double width() const { return right - left; }
  double height() const { return bottom - top; }
};

constexpr Box kMainBox{96, 44, 690, 364};
constexpr Box kResidualBox{96, 376, 690, 456};
constexpr Box kLowBox{96, 532, 386, 712};
constexpr double kLegendLeft = 430;
constexpr double kLegendTop = 536;
constexpr double kLegendStep = 15;
constexpr double kCaptionTop = 752;
constexpr double kCaptionStep = 15;
constexpr double kTickFont = 11;
constexpr double kCaptionFont = 12;
constexpr int kBandSteps = 60;
// A character's width as a share of the font size: more than the average
// of a sans-serif font, so that estimates err on the wide side.
constexpr double kCharWidth = 0.65;
// Pixel coordinates are held to this, so that a steep line or band
// outside the area still gives numbers every renderer takes.
constexpr double kPixelLimit = 100000;
// Fixed notation longer than this gives way to scientific notation.
constexpr std::size_t kMaxFixedLabel = 8;

// The Okabe-Ito palette, safe for colour-blind readers.
constexpr std::string_view kBlue = "#0072B2";
constexpr std::string_view kSkyBlue = "#56B4E9";
constexpr std::string_view kGreen = "#009E73";
constexpr std::string_view kVermillion = "#D55E00";
constexpr std::string_view kOrange = "#E69F00";
constexpr std::string_view kPurple = "#CC79A7";
constexpr std::string_view kBlack = "#000000";
constexpr std::string_view kGrid = "#E4E4E4";

double text_width(std::string_view text, double font_size) {
  return static_cast<double>(text.size()) * font_size * kCharWidth;
}

std::string_view trimmed(std::string_view name) {
  std::size_t end = name.find('\0');
  if (end != std::string_view::npos) name = name.substr(0, end);
  while (!name.empty() && (name.back() == ' ' || name.back() == '\t' || name.back() == '\n' ||
                           name.back() == '\r' || name.back() == '\v' || name.back() == '\f'))
    name.remove_suffix(1);
  return name;
}

void keep_name(PlotPoint& point, std::string_view name) {
  name = trimmed(name);
  std::size_t length = std::min(name.size(), sizeof point.name - 1);
  std::memcpy(point.name, name.data(), length);
  point.name[length] = '\0';
}

// The document, written out in blocks as it grows.
class Document {
 public:
  explicit Document(File& file) : file_(file) {}

  std::string& text() { return text_; }
  void flush_if_full() {
    if (text_.size() >= kTextBlockSize) flush();
  }
  bool finish() {
    flush();
    return ok_;
  }

 private:
  void flush() {
    if (ok_ && !text_.empty()) ok_ = file_.write(text_.data(), text_.size());
    text_.clear();
  }

  File& file_;
  std::string text_;
  bool ok_ = true;
};

void append_pixel(std::string& out, double value) {
  if (!std::isfinite(value)) value = 0;
  append_fixed(out, std::clamp(value, -kPixelLimit, kPixelLimit), 0, 2);
}

std::string value_text(double value, int precision) {
  std::string text;
  append_fixed(text, value, 0, precision);
  return text;
}

// The range of values one axis spans.
struct Range {
  double low = 0;
  double high = 1;

  void include(double v) {
    if (!std::isfinite(v)) return;
    low = std::min(low, v);
    high = std::max(high, v);
  }
  double span() const { return high - low; }
  bool holds(double v) const { return v >= low && v <= high; }
  // A range of no width (or none at all) made one around its middle, then
  // widened by 5 % on each side so that no mark sits on the frame.
  void settle() {
    double width = span();
    if (!(width > 0) || !std::isfinite(width)) {
      double middle = std::isfinite(low) ? low : 0;
      double half = std::max(std::fabs(middle) * 0.5, 0.5);
      low = middle - half;
      high = middle + half;
      width = span();
    }
    low -= 0.05 * width;
    high += 0.05 * width;
  }
};

// A panel: its box on the page and the values it spans.
struct Panel {
  Box box;
  Range x;
  Range y;
  std::string_view clip;  // the id of its clip path

  double px(double v) const { return box.left + (v - x.low) / x.span() * box.width(); }
  double py(double v) const { return box.bottom - (v - y.low) / y.span() * box.height(); }
};

// The calibration's own range of one coordinate, and how far samples may
// widen it: up to 1.5 times its top, and as far below its bottom.
struct Extent {
  Range range;
  double limit_low = 0;
  double limit_high = 0;
};

Extent calibration_extent(const PlotPoints& points, bool concentration) {
  Extent extent;
  bool any = false;
  for (int i = 0; i < points.standard_count(); ++i) {
    const PlotPoint& p = points.standards()[i];
    double v = concentration ? p.concentration : p.absorbance;
    if (!std::isfinite(v)) continue;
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
    if (panel.x.holds(p.concentration)) include_y(p.absorbance);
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
      double r = p.absorbance - line_at(fit, p.concentration);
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

int step_exponent(double step) { return static_cast<int>(std::floor(std::log10(step) + 1e-9)); }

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
// in kMaxFixedLabel characters, else scientific notation, with as many
// digits as the step needs, so that no two labels read alike.
std::vector<std::string> tick_labels(const std::vector<double>& values, double step) {
  std::vector<std::string> labels;
  int decimals = std::clamp(-step_exponent(step), 0, kMaxPrecision);
  bool fits = true;
  for (double v : values) {
    labels.push_back(value_text(v, decimals));
    fits = fits && labels.back().size() <= kMaxFixedLabel;
  }
  if (fits) return labels;
  for (int extra = 0; extra < 17; ++extra) {
    labels.clear();
    for (double v : values) {
      if (v == 0) {
        labels.push_back("0");
        continue;
      }
      int exponent = static_cast<int>(std::floor(std::log10(std::fabs(v)) + 1e-12));
      int digits = std::clamp(exponent - step_exponent(step) + extra, 0, 16);
      labels.push_back(scientific_text(v, digits));
    }
    bool distinct = std::adjacent_find(labels.begin(), labels.end()) == labels.end();
    if (distinct) break;
  }
  return labels;
}

struct Ticks {
  std::vector<double> values;
  std::vector<std::string> labels;
};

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

// --- Drawing ---

void append_line(std::string& out, double x1, double y1, double x2, double y2,
                 std::string_view attributes) {
  out += "<line x1=\"";
  append_pixel(out, x1);
  out += "\" y1=\"";
  append_pixel(out, y1);
  out += "\" x2=\"";
  append_pixel(out, x2);
  out += "\" y2=\"";
  append_pixel(out, y2);
  out += "\" ";
  out += attributes;
  out += "/>\n";
}

void append_text(std::string& out, double x, double y, std::string_view anchor,
                 std::string_view text, std::string_view extra = {}) {
  out += "<text x=\"";
  append_pixel(out, x);
  out += "\" y=\"";
  append_pixel(out, y);
  out += "\" text-anchor=\"";
  out += anchor;
  out += '"';
  if (!extra.empty()) {
    out += ' ';
    out += extra;
  }
  out += '>';
  append_xml_text(out, text);
  out += "</text>\n";
}

// A title up the left edge, centred on `middle`.
void append_vertical_title(std::string& out, double middle, std::string_view text) {
  out += "<text x=\"18\" y=\"";
  append_pixel(out, middle);
  out += "\" text-anchor=\"middle\" font-size=\"12\" transform=\"rotate(-90 18 ";
  append_pixel(out, middle);
  out += ")\">";
  append_xml_text(out, text);
  out += "</text>\n";
}

// `text` in at most `width` pixels at `font_size`: cut, with "...", when
// it would be wider.
std::string fitted(std::string text, double width, double font_size) {
  std::size_t most = static_cast<std::size_t>(width / (font_size * kCharWidth));
  if (text.size() <= most) return text;
  text.resize(most > 3 ? most - 3 : 0);
  return text + "...";
}

// A rectangle's position and size as attributes.
void append_box(std::string& out, const Box& box) {
  out += "x=\"";
  append_pixel(out, box.left);
  out += "\" y=\"";
  append_pixel(out, box.top);
  out += "\" width=\"";
  append_pixel(out, box.width());
  out += "\" height=\"";
  append_pixel(out, box.height());
  out += '"';
}

void append_clip(std::string& out, const Panel& panel) {
  out += "<clipPath id=\"";
  out += panel.clip;
  out += "\"><rect ";
  append_box(out, panel.box);
  out += "/></clipPath>";
}

void append_frame(std::string& out, const Box& box) {
  out += "<rect ";
  append_box(out, box);
  out += " fill=\"none\" stroke=\"#000000\"/>\n";
}

// Grid lines at the ticks, and the tick labels left of the box (y) and,
// when `x_labels`, under it (x).
void append_axes(std::string& out, const Panel& panel, int wanted_y, bool x_labels) {
  const Box& box = panel.box;
  Ticks xs = make_ticks(panel.x, box.width(), box.width() > 400 ? 6 : 4, true);
  Ticks ys = make_ticks(panel.y, box.height(), wanted_y, false);
  const std::string grid = "stroke=\"" + std::string(kGrid) + "\"";
  out += "<g font-size=\"11\">\n";
  for (std::size_t i = 0; i < xs.values.size(); ++i) {
    double x = panel.px(xs.values[i]);
    append_line(out, x, box.top, x, box.bottom, grid);
    if (x_labels) append_text(out, x, box.bottom + 15, "middle", xs.labels[i]);
  }
  for (std::size_t i = 0; i < ys.values.size(); ++i) {
    double y = panel.py(ys.values[i]);
    append_line(out, box.left, y, box.right, y, grid);
    append_text(out, box.left - 6, y + 4, "end", ys.labels[i]);
  }
  out += "</g>\n";
  append_frame(out, box);
}

void append_band_path(std::string& out, const Panel& panel, const CalibrationStatistics& s,
                      const CalibrationFit* about, bool titled) {
  out += "<path clip-path=\"url(#";
  out += panel.clip;
  out += ")\" fill=\"";
  out += kSkyBlue;
  out += "\" fill-opacity=\"0.35\" stroke=\"";
  out += kBlue;
  out += "\" stroke-width=\"0.8\" stroke-opacity=\"0.7\" d=\"";
  for (int side = 0; side < 2; ++side) {
    for (int i = 0; i <= kBandSteps; ++i) {
      int step = side == 0 ? i : kBandSteps - i;
      double x = panel.x.low + panel.x.span() * step / kBandSteps;
      double y = band_edge(s, x, side == 0 ? 1 : -1);
      if (about) y -= line_at(*about, x);
      out += i == 0 && side == 0 ? "M" : " L";
      append_pixel(out, panel.px(x));
      out += ' ';
      append_pixel(out, panel.py(y));
    }
  }
  out += " Z";
  if (titled) {
    out += "\"><title>";
    append_xml_text(out, confidence_percent(s.alpha) + " % prediction band");
    out += "</title></path>\n";
  } else {
    out += "\"/>\n";
  }
}

// The marks, each with a shape of its own.
enum class Mark {
  standard,
  unread_standard,
  sample,
  not_detected,
  below_loq,
  above_range,
  comma,
  no_line,
  count
};

// What the legend is to name.
struct Drawn {
  bool marks[static_cast<int>(Mark::count)] = {};
  bool beyond = false;
  bool line = false;
  bool band = false;
  bool x_c = false;
  bool x_q = false;

  void mark(Mark m) { marks[static_cast<int>(m)] = true; }
};

// The dashed lines of x_c and x_q across a panel, each labelled at the
// top; a label that would run into another goes a row lower, and one that
// would leave the box is put left of its line. The labels go to `labels`,
// to be drawn above the points.
void append_limits(std::string& out, std::string& labels, const Panel& panel,
                   const CalibrationStatistics& s) {
  struct Limit {
    double value;
    std::string_view name;
    std::string_view dashes;
  };
  const Limit limits[] = {{s.x_c, "x_c", "6,3"}, {s.x_q, "x_q", "2,2"}};
  std::vector<std::pair<double, double>> taken[3];  // per row: label spans
  for (const Limit& limit : limits) {
    if (limit.name == "x_q" && !s.x_q_found) continue;
    if (!panel.x.holds(limit.value)) continue;
    double x = panel.px(limit.value);
    std::string attributes = "stroke=\"#000000\" stroke-dasharray=\"";
    attributes += limit.dashes;
    attributes += "\" stroke-width=\"1.2\"";
    append_line(out, x, panel.box.top, x, panel.box.bottom, attributes);
    double width = text_width(limit.name, kTickFont);
    bool left = x + 3 + width > panel.box.right - 2;
    double from = left ? x - 3 - width : x + 3;
    for (int row = 0; row < 3; ++row) {
      bool clash = false;
      for (auto [a, b] : taken[row]) clash = clash || (from < b + 2 && from + width > a - 2);
      if (clash && row < 2) continue;
      taken[row].push_back({from, from + width});
      // On a light ground, so that a point or the band under it leaves it
      // readable.
      double baseline = panel.box.top + 13 + 12 * row;
      labels += "<rect ";
      append_box(labels, Box{from - 1, baseline - 9, from + width + 1, baseline + 2});
      labels += " fill=\"#ffffff\" fill-opacity=\"0.8\"/>\n";
      append_text(labels, left ? x - 3 : x + 3, panel.box.top + 13 + 12 * row,
                  left ? "end" : "start", limit.name, "font-size=\"11\"");
      break;
    }
  }
}

void append_fit_line(std::string& out, const Panel& panel, const CalibrationFit& fit) {
  std::string attributes = "clip-path=\"url(#";
  attributes += panel.clip;
  attributes += ")\" stroke=\"#0072B2\" stroke-width=\"1.5\"";
  append_line(out, panel.px(panel.x.low), panel.py(line_at(fit, panel.x.low)),
              panel.px(panel.x.high), panel.py(line_at(fit, panel.x.high)), attributes);
}

Mark sample_mark(SampleFlag flag) {
  switch (flag) {
    case SampleFlag::none: return Mark::sample;
    case SampleFlag::not_detected: return Mark::not_detected;
    case SampleFlag::below_loq: return Mark::below_loq;
    case SampleFlag::above_range: return Mark::above_range;
    case SampleFlag::comma: return Mark::comma;
    case SampleFlag::no_line:
    case SampleFlag::no_reading: return Mark::no_line;
  }
  return Mark::sample;
}

std::string_view mark_colour(Mark mark) {
  switch (mark) {
    case Mark::standard:
    case Mark::unread_standard: return kBlue;
    case Mark::sample: return kGreen;
    case Mark::not_detected: return kVermillion;
    case Mark::below_loq: return kOrange;
    case Mark::above_range: return kPurple;
    case Mark::comma:
    case Mark::no_line:
    case Mark::count: break;
  }
  return kBlack;
}

// A path through `points` (pairs of offsets from x, y), closed or not.
void append_path(std::string& out, double x, double y, std::initializer_list<double> points,
                 bool closed, std::string_view moves = {}) {
  out += "<path d=\"";
  std::size_t i = 0;
  for (auto it = points.begin(); it != points.end(); it += 2, ++i) {
    out += i == 0 ? "M" : (i < moves.size() && moves[i] == 'M' ? " M" : " L");
    append_pixel(out, x + it[0]);
    out += ' ';
    append_pixel(out, y + it[1]);
  }
  if (closed) out += " Z";
  out += '"';
}

void append_circle(std::string& out, double x, double y, double r) {
  out += "<circle cx=\"";
  append_pixel(out, x);
  out += "\" cy=\"";
  append_pixel(out, y);
  out += "\" r=\"";
  append_pixel(out, r);
  out += '"';
}

// The opening of the element that draws `mark` at x, y, without its end;
// returns the element's name.
std::string_view append_mark(std::string& out, Mark mark, double x, double y) {
  std::string_view element = "path";
  switch (mark) {
    case Mark::standard:
    case Mark::unread_standard:
      append_circle(out, x, y, 4.5);
      element = "circle";
      break;
    case Mark::sample:
      append_circle(out, x, y, 4);
      element = "circle";
      break;
    case Mark::not_detected: append_path(out, x, y, {-5, -3.5, 5, -3.5, 0, 5}, true); break;
    case Mark::below_loq: append_path(out, x, y, {0, -5.5, 5.5, 0, 0, 5.5, -5.5, 0}, true); break;
    case Mark::above_range: append_path(out, x, y, {-4.5, -4.5, 4.5, -4.5, 4.5, 4.5, -4.5, 4.5}, true); break;
    case Mark::comma: append_path(out, x, y, {-4, -4, 4, 4, -4, 4, 4, -4}, false, "MLML"); break;
    case Mark::no_line:
    case Mark::count: append_path(out, x, y, {-5, 0, 5, 0, 0, -5, 0, 5}, false, "MLML"); break;
  }
  std::string_view colour = mark_colour(mark);
  if (mark == Mark::standard) {
    out += " fill=\"";
    out += colour;
    out += "\" stroke=\"#ffffff\" stroke-width=\"1\"";
  } else {
    out += mark == Mark::unread_standard ? " fill=\"#ffffff\"" : " fill=\"none\"";
    out += " stroke=\"";
    out += colour;
    out += "\" stroke-width=\"1.5\"";
  }
  return element;
}

// A triangle with its tip on the panel's edge at x, y, pointing the way
// (dx, dy) the point lies beyond it; the triangle stays inside the panel.
std::string_view append_beyond(std::string& out, double x, double y, double dx, double dy,
                               std::string_view colour) {
  double length = std::sqrt(dx * dx + dy * dy);
  dx /= length;
  dy /= length;
  const double depth = 9, half = 4.5;
  double bx = x - dx * depth, by = y - dy * depth;
  append_path(out, 0, 0, {x, y, bx - dy * half, by + dx * half, bx + dy * half, by - dx * half},
              true);
  out += " fill=\"none\" stroke-width=\"1.5\" stroke=\"";
  out += colour;
  out += '"';
  return "path";
}

std::string point_title(const PlotPoint& p, const PlotHeading& heading, bool outside) {
  std::string title = p.name;
  title += p.unread ? ": no reading (taken as 0); absorbance " : ": absorbance ";
  append_fixed(title, p.absorbance, 0, heading.abs_precision);
  title += ", concentration ";
  append_fixed(title, p.concentration, 0, heading.conc_precision);
  title += " mg/L";
  std::string_view flag = flag_text(p.flag);
  if (!flag.empty()) {
    title += ", ";
    title += flag;
  }
  if (outside) title += "; outside the plotted range";
  return title;
}

void close_mark(std::string& out, std::string_view element, const std::string* title) {
  if (!title) {
    out += "/>\n";
    return;
  }
  out += "><title>";
  append_xml_text(out, *title);
  out += "</title></";
  out += element;
  out += ">\n";
}

// One point of a panel: in the main panel, a point beyond the axes is a
// triangle at the edge, and every point has its title; in the low-end
// panel only the points inside it are drawn, without titles.
void append_point(std::string& out, const Panel& panel, const PlotPoint& p, Mark mark,
                  const PlotHeading& heading, bool main) {
  double x = p.concentration, y = p.absorbance;
  double cx = std::clamp(x, panel.x.low, panel.x.high);
  double cy = std::clamp(y, panel.y.low, panel.y.high);
  bool outside = cx != x || cy != y;
  if (!main) {
    if (outside) return;
    close_mark(out, append_mark(out, mark, panel.px(x), panel.py(y)), nullptr);
    return;
  }
  std::string title = point_title(p, heading, outside);
  if (!outside || mark == Mark::standard || mark == Mark::unread_standard) {
    close_mark(out, append_mark(out, mark, panel.px(cx), panel.py(cy)), &title);
    return;
  }
  double dx = x > panel.x.high ? 1 : x < panel.x.low ? -1 : 0;
  double dy = y > panel.y.high ? -1 : y < panel.y.low ? 1 : 0;  // pixels grow down
  close_mark(out, append_beyond(out, panel.px(cx), panel.py(cy), dx, dy, mark_colour(mark)),
             &title);
}

Mark standard_mark(const PlotPoint& p) { return p.unread ? Mark::unread_standard : Mark::standard; }

// The calibration points, then the samples above them: an outline around
// a point never hides the filled point under it.
void append_points(std::string& out, Document& document, const Panel& panel,
                   const PlotPoints& points, const PlotHeading& heading, bool main) {
  for (int i = 0; i < points.standard_count(); ++i) {
    const PlotPoint& p = points.standards()[i];
    append_point(out, panel, p, standard_mark(p), heading, main);
  }
  for (const PlotPoint& p : points.samples()) {
    append_point(out, panel, p, sample_mark(p.flag), heading, main);
    document.flush_if_full();
  }
}

// What the picture will show, for its legend and layout.
Drawn survey(const PlotPoints& points, const Panel& main, bool line_fitted, bool band,
             const CalibrationStatistics& s, bool low_end) {
  Drawn drawn;
  drawn.line = line_fitted;
  drawn.band = band;
  drawn.x_c = band && (low_end || main.x.holds(s.x_c));
  drawn.x_q = band && s.x_q_found && (low_end || main.x.holds(s.x_q));
  for (int i = 0; i < points.standard_count(); ++i) drawn.mark(standard_mark(points.standards()[i]));
  for (const PlotPoint& p : points.samples()) {
    drawn.mark(sample_mark(p.flag));
    if (!main.x.holds(p.concentration) || !main.y.holds(p.absorbance)) drawn.beyond = true;
  }
  return drawn;
}

// The residual panel's marks: each standard's residual about the drawn
// line, on a stem from 0.
void append_residuals(std::string& out, const Panel& panel, const PlotPoints& points,
                      const CalibrationFit& fit) {
  append_line(out, panel.box.left, panel.py(0), panel.box.right, panel.py(0),
              "stroke=\"#0072B2\" stroke-width=\"1.2\"");
  for (int i = 0; i < points.standard_count(); ++i) {
    const PlotPoint& p = points.standards()[i];
    double r = p.absorbance - line_at(fit, p.concentration);
    if (!std::isfinite(r)) continue;
    double x = panel.px(std::clamp(static_cast<double>(p.concentration), panel.x.low,
                                   panel.x.high));
    double y = panel.py(std::clamp(r, panel.y.low, panel.y.high));
    append_line(out, x, panel.py(0), x, y, "stroke=\"#0072B2\"");
    close_mark(out, append_mark(out, standard_mark(p), x, y), nullptr);
  }
}

std::string equation_text(const CalibrationFit& fit, const PlotHeading& heading) {
  std::string text = "y = ";
  append_fixed(text, fit.slope, 0, heading.conc_precision);
  text += "x ";
  text += fit.intercept < 0 ? '-' : '+';
  text += ' ';
  append_fixed(text, std::fabs(static_cast<double>(fit.intercept)), 0, heading.abs_precision);
  text += " (r = ";
  append_fixed(text, fit.correlation, 0, heading.conc_precision);
  text += ')';
  return text;
}

// A limit at the report's precision, or with three significant digits
// where that would show fewer: a limit never reads 0 unless it is 0.
std::string limit_text(double value, int precision) {
  if (value == 0 || !std::isfinite(value)) return value_text(value, precision);
  int exponent = static_cast<int>(std::floor(std::log10(std::fabs(value))));
  int decimals = std::max(precision, 2 - exponent);
  if (decimals <= precision + 6) return value_text(value, decimals);
  return scientific_text(value, 2);
}

std::string statistics_text(const CalibrationStatistics& s, const PlotHeading& heading) {
  if (!s.available())
    return "Statistics: not available (" + std::string(gap_text(s.gap)) + ")";
  std::string text = "Band: " + confidence_percent(s.alpha) + " % prediction interval; x_c = " +
                     limit_text(s.x_c, heading.conc_precision) + " mg/L, x_q = ";
  text += s.x_q_found ? limit_text(s.x_q, heading.conc_precision) + " mg/L" : "not available";
  return text;
}

std::string counts_text(const PlotPoints& points) {
  std::string text = "Samples drawn: " + std::to_string(points.samples().size());
  if (points.samples_not_drawn())
    text += "; " + std::to_string(points.samples_not_drawn()) + " more not drawn";
  if (points.samples_unread())
    text += "; " + std::to_string(points.samples_unread()) + " without a reading, not drawn";
  if (points.samples_without_result())
    text += "; " + std::to_string(points.samples_without_result()) + " without a result, not drawn";
  int hollow = 0;
  for (int i = 0; i < points.standard_count(); ++i) hollow += points.standards()[i].unread;
  if (hollow) text += "; " + std::to_string(hollow) + " standard(s) without a reading (hollow)";
  return text;
}

std::string heading_title(const PlotHeading& heading) {
  std::string title = heading.report_name;
  std::string_view batch = trimmed(heading.batch), date = trimmed(heading.date);
  if (!batch.empty()) title += ", batch " + std::string(batch);
  if (!date.empty()) title += ", " + std::string(date);
  return title;
}

// The caption's lines: a text of several parts ("; " between them) is
// broken between parts where it would be wider than the page.
void add_caption_lines(std::vector<std::string>& lines, const std::string& text) {
  const double width = kWidth - kMainBox.left - 10;
  std::string line;
  std::size_t from = 0;
  while (from <= text.size()) {
    std::size_t cut = text.find("; ", from);
    std::string part = text.substr(from, cut == std::string::npos ? std::string::npos : cut - from);
    std::string joined = line.empty() ? part : line + "; " + part;
    if (!line.empty() && text_width(joined, kCaptionFont) > width) {
      lines.push_back(line + ";");
      line = part;
    } else {
      line = joined;
    }
    if (cut == std::string::npos) break;
    from = cut + 2;
  }
  lines.push_back(fitted(line, width, kCaptionFont));
}

// One legend row: its sign, then its text.
class Legend {
 public:
  // Rows from (left, top) down, `rows` to a column, columns `column` apart.
  Legend(std::string& out, double left, double top, int rows, double column)
      : out_(out), left_(left), top_(top), rows_(rows), column_(column) {
    out_ += "<g font-size=\"11\">\n";
  }
  ~Legend() { out_ += "</g>\n"; }

  void mark(Mark mark, std::string_view text) {
    close_mark(out_, append_mark(out_, mark, x() + 9, y() - 4), nullptr);
    label(text);
  }
  void beyond(std::string_view text) {
    close_mark(out_, append_beyond(out_, x() + 14, y() - 4, 1, 0, kGreen), nullptr);
    label(text);
  }
  void line(std::string_view attributes, std::string_view text) {
    append_line(out_, x(), y() - 4, x() + 18, y() - 4, attributes);
    label(text);
  }
  void band(std::string_view text) {
    out_ += "<rect ";
    append_box(out_, Box{x(), y() - 9, x() + 18, y() + 1});
    out_ += " fill=\"#56B4E9\" fill-opacity=\"0.35\" stroke=\"#0072B2\" stroke-width=\"0.8\" "
            "stroke-opacity=\"0.7\"/>\n";
    label(text);
  }

 private:
  double x() const { return left_ + column_ * (row_ / rows_); }
  double y() const { return top_ + 8 + kLegendStep * (row_ % rows_); }
  void label(std::string_view text) {
    append_text(out_, x() + 24, y(), "start", text);
    ++row_;
  }

  std::string& out_;
  double left_, top_;
  int rows_;
  double column_;
  int row_ = 0;
};

int legend_rows(const Drawn& drawn) {
  int rows = drawn.beyond + drawn.line + drawn.band + drawn.x_c + drawn.x_q;
  for (bool shown : drawn.marks) rows += shown;
  return rows;
}

void append_legend(std::string& out, const Drawn& drawn, const CalibrationStatistics& s,
                   double left, double top, int rows, double column) {
  Legend legend(out, left, top, rows, column);
  struct Entry {
    Mark mark;
    std::string_view text;
  };
  const Entry entries[] = {
      {Mark::standard, "calibration point"},
      {Mark::unread_standard, "point without a reading (as 0)"},
      {Mark::sample, "sample"},
      {Mark::not_detected, "ND: not detected"},
      {Mark::below_loq, "<LOQ: below x_q"},
      {Mark::above_range, ">CAL: above the top standard"},
      {Mark::comma, "COMMA: read up to a comma"},
      {Mark::no_line, "NOCAL: no calibration line"},
  };
  for (const Entry& entry : entries) {
    if (drawn.marks[static_cast<int>(entry.mark)]) legend.mark(entry.mark, entry.text);
  }
  if (drawn.beyond) legend.beyond("beyond the axes (at the edge)");
  if (drawn.line) legend.line("stroke=\"#0072B2\" stroke-width=\"1.5\"", "calibration line");
  if (drawn.band) legend.band(confidence_percent(s.alpha) + " % prediction band");
  if (drawn.x_c)
    legend.line("stroke=\"#000000\" stroke-dasharray=\"6,3\" stroke-width=\"1.2\"",
                "x_c: decision limit");
  if (drawn.x_q)
    legend.line("stroke=\"#000000\" stroke-dasharray=\"2,2\" stroke-width=\"1.2\"",
                "x_q: quantification limit");
}

}  // namespace

PlotPoints::PlotPoints() { samples_.reserve(kMaxPlottedSamples); }

void PlotPoints::clear() {
  for (PlotPoint& p : standards_) p = PlotPoint{};
  standard_count_ = 0;
  samples_.clear();
  not_drawn_ = 0;
  unread_ = 0;
  without_result_ = 0;
}

void PlotPoints::add_standard(int index, std::string_view name, float absorbance,
                              float concentration, bool unread) {
  if (index < 0 || index >= 5) return;
  PlotPoint& p = standards_[index];
  keep_name(p, name);
  p.absorbance = absorbance;
  p.concentration = concentration;
  p.unread = unread;
  standard_count_ = std::max(standard_count_, index + 1);
}

void PlotPoints::keep_sample(std::string_view name, float absorbance, float concentration,
                             ReadingKind kind, SampleFlag flag) {
  if (!readable(absorbance, kind)) {
    ++unread_;
    return;
  }
  if (!std::isfinite(concentration)) {
    ++without_result_;
    return;
  }
  if (samples_.size() >= kMaxPlottedSamples) {
    ++not_drawn_;
    return;
  }
  PlotPoint p;
  keep_name(p, name);
  p.absorbance = absorbance;
  p.concentration = concentration;
  p.flag = flag;
  samples_.push_back(p);
}

void append_xml_text(std::string& out, std::string_view text) {
  for (char c : text) {
    unsigned char b = static_cast<unsigned char>(c);
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&apos;"; break;
      case '\t': out += ' '; break;
      default:
        out += b < 0x20 || b >= 0x7F ? '?' : c;
        break;
    }
  }
}

bool write_plot(File& file, const PlotPoints& points, const CalibrationFit& fit,
                bool line_fitted, const CalibrationStatistics& statistics,
                const PlotHeading& heading) {
  Document document(file);
  std::string& out = document.text();
  const bool band = line_fitted && statistics.available();
  const Panel main = main_panel(points);
  const Panel residual = residual_panel(main, points, fit, line_fitted, statistics, band);
  const double low_top = low_end_top(statistics, line_fitted);
  // A low end that reaches past the main axis would only repeat it, and
  // one the axis does not reach down to lies away from the calibration.
  const bool low_end = low_top > 0 && low_top < main.x.high && main.x.low <= 0;
  const Panel low = low_panel(points, statistics, low_end ? low_top : 0);
  const Drawn drawn = survey(points, main, line_fitted, band, statistics, low_end);

  std::vector<std::string> caption;
  caption.push_back(line_fitted ? "Line: " + equation_text(fit, heading)
                                : std::string("No calibration line: the points could not be fitted."));
  add_caption_lines(caption, statistics_text(statistics, heading));
  add_caption_lines(caption, counts_text(points));
  if (!low_end) {
    caption.push_back(low_top <= 0 ? "No low-end panel: the limits are not available."
                      : main.x.low > 0 ? "No low-end panel: the concentration axis begins above 0."
                                       : "No low-end panel: 3 x_q lies beyond the concentration axis.");
  }
  // The legend beside the low end, or in two columns where it would be.
  const int entries = legend_rows(drawn);
  const int rows = low_end ? std::max(entries, 1) : std::max((entries + 1) / 2, 1);
  const double legend_left = low_end ? kLegendLeft : kLowBox.left;
  const double legend_top = low_end ? kLegendTop : kLowBox.top - 14;
  const double caption_top =
      low_end ? kCaptionTop : legend_top + kLegendStep * rows + 26;
  const double height =
      std::ceil(caption_top + kCaptionStep * static_cast<double>(caption.size() - 1) + 14);

  std::string size;
  append_fixed(size, height, 0, 0);
  out += kPictureOpening;
  out += "<!DOCTYPE svg PUBLIC \"-//W3C//DTD SVG 1.1//EN\" "
         "\"http://www.w3.org/Graphics/SVG/1.1/DTD/svg11.dtd\">\n"
         "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" width=\"720\" height=\"";
  out += size + "\" viewBox=\"0 0 720 " + size + "\" font-family=\"sans-serif\">\n<title>";
  append_xml_text(out, heading.report_name);
  out += "</title>\n<desc>Calibration plot: concentration (mg/L) across, absorbance up; under "
         "it the residual of each standard, and the low end of the calibration.</desc>\n<defs>";
  append_clip(out, main);
  append_clip(out, residual);
  append_clip(out, low);
  out += "</defs>\n<rect x=\"0\" y=\"0\" width=\"720\" height=\"" + size +
         "\" fill=\"#ffffff\"/>\n";
  append_text(out, kWidth / 2, 26, "middle", fitted(heading_title(heading), kWidth - 20, 15),
              "font-size=\"15\" font-weight=\"bold\"");

  append_axes(out, main, 8, false);
  append_vertical_title(out, (kMainBox.top + kMainBox.bottom) / 2, "Absorbance");
  std::string labels;
  if (band) {
    append_band_path(out, main, statistics, nullptr, true);
    append_limits(out, labels, main, statistics);
  }
  if (line_fitted) append_fit_line(out, main, fit);
  append_points(out, document, main, points, heading, true);
  out += labels;

  append_axes(out, residual, 5, true);
  append_vertical_title(out, (kResidualBox.top + kResidualBox.bottom) / 2, "Residual");
  if (band) append_band_path(out, residual, statistics, &fit, false);
  if (line_fitted)
    append_residuals(out, residual, points, fit);
  else
    append_text(out, kResidualBox.left + 8, kResidualBox.top + 18, "start",
                "No calibration line: no residuals.", "font-size=\"11\"");
  append_text(out, (kMainBox.left + kMainBox.right) / 2, 490, "middle", "Concentration (mg/L)",
              "font-size=\"13\"");

  if (low_end) {
    append_text(out, kLowBox.left, kLowBox.top - 10, "start",
                statistics.x_q_found ? "Low end: 0 to 3 x_q (mg/L)" : "Low end: 0 to 3 x_d (mg/L)",
                "font-size=\"12\"");
    append_axes(out, low, 5, true);
    append_vertical_title(out, (kLowBox.top + kLowBox.bottom) / 2, "Absorbance");
    append_band_path(out, low, statistics, nullptr, false);
    labels.clear();
    append_limits(out, labels, low, statistics);
    append_fit_line(out, low, fit);
    out += "<g clip-path=\"url(#low)\">\n";
    append_points(out, document, low, points, heading, false);
    out += "</g>\n";
    out += labels;
  }

  append_legend(out, drawn, statistics, legend_left, legend_top, rows, 300);
  double y = caption_top;
  for (const std::string& line : caption) {
    append_text(out, kMainBox.left, y, "start", line, "font-size=\"12\"");
    y += kCaptionStep;
  }
  out += "</svg>\n";
  return document.finish();
}

}  // namespace calreg
