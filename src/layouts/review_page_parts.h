// What the parts of the review page share: one report as the page holds
// it while the report is read (bounded: the first samples of its table,
// the points its picture draws, its warnings), and the settings the page
// writes numbers with. The parts write HTML text into a string.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "calibration/acceptance.h"
#include "calibration/fit.h"
#include "calibration/statistics.h"
#include "layouts/picture.h"
#include "reading/records.h"

namespace calreg::review_page {

// The rows of a report's sample table; the rest are counted.
inline constexpr std::size_t kMaxTableSamples = 1000;

// How a report stands on the page: a failed calibration (no line, or an
// acceptance that failed), warnings, or neither.
enum class Standing { passed, warned, failed };

struct PointEntry {
  bool told = false;
  std::string name;
  Reading concentration;
  Reading absorbance;
};

// A sample row as the table shows it, kept until the section is written.
struct SampleEntry {
  std::string name;
  Reading absorbance;
  float concentration = 0;
  std::optional<double> uncertainty;
  SampleFlag flag = SampleFlag::none;
};

struct ReportDraft {
  int number = 0;  // 1 the run's first report: the section's anchor
  std::string name;  // as the run found it
  std::string path;  // the host path, once the source is told
  bool source_told = false;
  std::uint64_t size = 0;
  std::string modified;
  std::string sha256;
  std::string operator_name;
  std::string batch_date;
  std::string batch;
  std::array<PointEntry, 5> points;
  CalibrationTable table;
  bool line_told = false;
  LineGap gap = LineGap::no_fit;
  CalibrationFit fit;
  int point_count = 0;
  bool statistics_told = false;
  CalibrationStatistics statistics;
  bool acceptance_told = false;
  CalibrationAcceptance acceptance;
  std::uint64_t samples = 0;
  std::uint64_t flagged = 0;
  std::vector<SampleEntry> shown_samples;  // the first kMaxTableSamples
  std::vector<std::string> warnings;
  std::unique_ptr<PictureLayout> picture;  // made with the first report

  bool line_fitted() const { return line_told && gap == LineGap::none; }
  // Empty for the next report, keeping the room of its samples, picture
  // and warnings.
  void reset();
};

struct PageSettings {
  int abs_precision = 3;
  int conc_precision = 5;
  bool statistics = false;  // --stats: intervals, statistics, verdicts
  std::string results_name;
};

Standing standing(const ReportDraft& report);
// "passed", "warned" or "failed": the class of the row and the section.
std::string_view standing_class(Standing standing);
// The standing as text with its mark, e.g. "✖ FAILED".
std::string_view standing_label(Standing standing);

// A warning as the console shows it, without the bell, the indent, the
// "WARNING:" and the line end.
std::string_view warning_text(std::string_view console_text);

// One row of the sample table.
void append_sample_row(std::string& out, const SampleEntry& sample, const PageSettings& settings);
// The report's section; `picture` the inline SVG, empty when it has none.
void append_section(std::string& out, const ReportDraft& report, const PageSettings& settings,
                    std::string_view picture);
// The report's row in the summary.
void append_summary_row(std::string& out, const ReportDraft& report,
                        const PageSettings& settings);

// The picture --plot writes for the report, as an element of the page:
// without the XML prolog, its clip paths named after the report so that
// the pictures of one page keep apart. Empty when there is nothing to
// draw, as --plot then writes none.
std::string inline_picture(const ReportDraft& report);

// What the page writes of one report: its summary row and its section.
struct RenderedReport {
  std::string row;
  std::string section;
};
void render_report(const ReportDraft& report, const PageSettings& settings, RenderedReport& out);

// The page's own style sheet, screen and print.
std::string_view style_sheet();

}  // namespace calreg::review_page
