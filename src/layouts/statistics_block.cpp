// The statistics block of a report: after the equation line in the
// tabular layout, after the standards as a table in the comma-separated
// one, with the notes on what the calibration method does not cover.
#include <charconv>
#include <cstdint>
#include <string>
#include <vector>

#include "calibration/statistics.h"
#include "layouts/fixed_text.h"
#include "layouts/writer.h"
#include "layouts/writer_parts.h"
#include "platform/dos_path.h"

namespace calreg {

using namespace writer_parts;

namespace {

// One line of the tabular statistics block, counted and tested for the
// page like a sample row. A page it begins carries the FILE line; the
// sample heading that follows on it then only numbers it.
void begin_block_page(AnalysisState& state) {
  std::string page = "\fFILE: ";
  page += c_text(printable_name(state.report_path));
  page += '\n';
  state.output.write(page);
  state.page.line_count = 1;
  ++state.page.page_number;
  state.page.page_begun = true;
}

void write_block_line(AnalysisState& state, const std::string& line) {
  if (state.settings.paginate && state.page.line_count >= state.settings.page_length)
    begin_block_page(state);
  state.output.write(line + "\n");
  count_lines(state, 1);
}

std::string significant_text(double value, int precision) {
  char text[kMaxFixedText + 1];
  return std::string(text, write_significant_field(text, value, 0, precision));
}

// The shortest text that reads back as the same double ("0.05", "1e-10").
std::string round_trip_text(double value) {
  char text[64];
  std::to_chars_result result = std::to_chars(text, text + sizeof text, value);
  return std::string(text, result.ptr);
}

// The page ends after the block when the sample heading and one row no
// longer fit on it, as the first sample row of a block without the
// statistics always does.
void end_page_unless_a_row_fits(AnalysisState& state) {
  std::uint16_t needed = static_cast<std::uint16_t>(state.page.line_count + 2);
  if (state.settings.paginate && needed >= state.settings.page_length) begin_block_page(state);
}

// Where a calibration does not fit what the calibration method of DIN
// 32645 assumes, the limits are still given, with a note under them.
std::vector<std::string> statistics_notes(const AnalysisState& state) {
  const CalibrationStatistics& s = state.statistics;
  std::vector<std::string> notes;
  if (!s.available()) return notes;
  if (s.freedom < 3)
    notes.push_back("N - 2 = " + std::to_string(s.freedom) +
                    (s.freedom == 1 ? " degree" : " degrees") +
                    " of freedom: the limits mean little.");
  if (static_cast<double>(top_concentration(state.table)) > 10 * s.x_d)
    notes.push_back("the top standard is more than 10 times x_d: the limits of DIN 32645 "
                    "apply to a calibration near the blank.");
  return notes;
}

void write_tabular_notes(AnalysisState& state) {
  for (const std::string& note : statistics_notes(state)) write_block_line(state, "Note: " + note);
}

// A note's row keeps the value column for numbers: its text stands in the
// last field.
void append_csv_notes(std::string& out, const AnalysisState& state) {
  for (const std::string& note : statistics_notes(state)) {
    append_quoted(out, "note");
    out += ",,";
    append_quoted(out, note);
    out += '\n';
  }
}

void write_tabular_statistics(AnalysisState& state) {
  const CalibrationStatistics& s = state.statistics;
  if (!s.available()) {
    write_block_line(state, "Calibration statistics: not available (" +
                                std::string(gap_text(s.gap)) + ")");
    write_block_line(state, "");
    end_page_unless_a_row_fits(state);
    return;
  }
  const int precision = state.settings.conc_precision;
  write_block_line(state, "Calibration statistics (alpha = " + shortest_decimal(s.alpha) +
                              ", " + std::to_string(s.freedom) +
                              (s.freedom == 1 ? " degree" : " degrees") + " of freedom)");
  // s(y) is an absorbance.
  write_block_line(state, "Residual standard deviation  : " +
                              significant_text(s.s_y, state.settings.abs_precision));
  write_block_line(state, "Method standard deviation    : " +
                              significant_text(s.s_x0, precision) + " mg/L");
  write_block_line(state, "Relative method deviation    : " + significant_text(s.v_x0, 2) +
                              " %");
  write_block_line(state, "Decision limit (x_c)         : " +
                              significant_text(s.x_c, precision) + " mg/L");
  write_block_line(state, "Detection limit (x_d)        : " +
                              significant_text(s.x_d, precision) + " mg/L");
  write_block_line(state, "Quantification limit (x_q)   : " +
                              (s.x_q_found ? significant_text(s.x_q, precision) + " mg/L"
                                           : std::string("not available")));
  write_tabular_notes(state);
  write_block_line(state, "");
  end_page_unless_a_row_fits(state);
}

void append_statistic(std::string& out, std::string_view name, const std::string& value,
                      std::string_view unit) {
  append_quoted(out, name);
  out += ',';
  out += value;
  out += ',';
  append_quoted(out, unit);
  out += '\n';
}

void write_csv_statistics(AnalysisState& state) {
  const CalibrationStatistics& s = state.statistics;
  const bool line = state.line_fitted;
  const bool available = s.available();
  // Every value as the double it is: a spreadsheet computes with them.
  auto value = [](bool given, double v) { return given ? round_trip_text(v) : std::string(); };
  std::string out = "\n\"Statistic\",\"Value\",\"Unit\"\n";
  append_statistic(out, "points", std::to_string(s.points), "");
  append_statistic(out, "slope", value(line, state.fit.slope), "abs/(mg/L)");
  append_statistic(out, "intercept", value(line, state.fit.intercept), "abs");
  append_statistic(out, "r", value(line, state.fit.correlation), "");
  append_statistic(out, "alpha", round_trip_text(s.alpha), "");
  append_statistic(out, "degrees of freedom",
                   s.points >= 2 ? std::to_string(s.freedom) : std::string(), "");
  append_statistic(out, "s(y)", value(available, s.s_y), "abs");
  append_statistic(out, "s(x0)", value(available, s.s_x0), "mg/L");
  append_statistic(out, "V(x0)", value(available, s.v_x0), "%");
  append_statistic(out, "x_c", value(available, s.x_c), "mg/L");
  append_statistic(out, "x_d", value(available, s.x_d), "mg/L");
  append_statistic(out, "x_q", value(available && s.x_q_found, s.x_q), "mg/L");
  append_csv_notes(out, state);
  state.output.write(out);
}

}  // namespace

void write_statistics_block(AnalysisState& state) {
  if (!state.settings.statistics || !writes_blocks(state)) return;
  forget_kept_columns();
  if (state.settings.csv_output)
    write_csv_statistics(state);
  else
    write_tabular_statistics(state);
}

}  // namespace calreg
