// The calibration picture as SVG 1.1. Coordinates are computed in double
// and written with two decimals; every text from the report is escaped.
// The axes span the calibration and the samples up to 1.5 times the top
// standard, so that one wild sample cannot squash the calibration: a
// sample beyond them is drawn on the edge as a triangle pointing out.
#include "report/plot.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "report/writer.h"

namespace calreg {

namespace {

// The page and the plotting area inside it, in pixels.
constexpr double kWidth = 720;
// The plotting area. append_axes and the clip path in write_plot repeat these figures as literals
// (x 90, y 60, width 600, height 360), so a change here must be made there as well.
constexpr double kLeft = 90;
constexpr double kRight = 690;
constexpr double kTop = 60;
constexpr double kBottom = 420;
constexpr int kBandSteps = 60;
constexpr int kMaxTicks = 12;
// Pixel coordinates are held to this, so that a steep line or band
// outside the area still gives numbers every renderer takes.
constexpr double kPixelLimit = 100000;

constexpr std::string_view kStandardColour = "#1f4e99";
constexpr std::string_view kSampleColour = "#2a8a3a";
constexpr std::string_view kFlaggedColour = "#c0301f";

// Cuts the text at its first NUL, then drops trailing white space; leading blanks stay. "A12  "
// gives "A12", and a text of blanks alone gives an empty view, which heading_title takes as
// absent.
std::string_view trimmed(std::string_view name) {
  std::size_t end = name.find('\0');
  if (end != std::string_view::npos) name = name.substr(0, end);
  while (!name.empty() && (name.back() == ' ' || name.back() == '\t' || name.back() == '\n' ||
                           name.back() == '\r' || name.back() == '\v' || name.back() == '\f'))
    name.remove_suffix(1);
  return name;
}

// A name too long for the array is cut, and the terminator is written in either case, because
// point_title reads the name back as a C string.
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
  // clear() empties the string without replacing it, so a reference taken from text() stays good
  // across a flush and the writer can go on appending.
  void flush_if_full() {
    if (text_.size() >= kTextBlockSize) flush();
  }
  // Must be called once the last text is in: there is no destructor to write the rest, and a
  // failed write is reported only here.
  bool finish() {
    flush();
    return ok_;
  }

 private:
  // After one failed write ok_ stays false and later text is thrown away, so nothing is written
  // after a gap and the text still does not pile up.
  void flush() {
    if (ok_ && !text_.empty()) ok_ = file_.write(text_.data(), text_.size());
    text_.clear();
  }

  File& file_;
  std::string text_;
  bool ok_ = true;
};

// NaN and infinity have no form in an SVG number, so they are written as 0; the finite rest is
// held to the pixel limit.
void append_number(std::string& out, double value, int precision) {
  if (!std::isfinite(value)) value = 0;
  value = std::clamp(value, -kPixelLimit, kPixelLimit);
  append_fixed(out, value, 0, precision);
}

void append_pixel(std::string& out, double value) { append_number(out, value, 2); }

std::string value_text(double value, int precision) {
  std::string text;
  append_fixed(text, value, 0, precision);
  return text;
}

// One axis: the range of values it spans.
struct Range {
  double low = 0;
  double high = 1;

  // Only widens. On a default Range it would keep 0 to 1 inside, which is why calibration_extent
  // sets the first value outright.
  void include(double v) {
    if (!std::isfinite(v)) return;
    low = std::min(low, v);
    high = std::max(high, v);
  }
  double span() const { return high - low; }
};

struct Frame {
  Range x;
  Range y;

  // Linear map from value to pixel. With x from 0 to 10, the value 5 gives 90 + 0.5 * 600 = 390.
  // The span must not be zero; make_frame sees to that.
  double px(double v) const { return kLeft + (v - x.low) / x.span() * (kRight - kLeft); }
  // Subtracts from the bottom because SVG pixels grow downwards: with y from 0 to 1, the value
  // 0.25 gives 420 - 0.25 * 360 = 330.
  double py(double v) const { return kBottom - (v - y.low) / y.span() * (kBottom - kTop); }
};

// The calibration's own range of one coordinate, and how far samples may
// widen it: up to 1.5 times its top, and as far below its bottom.
struct Extent {
  Range range;
  double limit_low = 0;
  double limit_high = 0;
};

// Standards at 0, 2, 4, 6 and 8 give the range 0 to 8 and let samples widen it to between -4 and
// 12. Standards whose value is not finite are passed over.
Extent calibration_extent(const PlotPoints& points, bool concentration) {
  Extent extent;
  bool any = false;
  for (int i = 0; i < points.standard_count(); ++i) {
    const PlotPoint& p = points.standards()[i];
    double v = concentration ? p.concentration : p.absorbance;
    if (!std::isfinite(v)) continue;
    // The first finite value replaces the default 0 to 1, so that standards from 2 to 8 do not
    // drag 0 into the range.
    if (!any) extent.range = {v, v};
    extent.range.include(v);
    any = true;
  }
  if (!any) extent.range = {0, 1};
  double top = extent.range.high;
  double span = extent.range.span();
  // With all standards at one value the span is zero and would leave samples no room below, so the
  // value's own size, at least 1, stands in for it.
  if (span <= 0) span = std::max(std::fabs(top), 1.0);
  // For a negative top, 1.5 times it would lie below the top itself, so half the span is added
  // instead. This keeps limit_low below limit_high, as std::clamp needs.
  extent.limit_high = top > 0 ? 1.5 * top : top + 0.5 * span;
  extent.limit_low = extent.range.low - 0.5 * span;
  return extent;
}

// The order matters: samples widen the range first, then an empty range is opened, and the margin
// comes last. With standards from 0 to 8 and a sample at 20, the sample counts as 12, and the axis
// runs from -0.6 to 12.6.
Frame make_frame(const PlotPoints& points) {
  Extent xs = calibration_extent(points, true);
  Extent ys = calibration_extent(points, false);
  Frame frame{xs.range, ys.range};
  for (const PlotPoint& p : points.samples()) {
    frame.x.include(std::clamp(static_cast<double>(p.concentration), xs.limit_low, xs.limit_high));
    frame.y.include(std::clamp(static_cast<double>(p.absorbance), ys.limit_low, ys.limit_high));
  }
  for (Range* r : {&frame.x, &frame.y}) {
    double span = r->span();
    // Written as a negation so that a NaN span is caught too. A zero span would make px and py
    // divide by zero.
    if (!(span > 0) || !std::isfinite(span)) {
      double middle = std::isfinite(r->low) ? r->low : 0;
      // A lone value 4 becomes the range 2 to 6, and a lone 0 becomes -0.5 to 0.5.
      double half = std::max(std::fabs(middle) * 0.5, 0.5);
      *r = {middle - half, middle + half};
      span = r->span();
    }
    // Both margins use the span measured before either end moves, so they are equal. They keep the
    // outermost standards off the border.
    r->low -= 0.05 * span;
    r->high += 0.05 * span;
  }
  return frame;
}

// A step of 1, 2 or 5 times a power of ten that gives five to ten ticks.
double tick_step(const Range& range) {
  // The step is never less than about a sixth of the span. A span of 13.2 gives raw 2.2 and power
  // 1; 1 and 2 are too small, so the step is 5.
  double raw = range.span() / 6;
  double power = std::pow(10.0, std::floor(std::log10(raw)));
  for (double m : {1.0, 2.0, 5.0, 10.0}) {
    if (m * power >= raw) return m * power;
  }
  // Reached only if rounding in log10 or pow leaves the power a shade too small for the loop.
  return 10 * power;
}

int tick_decimals(double step) {
  // The small addend keeps a power of ten whose logarithm comes out just below a whole number from
  // gaining a decimal. Step 0.05 gives 2 decimals; steps of 1 and more give 0 through the clamp.
  int decimals = static_cast<int>(-std::floor(std::log10(step) + 1e-9));
  return std::clamp(decimals, 0, 12);
}

// The attributes go out as they are, unescaped, so they must be well-formed and must not carry
// text from the report.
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

// Only the text itself is escaped. The anchor and the extra attributes are copied raw, and callers
// pass fixed strings for them.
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

void append_axes(std::string& out, const Frame& frame) {
  out += "<rect x=\"90\" y=\"60\" width=\"600\" height=\"360\" fill=\"none\" "
         "stroke=\"#000000\"/>\n<g font-size=\"11\">\n";
  const Range* ranges[] = {&frame.x, &frame.y};
  for (int axis = 0; axis < 2; ++axis) {
    const Range& range = *ranges[axis];
    double step = tick_step(range);
    int decimals = tick_decimals(step);
    // Number of the first multiple of the step at or above the low end: low -0.6 with step 5
    // starts at 0.
    double first = std::ceil(range.low / step);
    for (int i = 0; i <= kMaxTicks; ++i) {
      // Multiplied afresh for each tick rather than summed, so rounding errors do not build up
      // along the axis.
      double v = (first + i) * step;
      if (v > range.high) break;
      if (std::fabs(v) < step * 1e-9) v = 0;  // no "-0.0"
      std::string label = value_text(v, decimals);
      if (axis == 0) {
        double x = frame.px(v);
        append_line(out, x, kBottom, x, kBottom + 5, "stroke=\"#000000\"");
        append_text(out, x, kBottom + 18, "middle", label);
      } else {
        double y = frame.py(v);
        append_line(out, kLeft - 5, y, kLeft, y, "stroke=\"#000000\"");
        append_text(out, kLeft - 8, y + 4, "end", label);
      }
    }
  }
  out += "</g>\n";
  append_text(out, (kLeft + kRight) / 2, kBottom + 38, "middle", "Concentration (mg/L)",
              "font-size=\"13\"");
  // Rotated about its own anchor point; y 240 is the middle of the plotting area, between 60 and
  // 420.
  out += "<text x=\"24\" y=\"240\" text-anchor=\"middle\" font-size=\"13\" "
         "transform=\"rotate(-90 24 240)\">Absorbance</text>\n";
}

// Needs available statistics, which write_plot checks first: the formula divides by the point
// count and by qxx. Both edges are sampled at 61 places and joined into one closed shape.
void append_band(std::string& out, const Frame& frame, const CalibrationStatistics& s) {
  auto edge = [&](double x, double sign) {
    double d = x - s.mean_x;
    // Half the width of the prediction interval for one new reading. It is narrowest at mean_x,
    // where five points make the root sqrt(1.2), about 1.095, and grows with the distance from
    // there.
    double half = s.t2 * s.s_y * std::sqrt(1 + 1.0 / s.points + d * d / s.qxx);
    return s.intercept + s.slope * x + sign * half;
  };
  out += "<path clip-path=\"url(#area)\" fill=\"";
  out += kStandardColour;
  out += "\" fill-opacity=\"0.12\" stroke=\"none\" d=\"";
  for (int side = 0; side < 2; ++side) {
    for (int i = 0; i <= kBandSteps; ++i) {
      // The second side runs backwards, from right to left, so the lower edge starts where the
      // upper one ended and the outline does not cross itself.
      int step = side == 0 ? i : kBandSteps - i;
      double x = frame.x.low + frame.x.span() * step / kBandSteps;
      out += i == 0 && side == 0 ? "M" : " L";
      append_pixel(out, frame.px(x));
      out += ' ';
      append_pixel(out, frame.py(edge(x, side == 0 ? 1 : -1)));
    }
  }
  out += " Z\"><title>";
  append_xml_text(out, confidence_percent(s.alpha) + " % prediction band");
  out += "</title></path>\n";
}

void append_limit(std::string& out, const Frame& frame, double value, std::string_view name) {
  // A limit off the axis is left out rather than moved to the edge, where it would show a false
  // value. The negated test also turns away NaN.
  if (!(value >= frame.x.low && value <= frame.x.high)) return;
  double x = frame.px(value);
  append_line(out, x, kTop, x, kBottom,
              "stroke=\"#7a3c99\" stroke-dasharray=\"6,4\" stroke-width=\"1.2\"");
  append_text(out, x + 3, kTop + 14, "start", name, "font-size=\"11\" fill=\"#7a3c99\"");
}

// Two points at the ends of the x axis are enough for a straight line. Their y may lie far outside
// the frame, so the clip path cuts the line at the area's border.
void append_fit_line(std::string& out, const Frame& frame, const CalibrationFit& fit) {
  double slope = fit.slope, intercept = fit.intercept;
  append_line(out, frame.px(frame.x.low), frame.py(intercept + slope * frame.x.low),
              frame.px(frame.x.high), frame.py(intercept + slope * frame.x.high),
              "clip-path=\"url(#area)\" stroke=\"#1f4e99\" stroke-width=\"1.5\"");
}

// Builds the text a viewer can show as a tooltip. It is returned unescaped, so the caller must
// pass it through append_xml_text.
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

void append_standard(std::string& out, const Frame& frame, const PlotPoint& p,
                     const PlotHeading& heading) {
  out += "<circle cx=\"";
  // The frame already spans every finite standard, so the clamp only matters for an infinite
  // value, which it puts on the edge.
  append_pixel(out, frame.px(std::clamp(static_cast<double>(p.concentration), frame.x.low,
                                        frame.x.high)));
  out += "\" cy=\"";
  append_pixel(out, frame.py(std::clamp(static_cast<double>(p.absorbance), frame.y.low,
                                        frame.y.high)));
  out += "\" r=\"5\" stroke=\"";
  out += kStandardColour;
  out += "\" stroke-width=\"1.5\" fill=\"";
  // A hollow circle marks a standard without a reading; counts_text explains the sign under the
  // picture.
  out += p.unread ? std::string_view("#ffffff") : kStandardColour;
  out += "\"><title>";
  append_xml_text(out, point_title(p, heading, false));
  out += "</title></circle>\n";
}

// A sample inside the frame is an open circle; one beyond it a triangle on
// the edge, pointing the way it lies.
void append_sample(std::string& out, const Frame& frame, const PlotPoint& p,
                   const PlotHeading& heading) {
  double x = p.concentration, y = p.absorbance;
  double cx = std::clamp(x, frame.x.low, frame.x.high);
  double cy = std::clamp(y, frame.y.low, frame.y.high);
  // An exact comparison is right here, since clamp returns a value inside the range unchanged.
  bool outside = cx != x || cy != y;
  double px = frame.px(cx), py = frame.py(cy);
  std::string_view colour = p.flag == SampleFlag::none ? kSampleColour : kFlaggedColour;
  std::string_view tag = outside ? "polygon" : "circle";
  if (!outside) {
    out += "<circle cx=\"";
    append_pixel(out, px);
    out += "\" cy=\"";
    append_pixel(out, py);
    out += "\" r=\"3.5\" fill=\"none\" stroke-width=\"1.2\" stroke=\"";
  } else {
    // The direction outwards, one axis at a time; a sample beyond a corner gets both parts and
    // points diagonally. Dividing by the length makes it a unit vector, so the triangle has the
    // same size in every direction.
    double dx = x > frame.x.high ? 1 : x < frame.x.low ? -1 : 0;
    double dy = y > frame.y.high ? -1 : y < frame.y.low ? 1 : 0;  // pixels grow down
    double length = std::sqrt(dx * dx + dy * dy);
    dx /= length;
    dy /= length;
    const double tip = 7, base = 4;
    // The tip, then the two base corners at right angles to the direction. For a sample off to the
    // right the corners are (px + 7, py), (px, py + 4) and (px, py - 4), so the base sits on the
    // edge.
    double points[6] = {px + dx * tip, py + dy * tip, px - dy * base, py + dx * base,
                        px + dy * base, py - dx * base};
    out += "<polygon points=\"";
    for (int i = 0; i < 6; ++i) {
      // Gives "x,y x,y x,y": a comma before each y, a space before each x but the first.
      if (i) out += i % 2 ? ',' : ' ';
      append_pixel(out, points[i]);
    }
    out += "\" fill=\"none\" stroke-width=\"1.2\" stroke=\"";
  }
  out += colour;
  out += "\"><title>";
  append_xml_text(out, point_title(p, heading, outside));
  out += "</title></";
  out += tag;
  out += ">\n";
}

std::string equation_text(const CalibrationFit& fit, const PlotHeading& heading) {
  std::string text = "y = ";
  append_fixed(text, fit.slope, 0, heading.conc_precision);
  text += "x ";
  // The sign is written apart and the intercept without it, so -0.012 reads "- 0.012" and not "+
  // -0.012".
  text += fit.intercept < 0 ? '-' : '+';
  text += ' ';
  append_fixed(text, std::fabs(static_cast<double>(fit.intercept)), 0, heading.abs_precision);
  text += " (r = ";
  append_fixed(text, fit.correlation, 0, heading.conc_precision);
  text += ')';
  return text;
}

// Without statistics the reason takes the place of the figures. x_q can be missing even when x_c
// is there, and is then named as not available.
std::string statistics_text(const CalibrationStatistics& s, const PlotHeading& heading) {
  if (!s.available())
    return "Statistics: not available (" + std::string(gap_text(s.gap)) + ")";
  std::string text = "Band: " + confidence_percent(s.alpha) + " % prediction interval; x_c = " +
                     value_text(s.x_c, heading.conc_precision) + " mg/L, x_q = ";
  text += s.x_q_found ? value_text(s.x_q, heading.conc_precision) + " mg/L" : "not available";
  return text;
}

std::string counts_text(const PlotPoints& points) {
  std::string text = "Samples drawn: " + std::to_string(points.samples().size());
  if (points.samples_not_drawn())
    text += "; " + std::to_string(points.samples_not_drawn()) + " more not drawn";
  if (points.samples_unread())
    text += "; " + std::to_string(points.samples_unread()) + " without a reading, not drawn";
  int hollow = 0;
  // Adds the flags as 0 or 1.
  for (int i = 0; i < points.standard_count(); ++i) hollow += points.standards()[i].unread;
  if (hollow) text += "; " + std::to_string(hollow) + " standard(s) without a reading (hollow)";
  return text;
}

// An empty batch or date drops out together with its comma. The title is still unescaped here;
// append_text escapes it.
std::string heading_title(const PlotHeading& heading) {
  std::string title = heading.report_name;
  std::string_view batch = trimmed(heading.batch), date = trimmed(heading.date);
  if (!batch.empty()) title += ", batch " + std::string(batch);
  if (!date.empty()) title += ", " + std::string(date);
  return title;
}

// Positions and colours are literals: the colours repeat the constants for standards, samples and
// flagged samples and must be changed with them. The row lies below the last text line, which
// write_plot puts at y 516.
void append_legend(std::string& out) {
  out += "<g font-size=\"11\">\n<circle cx=\"96\" cy=\"540\" r=\"4\" fill=\"#1f4e99\"/>"
         "<text x=\"104\" y=\"544\">standard</text>\n"
         "<circle cx=\"186\" cy=\"540\" r=\"3.5\" fill=\"none\" stroke=\"#2a8a3a\"/>"
         "<text x=\"194\" y=\"544\">sample</text>\n"
         "<circle cx=\"266\" cy=\"540\" r=\"3.5\" fill=\"none\" stroke=\"#c0301f\"/>"
         "<text x=\"274\" y=\"544\">flagged sample</text>\n"
         "<polygon points=\"386,536 394,540 386,544\" fill=\"none\" stroke=\"#2a8a3a\"/>"
         "<text x=\"400\" y=\"544\">beyond the axes</text>\n</g>\n";
}

}  // namespace

// Room for the most samples keep_sample accepts is taken at once, so storing them later does not
// allocate.
PlotPoints::PlotPoints() { samples_.reserve(kMaxPlottedSamples); }

void PlotPoints::clear() {
  // The slots are reset too, not just the count: add_standard may skip an index, and the skipped
  // slot would otherwise show an earlier report's standard.
  for (PlotPoint& p : standards_) p = PlotPoint{};
  standard_count_ = 0;
  samples_.clear();
  not_drawn_ = 0;
  unread_ = 0;
}

void PlotPoints::add_standard(int index, std::string_view name, float absorbance,
                              float concentration, bool unread) {
  // An index without a slot is ignored without a word.
  if (index < 0 || index >= 5) return;
  PlotPoint& p = standards_[index];
  keep_name(p, name);
  p.absorbance = absorbance;
  p.concentration = concentration;
  p.unread = unread;
  // The count is the highest index set plus one, not the number of calls: index 3 alone gives 4,
  // and slots 0 to 2 then count with their default values.
  standard_count_ = std::max(standard_count_, index + 1);
}

void PlotPoints::keep_sample(std::string_view name, float absorbance, float concentration,
                             ReadingKind kind, SampleFlag flag) {
  // Tested before the limit, so that a sample without a reading counts as unread even when the
  // picture is full. A sample is thus either stored or in exactly one of the two counts.
  if (!drawable(absorbance, concentration, kind)) {
    ++unread_;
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

// SVG paints in document order, so the order of the calls is the layering: axes, band, limits and
// line first, then the standards, and the samples on top. False means that a write failed, and the
// file may then hold part of the picture.
bool write_plot(File& file, const PlotPoints& points, const CalibrationFit& fit,
                bool line_fitted, const CalibrationStatistics& statistics,
                const PlotHeading& heading) {
  Document document(file);
  std::string& out = document.text();
  const Frame frame = make_frame(points);

  out += kPictureOpening;
  out += "<!DOCTYPE svg PUBLIC \"-//W3C//DTD SVG 1.1//EN\" "
         "\"http://www.w3.org/Graphics/SVG/1.1/DTD/svg11.dtd\">\n"
         "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" width=\"720\" "
         "height=\"560\" viewBox=\"0 0 720 560\" font-family=\"sans-serif\">\n<title>";
  append_xml_text(out, heading.report_name);
  out += "</title>\n<desc>Calibration plot: concentration (mg/L) across, absorbance up."
         "</desc>\n<defs><clipPath id=\"area\"><rect x=\"90\" y=\"60\" width=\"600\" "
         "height=\"360\"/></clipPath></defs>\n"
         "<rect x=\"0\" y=\"0\" width=\"720\" height=\"560\" fill=\"#ffffff\"/>\n";
  append_text(out, kWidth / 2, 32, "middle", heading_title(heading),
              "font-size=\"15\" font-weight=\"bold\"");
  append_axes(out, frame);
  // The band and limits need both a line and statistics; the line below needs only the fit, so it
  // is drawn even when the statistics are not available.
  if (line_fitted && statistics.available()) {
    append_band(out, frame, statistics);
    append_limit(out, frame, statistics.x_c, "x_c");
    if (statistics.x_q_found) append_limit(out, frame, statistics.x_q, "x_q");
  }
  if (line_fitted) append_fit_line(out, frame, fit);
  for (int i = 0; i < points.standard_count(); ++i)
    append_standard(out, frame, points.standards()[i], heading);
  for (const PlotPoint& p : points.samples()) {
    append_sample(out, frame, p, heading);
    // Checked after each sample because the samples are the part that grows with the report; the
    // rest is short and waits for the next flush.
    document.flush_if_full();
  }
  // Three text lines, 16 pixels apart, at y 484, 500 and 516, between the axis title at 458 and
  // the legend.
  double y = kBottom + 64;
  append_text(out, kLeft, y, "start",
              line_fitted ? "Line: " + equation_text(fit, heading)
                          : std::string("No calibration line: the points could not be fitted."),
              "font-size=\"12\"");
  append_text(out, kLeft, y + 16, "start", statistics_text(statistics, heading),
              "font-size=\"12\"");
  append_text(out, kLeft, y + 32, "start", counts_text(points), "font-size=\"12\"");
  append_legend(out);
  out += "</svg>\n";
  return document.finish();
}

}  // namespace calreg
