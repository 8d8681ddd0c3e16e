// The texts of a picture: its title, the caption under it and the legend
// that names every mark, line and band drawn.
#include "layouts/plot_drawing.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "layouts/fixed_text.h"

namespace calreg::plot_drawing {

// The sign is written apart from the magnitude, so an intercept of -0.012 at three decimals reads
// "- 0.012" and not "+ -0.012". The slope and r take the concentration's precision, the intercept
// the absorbance's.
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
  // Zero and non-finite values must leave here: log10 gives no finite exponent for them, and
  // casting that to int is undefined.
  if (value == 0 || !std::isfinite(value)) return value_text(value, precision);
  int exponent = static_cast<int>(std::floor(std::log10(std::fabs(value))));
  // Three significant digits need 2 - exponent decimals: 0.00123 has exponent -3, so at precision
  // 2 it gets 5 decimals and keeps all its digits.
  int decimals = std::max(precision, 2 - exponent);
  // At most six decimals beyond the precision are spent on fixed notation. At precision 2, 1.23e-8
  // would need 10, over the 8 allowed, and becomes "1.23e-8".
  if (decimals <= precision + 6) return value_text(value, decimals);
  return scientific_text(value, 2);
}

std::string statistics_text(const CalibrationStatistics& s, const PlotHeading& heading) {
  if (!s.available())
    return "Statistics: not available (" + std::string(gap_text(s.gap)) + ")";
  std::string text = "Band: " + confidence_percent(s.alpha) + " % prediction interval; x_c = " +
                     limit_text(s.x_c, heading.conc_precision) + " mg/L, x_q = ";
  // x_q can be missing although the other statistics are available, so it has a test of its own.
  text += s.x_q_found ? limit_text(s.x_q, heading.conc_precision) + " mg/L" : "not available";
  return text;
}

// The drawn count is always given, the other clauses only when they are not zero. They are joined
// by "; ", the separator at which add_caption_lines can break.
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
  if (hollow) text += "; " + std::to_string(hollow) + " standard(s) without a usable reading (hollow)";
  return text;
}

std::string heading_title(const PlotHeading& heading) {
  std::string title = heading.report_name;
  // Trimming comes before the tests, so a field of blanks adds no stray comma.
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
  // With <=, an empty text still passes once and yields one empty line, and a text ending in "; "
  // gives a last empty part. The loop is left by the break below.
  while (from <= text.size()) {
    std::size_t cut = text.find("; ", from);
    std::string part = text.substr(from, cut == std::string::npos ? std::string::npos : cut - from);
    std::string joined = line.empty() ? part : line + "; " + part;
    // A part that is too wide by itself still starts a line, because an empty line is never pushed
    // ahead of it. If "A; B" fits and "A; B; C" does not, the lines are "A; B;" and "C".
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
    // The group opened here is closed by the destructor, so anything appended to the same string
    // while a Legend lives lands inside the group.
    out_ += "<g font-size=\"11\">\n";
  }
  ~Legend() { out_ += "</g>\n"; }

  void mark(Mark mark, std::string_view text) {
    // append_mark leaves its element open and close_mark ends it, here without a title. The sign
    // is centred in an 18 pixel wide slot, 4 pixels above the text's baseline.
    close_mark(out_, append_mark(out_, mark, x() + 9, y() - 4), nullptr);
    label(text);
  }
  void beyond(std::string_view text) {
    // The tip is at 14 and the arrowhead 9 deep, so it spans 5 to 14 of the slot. It is black
    // because in the plot its colour varies with the flag.
    close_mark(out_, append_beyond(out_, x() + 14, y() - 4, 1, 0, kBlack), nullptr);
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
  // Columns fill downwards: with 4 rows, row 5 is the second entry of the second column. rows_
  // must not be zero, as both x() and y() divide by it.
  double x() const { return left_ + column_ * (row_ / rows_); }
  double y() const { return top_ + 8 + kLegendStep * (row_ % rows_); }
  // This moves on to the next row, so each entry must draw its sign before calling it.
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

// Must count just what append_legend writes, one row for each flag set. A new kind of mark needs
// an entry in the table there too, or a row is counted that is never filled.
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
  // The table fixes the order of the rows, whatever order the points were drawn in.
  const Entry entries[] = {
      {Mark::standard, "calibration point"},
      {Mark::unread_standard, "no usable reading (drawn at 0)"},
      {Mark::sample, "sample"},
      {Mark::not_detected, "ND: not detected"},
      {Mark::below_loq, "<LOQ: below x_q"},
      {Mark::above_range, ">CAL: above the top standard"},
  };
  for (const Entry& entry : entries) {
    if (drawn.marks[static_cast<int>(entry.mark)]) legend.mark(entry.mark, entry.text);
  }
  if (drawn.beyond) legend.beyond("beyond the axes (colour of its flag)");
  if (drawn.line) legend.line("stroke=\"#0072B2\" stroke-width=\"1.5\"", "calibration line");
  if (drawn.band) legend.band(confidence_percent(s.alpha) + " % prediction band");
  // The dash patterns here and for x_q repeat those in append_limits and must change with them, or
  // the legend no longer matches the lines.
  if (drawn.x_c)
    legend.line("stroke=\"#000000\" stroke-dasharray=\"6,3\" stroke-width=\"1.2\"",
                "x_c: decision limit");
  if (drawn.x_q)
    legend.line("stroke=\"#000000\" stroke-dasharray=\"2,2\" stroke-width=\"1.2\"",
                "x_q: quantification limit");
}

}  // namespace calreg::plot_drawing
