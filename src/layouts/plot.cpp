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
// sample beyond them is an arrowhead at the edge, pointing out. Colours are
// the Okabe-Ito palette, and every flag has a shape of its own as well, so
// that no mark is told by colour alone. Text widths are estimated from the
// number of characters, generously, so that no label overlaps another or
// leaves the picture.
#include "layouts/plot.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "layouts/fixed_text.h"
#include "layouts/plot_drawing.h"

namespace calreg {

using namespace plot_drawing;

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
    append_limits(out, labels, main, statistics, points, true);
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
    append_limits(out, labels, low, statistics, points, false);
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
