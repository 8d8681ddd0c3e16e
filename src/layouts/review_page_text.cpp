#include "layouts/review_page_text.h"

#include <cmath>

#include "layouts/fixed_text.h"
#include "layouts/plot.h"
#include "layouts/plot_drawing.h"

namespace calreg::review_page {

// HTML reads the picture's XML escapes as they are.
void append_html_text(std::string& out, std::string_view text) { append_xml_text(out, text); }

void append_cell(std::string& out, std::string_view text, std::string_view cell_class) {
  out += cell_class.empty() ? "<td>" : "<td class=\"" + std::string(cell_class) + "\">";
  append_html_text(out, without_trailing_blanks(text));
  out += "</td>";
}

void append_field(std::string& out, std::string_view name, std::string_view value) {
  out += "<tr><th scope=\"row\">";
  out += name;
  out += "</th>";
  append_cell(out, value);
  out += "</tr>\n";
}

std::string html_text(std::string_view text) {
  std::string out;
  append_html_text(out, text);
  return out;
}

// A field is trimmed as the picture trims it.
std::string_view without_trailing_blanks(std::string_view text) {
  return plot_drawing::trimmed(text);
}

std::string number_text(double value, int precision) {
  if (!std::isfinite(value)) return "n/a";
  std::string out;
  append_fixed(out, value, 0, precision);
  return out;
}

// Shapes from the Geometric Shapes block, which the common fonts carry.
std::string_view flag_mark(SampleFlag flag) {
  switch (flag) {
    case SampleFlag::none: return "";
    case SampleFlag::above_range: return "\u25B2";   // black up-pointing triangle
    case SampleFlag::not_detected: return "\u25CB";  // white circle
    case SampleFlag::below_loq: return "\u25C7";     // white diamond
    case SampleFlag::no_reading: return "\u2716";    // heavy multiplication x
    case SampleFlag::comma: return "\u25A0";         // black square
    case SampleFlag::no_line: return "\u2716";
  }
  return "";
}

std::string_view flag_class(SampleFlag flag) {
  switch (flag) {
    case SampleFlag::none: return "";
    case SampleFlag::above_range: return "above";
    case SampleFlag::not_detected: return "nd";
    case SampleFlag::below_loq: return "loq";
    case SampleFlag::no_reading:
    case SampleFlag::comma:
    case SampleFlag::no_line: return "noresult";
  }
  return "";
}

}  // namespace calreg::review_page
