// The summary of the review page: how a report stands, and its row, which
// links to its section.
#include <cmath>

#include "layouts/review_page_parts.h"
#include "layouts/review_page_text.h"

namespace calreg::review_page {

void ReportDraft::reset() {
  number = 0;
  name.clear();
  path.clear();
  source_told = false;
  size = 0;
  modified.clear();
  sha256.clear();
  operator_name.clear();
  batch_date.clear();
  batch.clear();
  // Clears every `told` mark, so append_standards() does not list a point left over from the
  // report before.
  points = {};
  table = CalibrationTable{};
  line_told = false;
  // Back to `no_fit`, not `none`: line_fitted() must stay false until a line is told for the new
  // report.
  gap = LineGap::no_fit;
  fit = CalibrationFit{};
  point_count = 0;
  statistics_told = false;
  statistics = CalibrationStatistics{};
  acceptance_told = false;
  acceptance = CalibrationAcceptance{};
  samples = 0;
  flagged = 0;
  shown_samples.clear();
}

// The worst finding is tested first, so a report that failed and also has warnings counts as
// failed. An acceptance that was never told does not fail a report.
Standing standing(const ReportDraft& report) {
  if (!report.line_fitted()) return Standing::failed;
  if (report.acceptance_told && report.acceptance.verdict == Verdict::fail) return Standing::failed;
  if (!report.warnings.empty()) return Standing::warned;
  return Standing::passed;
}

std::string_view standing_class(Standing standing) {
  switch (standing) {
    case Standing::passed: return "passed";
    case Standing::warned: return "warned";
    case Standing::failed: return "failed";
  }
  return "passed";
}

// The marks are not ASCII, so callers append the label directly; append_html_text() would replace
// them with "?".
std::string_view standing_label(Standing standing) {
  switch (standing) {
    case Standing::passed: return "\u2714 OK";         // heavy check mark
    case Standing::warned: return "\u26A0 WARNED";     // warning sign
    case Standing::failed: return "\u2716 FAILED";     // heavy multiplication x
  }
  return "";
}

namespace {

std::string verdict_cell(const ReportDraft& report) {
  if (!report.acceptance_told) return "n/a";
  return std::string(verdict_text(report.acceptance.verdict));
}

}  // namespace

void append_summary_row(std::string& out, const ReportDraft& report,
                        const PageSettings& settings) {
  const Standing stand = standing(report);
  // The same "report-" and number that append_section() writes as the section's id; report 3 links
  // to "#report-3".
  const std::string anchor = "report-" + std::to_string(report.number);
  out += "<tr class=\"" + std::string(standing_class(stand)) + "\">";
  out += "<td class=\"standing\">";
  out += standing_label(stand);
  out += "</td><td><a href=\"#" + anchor + "\">";
  append_html_text(out, report.name);
  out += "</a></td>";
  append_cell(out, report.batch);
  append_cell(out, report.batch_date);
  append_cell(out, report.operator_name);
  append_cell(out, std::to_string(report.point_count), "num");
  append_cell(out, report.line_fitted() ? number_text(report.fit.correlation, 5) : "n/a", "num");
  // The whole column comes and goes with the setting, while a report without an acceptance still
  // fills its cell with "n/a".
  if (settings.statistics) {
    const std::string verdict = verdict_cell(report);
    // The class hangs on the exact word verdict_text() gives; with another wording there the cell
    // would lose its bold type.
    append_cell(out, verdict, verdict == "FAIL" ? "verdict fail" : "verdict");
  }
  append_cell(out, std::to_string(report.samples), "num");
  append_cell(out, std::to_string(report.flagged), report.flagged ? "num flagged" : "num");
  append_cell(out, std::to_string(report.warnings.size()),
              report.warnings.empty() ? "num" : "num warned");
  out += "</tr>\n";
}

}  // namespace calreg::review_page
