// The marks of a picture: the calibration points and samples, each flag in
// a shape and colour of its own, the limits, the line and the residuals.
#include "layouts/plot_drawing.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "layouts/fixed_text.h"

namespace calreg::plot_drawing {

namespace {

// Where each point of a panel is drawn, in pixels: in the main panel a
// point beyond the axes at its edge, in the low end only those inside.
std::vector<std::pair<double, double>> marker_centres(const Panel& panel,
                                                      const PlotPoints& points, bool main) {
  std::vector<std::pair<double, double>> centres;
  auto add = [&](const PlotPoint& p) {
    double x = drawn_at(p.concentration), y = drawn_at(p.absorbance);
    if (!main && !(panel.x.holds(x) && panel.y.holds(y))) return;
    centres.push_back({panel.px(std::clamp(x, panel.x.low, panel.x.high)),
                       panel.py(std::clamp(y, panel.y.low, panel.y.high))});
  };
  for (int i = 0; i < points.standard_count(); ++i) add(points.standards()[i]);
  for (const PlotPoint& p : points.samples()) add(p);
  return centres;
}

bool covers_a_marker(const Box& box, const std::vector<std::pair<double, double>>& centres) {
  // The widest mark reaches 5.5 pixels from its centre, its outline 0.75 more.
  const double reach = 6.5;
  for (auto [x, y] : centres) {
    if (x + reach > box.left && x - reach < box.right && y + reach > box.top &&
        y - reach < box.bottom)
      return true;
  }
  return false;
}

}  // namespace

void append_limits(std::string& out, std::string& labels, const Panel& panel,
                   const CalibrationStatistics& s, const PlotPoints& points, bool main) {
  struct Limit {
    double value;
    std::string_view name;
    std::string_view dashes;
  };
  const Limit limits[] = {{s.x_c, "x_c", "6,3"}, {s.x_q, "x_q", "2,2"}};
  const std::vector<std::pair<double, double>> centres = marker_centres(panel, points, main);
  std::vector<Box> taken;
  // The baselines a label may take: rows down from the top, then up from
  // the bottom.
  const int kRows = 4;
  std::vector<double> baselines;
  for (int row = 0; row < kRows; ++row) baselines.push_back(panel.box.top + 13 + 12 * row);
  for (int row = 0; row < kRows; ++row) baselines.push_back(panel.box.bottom - 5 - 12 * row);
  for (const Limit& limit : limits) {
    if (limit.name == "x_q" && !s.x_q_found) continue;
    if (!panel.x.holds(limit.value)) continue;
    double x = panel.px(limit.value);
    std::string attributes = "stroke=\"#000000\" stroke-dasharray=\"";
    attributes += limit.dashes;
    attributes += "\" stroke-width=\"1.2\"";
    append_line(out, x, panel.box.top, x, panel.box.bottom, attributes);
    double width = text_width(limit.name, kTickFont);
    // The first place that is free of everything, else the first that is
    // free of the other label and the frame.
    bool found = false, left = false;
    Box ground{};
    for (bool marks_count : {true, false}) {
      for (std::size_t i = 0; i < 2 * baselines.size() && !found; ++i) {
        double baseline = baselines[i / 2];
        bool on_left = i % 2 == 1;
        double from = on_left ? x - 3 - width : x + 3;
        Box box{from - 1, baseline - 9, from + width + 1, baseline + 2.5};
        if (box.left < panel.box.left + 1 || box.right > panel.box.right - 1) continue;
        bool clash = false;
        for (const Box& t : taken)
          clash = clash || (box.left < t.right + 2 && t.left < box.right + 2 &&
                            box.top < t.bottom && t.top < box.bottom);
        if (clash || (marks_count && covers_a_marker(box, centres))) continue;
        found = true;
        left = on_left;
        ground = box;
      }
      if (found) break;
    }
    if (!found) continue;  // no room at all: the legend still names the line
    taken.push_back(ground);
    // On a light ground, so that the band under it leaves it readable.
    double baseline = ground.bottom - 2.5;
    labels += "<rect ";
    append_box(labels, Box{ground.left, baseline - 9, ground.right, baseline + 2});
    labels += " fill=\"#ffffff\" fill-opacity=\"0.8\"/>\n";
    append_text(labels, left ? x - 3 : x + 3, baseline, left ? "end" : "start", limit.name,
                "font-size=\"11\"");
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
    // Without a concentration: counted, never kept for drawing.
    case SampleFlag::comma:
    case SampleFlag::no_line:
    case SampleFlag::no_reading: break;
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
    case Mark::count: break;
  }
  return kBlack;
}

// A path through `points` (pairs of offsets from x, y), closed or not.
void append_path(std::string& out, double x, double y, std::initializer_list<double> points,
                 bool closed, std::string_view moves) {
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
    case Mark::above_range:
    case Mark::count: append_path(out, x, y, {-4.5, -4.5, 4.5, -4.5, 4.5, 4.5, -4.5, 4.5}, true); break;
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

// A filled arrowhead with its tip on the panel's edge at x, y, pointing
// the way (dx, dy) the point lies beyond it, in the colour of its flag;
// it stays inside the panel. Filled, it is never taken for the outline of
// an ND triangle.
std::string_view append_beyond(std::string& out, double x, double y, double dx, double dy,
                               std::string_view colour) {
  double length = std::sqrt(dx * dx + dy * dy);
  dx /= length;
  dy /= length;
  const double depth = 9, half = 4.5;
  double bx = x - dx * depth, by = y - dy * depth;
  append_path(out, 0, 0, {x, y, bx - dy * half, by + dx * half, bx + dy * half, by - dx * half},
              true);
  out += " fill=\"";
  out += colour;
  out += "\" stroke-width=\"1\" stroke=\"";
  out += colour;
  out += '"';
  return "path";
}

std::string point_title(const PlotPoint& p, const PlotHeading& heading, bool outside) {
  // A field without a usable number is n/a, as in the results file: the
  // 0 it is drawn at is no value of the report.
  std::string title = p.name;
  title += p.unread ? ": no usable reading, drawn at 0; absorbance " : ": absorbance ";
  if (std::isfinite(p.absorbance))
    append_fixed(title, p.absorbance, 0, heading.abs_precision);
  else
    title += "n/a";
  title += ", concentration ";
  if (std::isfinite(p.concentration)) {
    append_fixed(title, p.concentration, 0, heading.conc_precision);
    title += " mg/L";
  } else {
    title += "n/a";
  }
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
// filled arrowhead at the edge, and every point has its title; in the low-end
// panel only the points inside it are drawn, without titles.
void append_point(std::string& out, const Panel& panel, const PlotPoint& p, Mark mark,
                  const PlotHeading& heading, bool main) {
  double x = drawn_at(p.concentration), y = drawn_at(p.absorbance);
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
    double r = drawn_at(p.absorbance) - line_at(fit, drawn_at(p.concentration));
    if (!std::isfinite(r)) continue;
    double x = panel.px(std::clamp(drawn_at(p.concentration), panel.x.low, panel.x.high));
    double y = panel.py(std::clamp(r, panel.y.low, panel.y.high));
    append_line(out, x, panel.py(0), x, y, "stroke=\"#0072B2\"");
    close_mark(out, append_mark(out, standard_mark(p), x, y), nullptr);
  }
}

}  // namespace calreg::plot_drawing
