// The head of the review page: what the page is, the run that made it
// (time, version, arguments, results file), a notice at the top when the
// run ended early, and the summary table's frame with its filter.
#include "layouts/review_page_head.h"

#include "layouts/review_page.h"
#include "layouts/review_page_parts.h"
#include "layouts/review_page_text.h"

namespace calreg::review_page {

namespace {

// Nothing may be loaded from anywhere, and no script run at all.
constexpr std::string_view kSecurityPolicy =
    "default-src 'none'; style-src 'unsafe-inline'; img-src data:; script-src 'none'; "
    "base-uri 'none'; form-action 'none'";

// The OK count is what remains, so no report may be counted both as failed and as warned;
// finish_report sees to that by giving each report one standing. Seven reports with 2 failed and 1
// warned read "7 reports: 2 failed, 1 warned, 4 OK".
std::string report_counts(const RunHead& head) {
  std::string text = std::to_string(head.reports) + (head.reports == 1 ? " report" : " reports");
  text += ": " + std::to_string(head.failed) + " failed, " + std::to_string(head.warned) +
          " warned, " + std::to_string(head.reports - head.failed - head.warned) + " OK";
  return text;
}

void append_notice(std::string& out, const RunHead& head) {
  // An exit status other than 0 does not bring up the notice by itself; it takes a break, an error
  // text or an end that was never told.
  if (!head.interrupted && head.error.empty() && head.ended) return;
  out += "<p class=\"notice\" id=\"incomplete\">";
  std::string text = "This run did not finish";
  // A break is named ahead of an error text when the run has both.
  if (head.interrupted)
    text += " (a user break)";
  else if (!head.error.empty())
    text += " (" + head.error + ")";
  text += ": the page holds only the " + std::to_string(head.reports) +
          " reports finished before it ended.";
  // Escaped as a whole once it is put together, since the error text may hold characters that HTML
  // reads as markup.
  append_html_text(out, text);
  out += "</p>\n";
}

}  // namespace

// Needs the final counts, so run_ends calls it only after the last report is finished. It leaves
// the table body and <main> open: the spooled rows follow, then append_summary_end, the spooled
// sections and append_page_end.
void append_page_head(std::string& out, const RunHead& head, const PageSettings& settings) {
  // Has to be the very first text of the page, as a later run knows the file by it.
  out += kReviewPageOpening;
  out += "<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
         "<meta http-equiv=\"Content-Security-Policy\" content=\"";
  // Stands ahead of the style sheet and allows it as inline style; a linked sheet, font or script
  // would be blocked.
  out += kSecurityPolicy;
  out += "\">\n<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
         "<meta name=\"generator\" content=\"CALREG ";
  append_html_text(out, head.version);
  out += "\">\n<title>Calibration review: ";
  append_html_text(out, settings.results_name);
  out += "</title>\n<style>";
  out += style_sheet();
  out += "</style>\n</head>\n<body>\n<header>\n<h1>Calibration review</h1>\n";
  append_notice(out, head);
  out += "<table class=\"run\">\n";
  append_field(out, "Results file", settings.results_name);
  append_field(out, "Run started", head.started);
  if (!head.finished.empty()) append_field(out, "Run finished", head.finished);
  append_field(out, "Program", "CALREG " + head.version);
  append_field(out, "Arguments", head.arguments);
  append_field(out, "Reports", report_counts(head));
  if (head.ended) append_field(out, "Exit status", std::to_string(head.status));
  // The filter is two plain links, because the policy lets no script run: following one only makes
  // #attention or #summary the target of the page.
  out += "</table>\n</header>\n<main>\n<h2 id=\"summary\">Summary</h2>\n"
         "<div id=\"attention\"></div>\n"
         "<p class=\"filter\"><a class=\"only\" href=\"#attention\">Show only failed or warned "
         "reports</a> <a href=\"#summary\">Show all reports</a></p>\n"
         "<table class=\"summary\">\n<thead><tr><th>Status</th><th>File</th><th>Batch</th>"
         "<th>Batch date</th><th>Operator</th><th>Points</th><th>r</th>";
  // Makes eleven columns instead of ten; the spooled rows have to carry a cell at the same place
  // under the same setting.
  if (settings.statistics) out += "<th>Acceptance</th>";
  out += "<th>Samples</th><th>Flagged</th><th>Warnings</th></tr></thead>\n<tbody>\n";
}

void append_summary_end(std::string& out, const RunHead& head) {
  // Stands in for the rows, of which there are none when no report was finished, so it has to come
  // before the body is closed.
  if (head.reports == 0) out += "<tr><td colspan=\"11\">No report was read.</td></tr>\n";
  out += "</tbody>\n</table>\n";
}

// Closes the <main> that append_page_head opened, after the sections have been copied in.
void append_page_end(std::string& out) { out += "</main>\n</body>\n</html>\n"; }

}  // namespace calreg::review_page
