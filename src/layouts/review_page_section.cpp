// A report's section of the review page: its header fields, its picture,
// the standards (back-calculated with --stats), the line and the
// statistics, the sample table with each flag as text and as a mark, and
// the report's warnings. Folded unless the report failed or warned.
#include <charconv>
#include <cmath>

#include "layouts/review_page_parts.h"
#include "layouts/review_page_text.h"
#include "layouts/fixed_text.h"

namespace calreg::review_page {

namespace {

// The shortest text that reads back as the same float.
std::string float_text(float value) {
  // Gives 0.1f as "0.1", not as the longer decimal expansion of the stored value. The result's
  // error code is not looked at, because the shortest form of a float takes about 15 characters at
  // most and the buffer has 32.
  char text[32];
  std::to_chars_result result = std::to_chars(text, text + sizeof text, value);
  return std::string(text, result.ptr);
}

std::string significant_text(double value, int precision) {
  char text[64];
  return std::string(text, write_significant_field(text, value, 0, precision));
}

// The kind of the reading decides before its value is looked at, so whatever number an unusable
// reading holds does not reach the page.
std::string reading_text(const Reading& reading, int precision) {
  return is_usable(reading.kind) ? number_text(reading.value, precision) : "n/a";
}

// A deviation as the results file gives it, with its sign: "+1.77".
std::string deviation_text(double deviation) {
  // The sign is read from the formatted text, not from the number: 1.5 becomes "1.50" and then
  // "+1.50", while a text that begins with a minus stays as it is.
  std::string text = number_text(deviation, 2);
  return text.front() == '-' ? text : "+" + text;
}

void append_header(std::string& out, const ReportDraft& report) {
  out += "<table class=\"fields\">\n";
  append_field(out, "Operator", report.operator_name);
  append_field(out, "Batch date", report.batch_date);
  append_field(out, "Batch", report.batch);
  if (!report.path.empty()) append_field(out, "File", report.path);
  // The digest decides for the size too: without one, `size` may be just the 0 that reset()
  // leaves, and the row would claim a file of 0 bytes.
  if (!report.sha256.empty()) {
    append_field(out, "Size", std::to_string(report.size) + " bytes");
    if (!report.modified.empty()) append_field(out, "Modified", report.modified);
    if (!report.sha256.empty()) append_field(out, "SHA-256", report.sha256);
  }
  out += "</table>\n";
}

void append_standards(std::string& out, const ReportDraft& report, const PageSettings& settings) {
  // One flag governs both the two extra headings and the two extra cells of each row, so the
  // columns stay aligned.
  const bool checked = report.acceptance_told;
  out += "<table class=\"standards\">\n<caption>Calibration</caption>\n<thead><tr><th>Point</th>"
         "<th>Concentration (mg/L)</th><th>Absorbance</th>";
  if (checked) out += "<th>Back-calc. (mg/L)</th><th>Dev. (%)</th>";
  out += "</tr></thead>\n<tbody>\n";
  for (std::size_t i = 0; i < report.points.size(); ++i) {
    const PointEntry& point = report.points[i];
    // Points not told are skipped in place and not removed, because the index `i` also picks the
    // matching check in `acceptance.points`.
    if (!point.told) continue;
    // One unusable reading is enough to grey the whole row, though the other reading still shows
    // its number.
    const bool unread = !is_usable(point.concentration.kind) || !is_usable(point.absorbance.kind);
    out += unread ? "<tr class=\"na\">" : "<tr>";
    append_cell(out, point.name);
    append_cell(out, reading_text(point.concentration, settings.conc_precision), "num");
    append_cell(out, reading_text(point.absorbance, settings.abs_precision), "num");
    if (checked) {
      const StandardCheck& check = report.acceptance.points[i];
      append_cell(out, number_text(check.back_calculated, settings.conc_precision), "num");
      append_cell(out, check.deviation ? deviation_text(*check.deviation) : "n/a", "num");
    }
    out += "</tr>\n";
  }
  out += "</tbody>\n</table>\n";
}

// The text completes "none: " in append_statistics(). A report whose line was never told keeps the
// draft's initial `no_fit`, so it reads as having too few points or points that give no line.
std::string_view gap_reason(LineGap gap) {
  switch (gap) {
    case LineGap::none: return "";
    case LineGap::unread_point: return "a calibration point has no usable reading";
    case LineGap::no_fit: return "too few points, or points that give no line";
  }
  return "";
}

void append_statistics(std::string& out, const ReportDraft& report, const PageSettings& settings) {
  out += "<table class=\"statistics\">\n<caption>Line and statistics</caption>\n<tbody>\n";
  if (report.line_fitted()) {
    append_field(out, "Slope (abs/(mg/L))", float_text(report.fit.slope));
    append_field(out, "Intercept (abs)", float_text(report.fit.intercept));
    append_field(out, "r", float_text(report.fit.correlation));
  } else {
    append_field(out, "Line", "none: " + std::string(gap_reason(report.gap)));
  }
  // Written with or without a line, so that the count can be read beside the reason for a missing
  // line.
  append_field(out, "Points", std::to_string(report.point_count));
  const CalibrationStatistics& s = report.statistics;
  // Both are needed: the setting asks for the block, and `statistics_told` says that this report's
  // figures were filled in.
  if (settings.statistics && report.statistics_told) {
    if (!s.available()) {
      append_field(out, "Statistics", "not available (" + std::string(gap_text(s.gap)) + ")");
    } else {
      const int precision = settings.conc_precision;
      append_field(out, "alpha", shortest_decimal(s.alpha));
      append_field(out, "Degrees of freedom", std::to_string(s.freedom));
      // This deviation takes the digits of the absorbance setting; the method deviation and the
      // limits below are concentrations in mg/L and take the other one.
      append_field(out, "Residual standard deviation",
                   significant_text(s.s_y, settings.abs_precision));
      append_field(out, "Method standard deviation", significant_text(s.s_x0, precision) + " mg/L");
      append_field(out, "Relative method deviation", significant_text(s.v_x0, 2) + " %");
      append_field(out, "Decision limit (x_c)", significant_text(s.x_c, precision) + " mg/L");
      append_field(out, "Detection limit (x_d)", significant_text(s.x_d, precision) + " mg/L");
      // `x_q` counts only when `x_q_found` is set; the other limits have no such flag once the
      // statistics are available.
      append_field(out, "Quantification limit (x_q)",
                   s.x_q_found ? significant_text(s.x_q, precision) + " mg/L" : "not available");
    }
  }
  // Depends on the report alone, not on `settings.statistics`. The class goes on the row because
  // the style sheet sets `tr.fail td` in bold.
  if (report.acceptance_told) {
    out += report.acceptance.verdict == Verdict::fail ? "<tr class=\"fail\">" : "<tr>";
    out += "<th scope=\"row\">Acceptance</th>";
    append_cell(out, acceptance_line(report.acceptance));
    out += "</tr>\n";
  }
  out += "</tbody>\n</table>\n";
}

void append_samples(std::string& out, const ReportDraft& report, const PageSettings& settings) {
  out += "<table class=\"samples\">\n<caption>Samples</caption>\n<thead><tr><th>Sample</th>"
         "<th>Absorbance</th><th>Concentration (mg/L)</th>";
  // append_sample_row() tests the same setting for its cell; change both together or the columns
  // shift.
  if (settings.statistics) out += "<th>&#177; (mg/L)</th>";
  out += "<th>Flag</th></tr></thead>\n<tbody>\n";
  for (const SampleEntry& sample : report.shown_samples) append_sample_row(out, sample, settings);
  out += "</tbody>\n</table>\n";
  // `samples` counts the whole report while `shown_samples` stops at the limit: 1200 samples leave
  // 200 to mention. The test also keeps the unsigned subtraction from wrapping.
  if (report.samples > kMaxTableSamples) {
    out += "<p class=\"more\">";
    append_html_text(out, std::to_string(report.samples - kMaxTableSamples) +
                              " more samples are not shown here; all " +
                              std::to_string(report.samples) + " are in " +
                              settings.results_name + ".");
    out += "</p>\n";
  }
}

void append_warnings(std::string& out, const ReportDraft& report) {
  if (report.warnings.empty()) return;
  out += "<div class=\"warnings\"><h3>Warnings</h3>\n<ul>\n";
  for (const std::string& warning : report.warnings) {
    // The mark is appended directly, since append_html_text() would turn its non-ASCII bytes into
    // "?". Only the warning itself is escaped.
    out += "<li><span class=\"mark\">\u26A0</span> ";
    append_html_text(out, warning_text(warning));
    out += "</li>\n";
  }
  out += "</ul></div>\n";
}

}  // namespace

// Everything up to and including the marker is dropped, so "  >>> WARNING: low signal\r\n" gives
// "low signal". A text without the marker loses only its line end. The result is a view into the
// argument and must not outlive it.
std::string_view warning_text(std::string_view text) {
  constexpr std::string_view kStart = ">>> WARNING: ";
  if (std::size_t at = text.find(kStart); at != std::string_view::npos)
    text.remove_prefix(at + kStart.size());
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.remove_suffix(1);
  return text;
}

void append_sample_row(std::string& out, const SampleEntry& sample, const PageSettings& settings) {
  const SampleFlag flag = sample.flag;
  const bool result = std::isfinite(sample.concentration);
  std::string row_class(flag_class(flag));
  // The classes add up: an unflagged sample without a finite concentration gets "na", and one
  // flagged `no_reading` gets "noresult na".
  if (!result) row_class += row_class.empty() ? "na" : " na";
  out += row_class.empty() ? "<tr>" : "<tr class=\"" + row_class + "\">";
  append_cell(out, sample.name);
  append_cell(out, reading_text(sample.absorbance, settings.abs_precision), "num");
  append_cell(out, number_text(sample.concentration, settings.conc_precision), "num");
  // A missing uncertainty still writes an empty cell, so that the flag stays under its heading.
  if (settings.statistics)
    append_cell(out, sample.uncertainty ? significant_text(*sample.uncertainty, settings.conc_precision)
                                        : "",
                "num");
  out += "<td class=\"flag\">";
  if (flag != SampleFlag::none) {
    out += "<span class=\"mark\">";
    out += flag_mark(flag);
    out += "</span> ";
    append_html_text(out, flag_text(flag));
  }
  out += "</td></tr>\n";
}

void append_section(std::string& out, const ReportDraft& report, const PageSettings& settings,
                    std::string_view picture) {
  // Worked out once and used for the class, the folding and the label, so the three cannot
  // disagree.
  const Standing stand = standing(report);
  const std::string number = std::to_string(report.number);
  // The id has to match the "#report-" link that append_summary_row() builds from the same number.
  out += "<section class=\"report " + std::string(standing_class(stand)) + "\" id=\"report-" +
         number + "\">\n";
  out += stand == Standing::passed ? "<details>" : "<details open>";
  out += "<summary><span class=\"standing\">";
  out += standing_label(stand);
  out += "</span> <span class=\"title\">" + number + ". ";
  append_html_text(out, report.name);
  // The batch is trimmed before the test, so a field of nothing but padding does not leave a bare
  // ", batch " in the title.
  if (std::string_view batch = without_trailing_blanks(report.batch); !batch.empty()) {
    out += ", batch ";
    append_html_text(out, batch);
  }
  out += "</span></summary>\n<div class=\"body\">\n";
  append_header(out, report);
  if (!picture.empty()) {
    out += "<figure class=\"picture\">";
    // Goes in unescaped because it is markup already; the caller must pass a finished SVG element,
    // as inline_picture() returns.
    out += picture;
    out += "</figure>\n";
  } else {
    out += "<p class=\"nopicture\">No calibration points: no picture.</p>\n";
  }
  out += "<div class=\"calibration\">\n";
  append_standards(out, report, settings);
  append_statistics(out, report, settings);
  out += "</div>\n";
  append_warnings(out, report);
  append_samples(out, report, settings);
  out += "<p class=\"top\"><a href=\"#summary\">Back to the summary</a></p>\n";
  out += "</div></details>\n</section>\n";
}

// Both texts are cleared first because the functions called here only append, and `out` comes back
// with an earlier report's text when a job is reused. The picture is a temporary string that lives
// until append_section() returns, so passing it as a view works.
void render_report(const ReportDraft& report, const PageSettings& settings, RenderedReport& out) {
  out.row.clear();
  append_summary_row(out.row, report, settings);
  out.section.clear();
  append_section(out.section, report, settings, inline_picture(report));
}

}  // namespace calreg::review_page
