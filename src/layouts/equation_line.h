// The sentence that states a report's calibration line in the tabular
// layout, or that there is none.
#pragma once

#include "reading/analysis_state.h"

namespace calreg {

// Tabular layout only: the empty line, the equation line, the empty line;
// adds 3 to the page's line count.
void write_equation_line(AnalysisState& state);

// The same three lines for a calibration without a line, which names its
// point count in place of an equation.
void write_no_line(AnalysisState& state);

}  // namespace calreg
