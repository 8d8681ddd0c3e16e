// The results writer: every line of a report's block, in the tabular
// layout (titled, optionally paginated for a printer) or the
// comma-separated one, and the page state of the tabular layout.
#pragma once

#include <string_view>

#include "report/analysis_state.h"

namespace calreg {

inline constexpr std::string_view kResultsTitle = "Calreg Curve Fit v1.00";

void write_report_heading(AnalysisState& state);
void write_standard_row(AnalysisState& state, std::string_view name,
                        float absorbance, float concentration);
void write_sample_heading(AnalysisState& state);
void write_sample_row(AnalysisState& state, std::string_view name,
                      float absorbance, float concentration);
void write_report_end(AnalysisState& state);
int centre_offset(const AnalysisState& state, std::string_view text);

}  // namespace calreg
