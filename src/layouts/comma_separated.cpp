// The comma-separated layout's heading, rows and tables.
#include "layouts/comma_separated.h"

#include <charconv>
#include <cstring>
#include <limits>
#include <string>

#include "calibration/acceptance.h"
#include "calibration/statistics.h"
#include "layouts/direct_rows.h"
#include "layouts/fixed_text.h"

namespace calreg {

using namespace results_rows;

namespace comma_separated {

namespace {

void append_name(std::string& out, std::string_view name) {
  append_quoted(out, name);
  out += ',';
}

// The interval (empty when there is none) and the quoted flag.
char* write_result_columns(char* out, const SampleRow& row, int precision) {
  *out++ = ',';
  if (row.uncertainty) out = write_significant_field(out, *row.uncertainty, 0, precision);
  std::string_view flag = flag_text(row.flag);
  *out++ = ',';
  *out++ = '"';
  std::memcpy(out, flag.data(), flag.size());
  out += flag.size();
  *out++ = '"';
  return out;
}

// The quoted name, and the numbers without a field.
constexpr RowLayout kRowLayout{"\"", "\",", RowFormat{0, 0, ',', 1}, write_result_columns,
                               append_name};

// The shortest text that reads back as the same double ("0.05", "1e-10").
std::string round_trip_text(double value) {
  char text[64];
  std::to_chars_result result = std::to_chars(text, text + sizeof text, value);
  return std::string(text, result.ptr);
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

// The limits the calibration was judged against, and the verdict with its
// reason in the last field, as a note's text is: the value column keeps
// numbers only.
void append_acceptance(std::string& out, const CalibrationAcceptance& acceptance) {
  append_statistic(out, "min r", round_trip_text(acceptance.min_r), "");
  append_statistic(out, "max deviation", round_trip_text(acceptance.max_deviation), "%");
  append_quoted(out, "acceptance");
  out += ",,";
  append_quoted(out, acceptance_verdict(acceptance));
  out += '\n';
}

// With --stats a standards row gains the point's concentration read back
// through the line, as a sample's is written, and its deviation in
// percent of the nominal concentration at two decimals; empty fields
// where there are none.
void append_acceptance_fields(std::string& out, const ResultsBlock& block,
                              const StandardCheck& check) {
  out += ',';
  append_value(out, check.back_calculated, 0, block.settings.conc_precision);
  out += ',';
  if (check.deviation) append_fixed(out, *check.deviation, 0, 2);
}

// A note's row keeps the value column for numbers: its text stands in the
// last field.
void append_notes(std::string& out, const ResultsBlock& block) {
  for (const std::string& note : statistics_notes(block)) {
    append_quoted(out, "note");
    out += ",,";
    append_quoted(out, note);
    out += '\n';
  }
}

}  // namespace

void write_report_heading(ResultsBlock& block) {
  block.output.write(block.settings.statistics
                         ? "\"Standard\",\"Abs\",\"Conc\",\"Back-calc.\",\"Dev. (%)\"\n"
                         : "\"Standard\",\"Abs\",\"Conc\"\n");
}

void write_standard_row(ResultsBlock& block, std::string_view name, float absorbance,
                        float concentration, const StandardCheck* check) {
  std::string& out = row_text();
  append_row(out, block.settings, name, absorbance, concentration, kRowLayout);
  if (check) {
    out.pop_back();  // the line end, which goes after the fields
    append_acceptance_fields(out, block, *check);
    out += '\n';
  }
  block.output.write(out);
}

void write_statistics_table(ResultsBlock& block) {
  if (!block.settings.statistics) return;
  forget_kept_columns();
  const CalibrationStatistics& s = block.statistics;
  const bool line = block.line_fitted;
  const bool available = s.available();
  // Every value as the double it is: a spreadsheet computes with them.
  auto value = [](bool given, double v) { return given ? round_trip_text(v) : std::string(); };
  std::string out = "\n\"Statistic\",\"Value\",\"Unit\"\n";
  append_statistic(out, "points", std::to_string(s.points), "");
  append_statistic(out, "slope", value(line, block.fit.slope), "abs/(mg/L)");
  append_statistic(out, "intercept", value(line, block.fit.intercept), "abs");
  append_statistic(out, "r", value(line, block.fit.correlation), "");
  append_statistic(out, "r2", value(line, block.acceptance.r2), "");
  append_statistic(out, "alpha", round_trip_text(s.alpha), "");
  append_statistic(out, "degrees of freedom",
                   s.points >= 2 ? std::to_string(s.freedom) : std::string(), "");
  append_statistic(out, "s(y)", value(available, s.s_y), "abs");
  append_statistic(out, "s(x0)", value(available, s.s_x0), "mg/L");
  append_statistic(out, "V(x0)", value(available, s.v_x0), "%");
  append_statistic(out, "x_c", value(available, s.x_c), "mg/L");
  append_statistic(out, "x_d", value(available, s.x_d), "mg/L");
  append_statistic(out, "x_q", value(available && s.x_q_found, s.x_q), "mg/L");
  append_acceptance(out, block.acceptance);
  append_notes(out, block);
  block.output.write(out);
}

void write_sample_heading(ResultsBlock& block) {
  block.output.write(block.settings.statistics
                         ? "\n\"Sample\",\"Abs\",\"Calc Conc.\",\"+/-\",\"Flag\"\n"
                         : "\n\"Sample\",\"Abs\",\"Calc Conc.\"\n");
}

void write_sample_row(ResultsBlock& block, const SampleRow& row) {
  results_rows::write_sample_row<kRowLayout>(block.output, block.settings, row);
}

}  // namespace comma_separated

template class ResultsLayout<ResultsBlock, comma_separated::write_report_heading,
                             comma_separated::write_standard_row,
                             comma_separated::write_statistics_table,
                             comma_separated::write_sample_heading,
                             comma_separated::write_sample_row, comma_separated::write_block_end>;

}  // namespace calreg
