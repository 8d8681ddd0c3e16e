// The report reader: one printed report, through its cleaned copy, into
// the records its receivers are told, in the fixed order of the report
// begins, its calibration points, the line, the samples, the report ends.
#pragma once

#include "reading/analysis_state.h"

namespace calreg {

// Takes the report named by state.report_path. Returns 1 when the sample
// section was found and at least one sample line accepted, else 0.
int analyse_report(AnalysisState& state);

}  // namespace calreg
