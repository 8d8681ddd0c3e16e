// The parts a picture is drawn from, shared by the files that draw it: the
// page's boxes and colours, the panels and their ticks, the marks, and the
// document the SVG is written into.
#pragma once

#include <cmath>
#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "calibration/statistics.h"
#include "layouts/plot.h"
#include "platform/host.h"
#include "platform/text_streams.h"

namespace calreg::plot_drawing {

inline constexpr double kWidth = 720;


struct Box {
  double left, top, right, bottom;
  double width() const { return right - left; }
  double height() const { return bottom - top; }
};

inline constexpr Box kMainBox{96, 44, 690, 364};
inline constexpr Box kResidualBox{96, 376, 690, 456};
inline constexpr Box kLowBox{96, 532, 386, 712};
inline constexpr double kLegendLeft = 430;
inline constexpr double kLegendTop = 536;
inline constexpr double kLegendStep = 15;
inline constexpr double kCaptionTop = 752;
inline constexpr double kCaptionStep = 15;
inline constexpr double kTickFont = 11;
inline constexpr double kCaptionFont = 12;
inline constexpr int kBandSteps = 60;
// A character's width as a share of the font size: more than the average
// of a sans-serif font, so that estimates err on the wide side.
inline constexpr double kCharWidth = 0.65;
// Pixel coordinates are held to this, so that a steep line or band
// outside the area still gives numbers every renderer takes.
inline constexpr double kPixelLimit = 100000;
// Fixed notation longer than this gives way to scientific notation.
inline constexpr std::size_t kMaxFixedLabel = 8;

// The Okabe-Ito palette, safe for colour-blind readers.
inline constexpr std::string_view kBlue = "#0072B2";
inline constexpr std::string_view kSkyBlue = "#56B4E9";
inline constexpr std::string_view kGreen = "#009E73";
inline constexpr std::string_view kVermillion = "#D55E00";
inline constexpr std::string_view kOrange = "#E69F00";
inline constexpr std::string_view kPurple = "#CC79A7";
inline constexpr std::string_view kBlack = "#000000";
inline constexpr std::string_view kGrid = "#E4E4E4";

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

struct Ticks {
  std::vector<double> values;
  std::vector<std::string> labels;
};

// Where a point's field is drawn: a field without a usable number at 0.
inline double drawn_at(float value) { return std::isfinite(value) ? value : 0.0; }

// The marks, each with a shape of its own. A sample flagged COMMA, NOCAL
// or NOREAD has no concentration and is counted, never drawn.
enum class Mark {
  standard,
  unread_standard,
  sample,
  not_detected,
  below_loq,
  above_range,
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

// Shapes (plot_shapes.cpp).
// `name` without what follows a NUL and without trailing white space.
std::string_view trimmed(std::string_view name);
double text_width(std::string_view text, double font_size);
void append_pixel(std::string& out, double value);
std::string value_text(double value, int precision);
void append_line(std::string& out, double x1, double y1, double x2, double y2,
                 std::string_view attributes);
void append_text(std::string& out, double x, double y, std::string_view anchor,
                 std::string_view text, std::string_view extra = {});
// A title up the left edge, centred on `middle`.
void append_vertical_title(std::string& out, double middle, std::string_view text);
// `text` in at most `width` pixels at `font_size`: cut, with "...", when
// it would be wider.
std::string fitted(std::string text, double width, double font_size);
// A rectangle's position and size as attributes.
void append_box(std::string& out, const Box& box);
void append_clip(std::string& out, const Panel& panel);
void append_frame(std::string& out, const Box& box);
// Grid lines at the ticks, and the tick labels left of the box (y) and,
// when `x_labels`, under it (x).
void append_axes(std::string& out, const Panel& panel, int wanted_y, bool x_labels);
void append_band_path(std::string& out, const Panel& panel, const CalibrationStatistics& s,
                      const CalibrationFit* about, bool titled);

// Panels (plot_panels.cpp).
Extent calibration_extent(const PlotPoints& points, bool concentration);
Panel main_panel(const PlotPoints& points);
// The prediction band of the statistics at concentration x: its edge on
// the side of `sign` (+1 above, -1 below).
double band_edge(const CalibrationStatistics& s, double x, double sign);
double line_at(const CalibrationFit& fit, double x);
// The top of the low end: about three times x_q (or x_d when x_q is not
// known); 0 when there is no low end to show.
double low_end_top(const CalibrationStatistics& s, bool line_fitted);
Panel low_panel(const PlotPoints& points, const CalibrationStatistics& s, double top);
// The residuals of the standards about the drawn line, and the band's
// half-width about it: the residual panel's scale, symmetric about 0.
Panel residual_panel(const Panel& main, const PlotPoints& points, const CalibrationFit& fit,
                     bool line_fitted, const CalibrationStatistics& s, bool band);
// The next step of the 1, 2, 5 series at or above `raw`.
double nice_step(double raw);
int step_exponent(double step);
// `value` in scientific notation with `decimals` digits after the point,
// the exponent without its plus sign and leading zeros: "1.5e30", "2e-14".
std::string scientific_text(double value, int decimals);
// The labels of ticks `step` apart: fixed notation when every label fits
// in kMaxFixedLabel characters, else scientific notation; one notation and
// as many digits in every label, as many as the step needs, so that no two
// labels read alike.
std::vector<std::string> tick_labels(const std::vector<double>& values, double step);
// Ticks over `range` drawn across `pixels`, about `wanted` of them, spaced
// so that their labels keep apart: along the axis by their width
// (`across` true: an x axis) or by their height.
Ticks make_ticks(const Range& range, double pixels, int wanted, bool across);

// Marks (plot_marks.cpp).
// The dashed lines of x_c and x_q across a panel, each labelled right or
// left of its line in a row at the top, else at the bottom, where the
// label keeps off the other label, the frame and every point of the panel
// (`main`: the points beyond it sit at its edge). The labels go to
// `labels`, to be drawn above the points.
void append_limits(std::string& out, std::string& labels, const Panel& panel,
                   const CalibrationStatistics& s, const PlotPoints& points, bool main);
void append_fit_line(std::string& out, const Panel& panel, const CalibrationFit& fit);
Mark sample_mark(SampleFlag flag);
std::string_view mark_colour(Mark mark);
// A path through `points` (pairs of offsets from x, y), closed or not.
void append_path(std::string& out, double x, double y, std::initializer_list<double> points,
                 bool closed, std::string_view moves = {});
void append_circle(std::string& out, double x, double y, double r);
// The opening of the element that draws `mark` at x, y, without its end;
// returns the element's name.
std::string_view append_mark(std::string& out, Mark mark, double x, double y);
// A filled arrowhead with its tip on the panel's edge at x, y, pointing
// the way (dx, dy) the point lies beyond it; it stays inside the panel.
std::string_view append_beyond(std::string& out, double x, double y, double dx, double dy,
                               std::string_view colour);
std::string point_title(const PlotPoint& p, const PlotHeading& heading, bool outside);
void close_mark(std::string& out, std::string_view element, const std::string* title);
// One point of a panel: in the main panel, a point beyond the axes is a
// filled arrowhead at the edge, and every point has its title; in the low-end
// panel only the points inside it are drawn, without titles.
void append_point(std::string& out, const Panel& panel, const PlotPoint& p, Mark mark,
                  const PlotHeading& heading, bool main);
Mark standard_mark(const PlotPoint& p);
// The calibration points, then the samples above them: an outline around
// a point never hides the filled point under it.
void append_points(std::string& out, Document& document, const Panel& panel,
                   const PlotPoints& points, const PlotHeading& heading, bool main);
// What the picture will show, for its legend and layout.
Drawn survey(const PlotPoints& points, const Panel& main, bool line_fitted, bool band,
             const CalibrationStatistics& s, bool low_end);
// The residual panel's marks: each standard's residual about the drawn
// line, on a stem from 0.
void append_residuals(std::string& out, const Panel& panel, const PlotPoints& points,
                      const CalibrationFit& fit);

// Legend (plot_legend.cpp).
std::string equation_text(const CalibrationFit& fit, const PlotHeading& heading);
// A limit at the report's precision, or with three significant digits
// where that would show fewer: a limit never reads 0 unless it is 0.
std::string limit_text(double value, int precision);
std::string statistics_text(const CalibrationStatistics& s, const PlotHeading& heading);
std::string counts_text(const PlotPoints& points);
std::string heading_title(const PlotHeading& heading);
// The caption's lines: a text of several parts ("; " between them) is
// broken between parts where it would be wider than the page.
void add_caption_lines(std::vector<std::string>& lines, const std::string& text);
int legend_rows(const Drawn& drawn);
void append_legend(std::string& out, const Drawn& drawn, const CalibrationStatistics& s,
                   double left, double top, int rows, double column);

}  // namespace calreg::plot_drawing
