// The comma-separated layout of the results: the rows of the tabular one
// for a spreadsheet, with nothing around them (no title, no equation line,
// no pages). With --stats the statistics come as a table of their own
// after the standards, and each sample row gains its interval and flag.
#pragma once

#include <string_view>

#include "layouts/results_rows.h"

namespace calreg {

namespace comma_separated {

void write_report_heading(ResultsBlock& block);
// A value that is not finite is an empty field. With `check` (with
// --stats) the row gains the standard's back-calculated concentration and
// deviation.
void write_standard_row(ResultsBlock& block, std::string_view name, float absorbance,
                        float concentration, const StandardCheck* check = nullptr);
// With --stats: the statistics table, from block.statistics. Nothing
// without it.
void write_statistics_table(ResultsBlock& block);
void write_sample_heading(ResultsBlock& block);
void write_sample_row(ResultsBlock& block, const SampleRow& row);
// Nothing ends a block: the next heading follows at once.
inline void write_block_end(ResultsBlock&) {}

}  // namespace comma_separated

using CommaSeparatedLayout =
    ResultsLayout<ResultsBlock, comma_separated::write_report_heading,
                  comma_separated::write_standard_row, comma_separated::write_statistics_table,
                  comma_separated::write_sample_heading, comma_separated::write_sample_row,
                  comma_separated::write_block_end>;

// Compiled in the layout's own file with its parts, so that its rows
// are straight-line code.
extern template class ResultsLayout<
    ResultsBlock,
    comma_separated::write_report_heading,
    comma_separated::write_standard_row,
    comma_separated::write_statistics_table,
    comma_separated::write_sample_heading,
    comma_separated::write_sample_row,
    comma_separated::write_block_end>;

}  // namespace calreg
