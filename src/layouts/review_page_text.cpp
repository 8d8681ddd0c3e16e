#include "layouts/review_page_text.h"

#include <cmath>

#include "layouts/fixed_text.h"
#include "layouts/plot_drawing.h"

namespace calreg::review_page {

void append_html_text(std::string& out, std::string_view text) {
  for (char c : text) {
    const unsigned char byte = static_cast<unsigned char>(c);
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      case '\t': out += ' '; break;
      default: out += byte < 0x20 || byte >= 0x7F ? '?' : c; break;
    }
  }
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
