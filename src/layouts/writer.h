// The results writer: every line of a report's block, in the tabular
// layout (titled, optionally paginated for a printer) or the
// comma-separated one, and the page state of the tabular layout.
#pragma once

#include <string>
#include <string_view>

#include "reading/analysis_state.h"
#include "reading/fields.h"

namespace calreg {

inline constexpr std::string_view kResultsTitle = "Calreg Curve Fit v1.00";

// With --long the results file holds the long table alone: none of these
// blocks is written (the picture's points are still taken).
inline bool writes_blocks(const AnalysisState& state) { return !state.settings.long_table; }

void write_report_heading(AnalysisState& state);
// In both rows a value that is not finite is one the reader could not
// give: "n/a" in its field (tabular), an empty field (comma-separated).
// `unread`: the point's concentration or absorbance had no usable number
// (the picture draws it hollow).
void write_standard_row(AnalysisState& state, std::string_view name,
                        float absorbance, float concentration, bool unread = false);
// With --stats: the statistics block after the equation line (tabular) or
// the statistics table after the standards (comma-separated), from
// state.statistics. Nothing without it.
void write_statistics_block(AnalysisState& state);
void write_sample_heading(AnalysisState& state);
// `kind`: what the absorbance field held. With --stats the row gains the
// interval and the flag.
void write_sample_row(AnalysisState& state, std::string_view name,
                      float absorbance, float concentration,
                      ReadingKind kind = ReadingKind::number);
void write_report_end(AnalysisState& state);
int centre_offset(const AnalysisState& state, std::string_view text);

// The shortest decimal text that reads back as `value` ("0.05").
std::string shortest_decimal(double value);
// The confidence level 100 (1 - alpha) in the same shortest way ("95").
std::string confidence_percent(double alpha);

}  // namespace calreg
