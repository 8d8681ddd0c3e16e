// The sentence that states a report's calibration line in the tabular
// layout, or that there is none.
#include "layouts/equation_line.h"

#include <cmath>
#include <cstdint>
#include <string>

#include "layouts/fixed_text.h"
#include "layouts/writer.h"

namespace calreg {

namespace {

// Both callers pass text with exactly three line ends, one before the sentence and two after it,
// and the 3 added to the count stands for these. Text with a different number of line ends would
// put the page's count out of step.
void write_sentence(AnalysisState& state, const std::string& line) {
  state.output.write(line);
  state.page.line_count = static_cast<std::uint16_t>(state.page.line_count + 3);
}

}  // namespace

void write_no_line(AnalysisState& state) {
  // Leaving here also keeps the line count as it was.
  if (state.settings.csv_output || !writes_blocks(state)) return;
  write_sentence(state, "\nNo line could be fitted through the " +
                            std::to_string(state.table.point_count) + "-point calibration.\n\n");
}

void write_equation_line(AnalysisState& state) {
  if (state.settings.csv_output || !writes_blocks(state)) return;
  const RunSettings& settings = state.settings;
  const CalibrationFit& fit = state.fit;

  std::string line = "\nThe equation for the ";
  line += std::to_string(state.table.point_count);
  line += "-point curve is y = ";
  append_fixed(line, static_cast<double>(fit.slope), 0, settings.conc_precision);
  line += "x ";
  // The sign is written apart from the digits, so the intercept goes in as its absolute value:
  // -0.25 at two decimals reads "x - 0.25", not "x + -0.25".
  line += fit.intercept < 0 ? '-' : '+';
  line += ' ';
  append_fixed(line, std::fabs(static_cast<double>(fit.intercept)), 0,
               settings.abs_precision);
  line += " (r = ";
  // The correlation shares the slope's precision: at two decimals 0.9996 reads 1.00.
  append_fixed(line, static_cast<double>(fit.correlation), 0, settings.conc_precision);
  line += ")\n\n";
  write_sentence(state, line);
}

}  // namespace calreg
