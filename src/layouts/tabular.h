// The tabular layout of the results: a titled report for a screen or a
// printer. With pagination every block starts on a new page and the
// sample table goes on over as many pages as it needs, each headed by the
// report's path and a page number; the page state lives here alone.
#pragma once

#include <cstdint>
#include <string_view>

#include "console/country.h"
#include "layouts/results_rows.h"
#include "platform/host.h"

namespace calreg {

inline constexpr std::string_view kResultsTitle = "Calreg Curve Fit v1.00";

struct PageState {
  std::uint16_t line_count = 0;
  std::uint16_t page_number = 0;
  // A page begun before the sample table (by the statistics block), whose
  // FILE line is already written: its sample heading only numbers it.
  bool page_begun = false;
};

// A tabular block: the report's records so far, the screen (for the
// centring) and the clock (for the report time), and the page.
struct TabularBlock : ResultsBlock {
  TabularBlock(Host& h, const RunSettings& s, const CountryInfo& c, TextWriter& o)
      : ResultsBlock(s, o), host(h), country(c) {}

  Host& host;
  const CountryInfo& country;
  PageState page;
};

namespace tabular {

void write_report_heading(TabularBlock& block);
// A value that is not finite is "n/a" in its field. With `check` (with
// --stats) the row gains the standard's back-calculated concentration and
// deviation.
void write_standard_row(TabularBlock& block, std::string_view name, float absorbance,
                        float concentration, const StandardCheck* check = nullptr);
// The empty line, the equation line (or, without a line, the sentence
// that names the point count), the empty line; adds 3 to the line count.
void write_equation_line(TabularBlock& block);
void write_no_line(TabularBlock& block);
// What follows the standards: the equation line (or that there is none)
// and the statistics block.
void write_after_standards(TabularBlock& block);
// With --stats: the statistics block after the equation line, from
// block.statistics. Nothing without it.
void write_statistics_block(TabularBlock& block);
void write_sample_heading(TabularBlock& block);
// With --stats the row gains the interval and the flag.
void write_sample_row(TabularBlock& block, const SampleRow& row);
void write_report_end(TabularBlock& block);
int centre_offset(const TabularBlock& block, std::string_view text);

inline void count_lines(TabularBlock& block, int lines) {
  block.page.line_count = static_cast<std::uint16_t>(block.page.line_count + lines);
}

}  // namespace tabular

using TabularLayout =
    ResultsLayout<TabularBlock, tabular::write_report_heading, tabular::write_standard_row,
                  tabular::write_after_standards, tabular::write_sample_heading,
                  tabular::write_sample_row, tabular::write_report_end>;

// Compiled in the layout's own file with its parts, so that its sample
// rows are straight-line code there.
extern template class ResultsLayout<
    TabularBlock,
    tabular::write_report_heading,
    tabular::write_standard_row,
    tabular::write_after_standards,
    tabular::write_sample_heading,
    tabular::write_sample_row,
    tabular::write_report_end>;

}  // namespace calreg
