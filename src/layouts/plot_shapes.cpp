// The drawing of a picture: lines, texts, boxes, frames, axes and the
// prediction band, as SVG elements.
#include "layouts/plot_drawing.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "layouts/fixed_text.h"

namespace calreg::plot_drawing {

// Cuts at the first NUL before stripping blanks, so that "AB  " followed by a NUL and leftover
// bytes comes out as "AB"; in the other order the blanks before the NUL would stay. Leading blanks
// are kept. The result is a view into the caller's storage and lives no longer than it.
std::string_view trimmed(std::string_view name) {
  std::size_t end = name.find('\0');
  if (end != std::string_view::npos) name = name.substr(0, end);
  while (!name.empty() && (name.back() == ' ' || name.back() == '\t' || name.back() == '\n' ||
                           name.back() == '\r' || name.back() == '\v' || name.back() == '\f'))
    name.remove_suffix(1);
  return name;
}

// An estimate from the number of bytes, not from glyphs: a UTF-8 character of two bytes counts as
// two. fitted() divides by the same product, so the two agree.
double text_width(std::string_view text, double font_size) {
  return static_cast<double>(text.size()) * font_size * kCharWidth;
}

void append_pixel(std::string& out, double value) {
  // Has to come before the clamp: a NaN compares false with both limits and would pass through
  // std::clamp unchanged into the attribute.
  if (!std::isfinite(value)) value = 0;
  append_fixed(out, std::clamp(value, -kPixelLimit, kPixelLimit), 0, 2);
}

// Unlike append_pixel, this neither clamps the value nor replaces one that is not finite.
std::string value_text(double value, int precision) {
  std::string text;
  append_fixed(text, value, 0, precision);
  return text;
}

// `attributes` goes out as it stands, so the caller passes finished markup with its values quoted
// and escaped.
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

// Only `text` is escaped. `anchor` and `extra` are copied raw, and `extra` brings its own
// attribute names and quotes; an empty one adds no blank.
void append_text(std::string& out, double x, double y, std::string_view anchor,
                 std::string_view text, std::string_view extra) {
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
  // The pivot of the rotation repeats the text's own x and y, 18 and `middle`, so the title turns
  // in place. Changing one pair without the other would swing it away from the edge.
  out += "\" text-anchor=\"middle\" font-size=\"12\" transform=\"rotate(-90 18 ";
  append_pixel(out, middle);
  out += ")\">";
  append_xml_text(out, text);
  out += "</text>\n";
}

// `text` in at most `width` pixels at `font_size`: cut, with "...", when
// it would be wider.
std::string fitted(std::string text, double width, double font_size) {
  const double room = width / (font_size * kCharWidth);
  // The range is tested before the cast, because converting a NaN, a negative or a far too large
  // double to an integer is undefined; a NaN fails both comparisons and gives 0.
  std::size_t most = room > 0 && room < 1e6 ? static_cast<std::size_t>(room) : 0;
  if (text.size() <= most) return text;
  // The dots count towards the room: with room for 10.7 characters `most` is 10, and a text of 12
  // bytes keeps 7 and gains "...". The test against 3 keeps the unsigned difference from wrapping.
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

// append_band_path refers to this id through url(#...), so panels drawn into one document need
// clip names that differ.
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
  // A box exactly 400 pixels wide still asks for 4 ticks; a wider one asks for 6.
  Ticks xs = make_ticks(panel.x, box.width(), box.width() > 400 ? 6 : 4, true);
  Ticks ys = make_ticks(panel.y, box.height(), wanted_y, false);
  const std::string grid = "stroke=\"" + std::string(kGrid) + "\"";
  // The labels pass no font size of their own and inherit this one from the group.
  out += "<g font-size=\"11\">\n";
  for (std::size_t i = 0; i < xs.values.size(); ++i) {
    double x = panel.px(xs.values[i]);
    append_line(out, x, box.top, x, box.bottom, grid);
    if (x_labels) append_text(out, x, box.bottom + 15, "middle", xs.labels[i]);
  }
  for (std::size_t i = 0; i < ys.values.size(); ++i) {
    double y = panel.py(ys.values[i]);
    append_line(out, box.left, y, box.right, y, grid);
    // SVG places text by its baseline, so 4 pixels down sets the label about level with its grid
    // line; the "end" anchor makes labels of any length finish 6 pixels left of the box.
    append_text(out, box.left - 6, y + 4, "end", ys.labels[i]);
  }
  out += "</g>\n";
  // Drawn after the grid, so that the frame covers the ends of the grid lines; having no fill, it
  // hides nothing inside.
  append_frame(out, box);
}

// Draws both edges as one closed outline of 2 * (kBandSteps + 1) points. With `about`, the fitted
// line is subtracted from each edge, which gives the band around zero as a residual plot needs it.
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
      // The second edge runs back from the right end, so its first point lies at the same x as the
      // last one of the first edge. Run forwards, the outline would cross itself.
      int step = side == 0 ? i : kBandSteps - i;
      double x = panel.x.low + panel.x.span() * step / kBandSteps;
      double y = band_edge(s, x, side == 0 ? 1 : -1);
      if (about) y -= line_at(*about, x);
      // Only the very first point moves the pen. A second "M" would split the outline into two
      // subpaths, and the area between the edges would not be filled.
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

}  // namespace calreg::plot_drawing
