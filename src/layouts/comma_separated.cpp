// The comma-separated layout's rows and tables, and the records it is
// told: its heading when the report begins, a row for each calibration
// point, the statistics table after the standards, the sample table.
#include "layouts/comma_separated.h"

#include <charconv>
#include <cstring>
#include <limits>
#include <string>

#include "calibration/statistics.h"
#include "layouts/fixed_text.h"

namespace calreg {

using namespace results_rows;

namespace comma_separated {

namespace {

// Rows quote the name and give the numbers no field.
constexpr RowFormat kRowFormat{0, 0, ',', 1};
constexpr std::uint8_t kColumnsKey = 1;

void append_row(std::string& out, const ResultsBlock& block, std::string_view name,
                float absorbance, float concentration) {
  append_quoted(out, name);
  out += ',';
  append_value(out, absorbance, 0, block.settings.abs_precision);
  out += ',';
  append_value(out, concentration, 0, block.settings.conc_precision);
  out += '\n';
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

// Built straight in the results file's buffer.
bool write_row_directly(ResultsBlock& block, const SampleRow& row, bool columns) {
  if (!is_plain_name(row.name)) return false;
  char* out = block.output.reserve(kPlainRowRoom);
  *out++ = '"';
  std::memcpy(out, row.name.data(), row.name.size());
  out += row.name.size();
  *out++ = '"';
  *out++ = ',';
  out = write_row_numbers(out, block.settings, row.absorbance, row.concentration, kRowFormat);
  if (columns) {
    out -= 2;  // the line end, which goes after the columns
    out = write_kept_columns(out, row, block.settings.conc_precision, kColumnsKey,
                             write_result_columns);
    *out++ = '\r';
    *out++ = '\n';
  }
  block.output.commit(out);
  return true;
}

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
  block.output.write("\"Standard\",\"Abs\",\"Conc\"\n");
}

void write_standard_row(ResultsBlock& block, std::string_view name, float absorbance,
                        float concentration) {
  std::string& out = row_text();
  append_row(out, block, name, absorbance, concentration);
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
  append_statistic(out, "alpha", round_trip_text(s.alpha), "");
  append_statistic(out, "degrees of freedom",
                   s.points >= 2 ? std::to_string(s.freedom) : std::string(), "");
  append_statistic(out, "s(y)", value(available, s.s_y), "abs");
  append_statistic(out, "s(x0)", value(available, s.s_x0), "mg/L");
  append_statistic(out, "V(x0)", value(available, s.v_x0), "%");
  append_statistic(out, "x_c", value(available, s.x_c), "mg/L");
  append_statistic(out, "x_d", value(available, s.x_d), "mg/L");
  append_statistic(out, "x_q", value(available && s.x_q_found, s.x_q), "mg/L");
  append_notes(out, block);
  block.output.write(out);
}

void write_sample_heading(ResultsBlock& block) {
  block.output.write(block.settings.statistics
                         ? "\n\"Sample\",\"Abs\",\"Calc Conc.\",\"+/-\",\"Flag\"\n"
                         : "\n\"Sample\",\"Abs\",\"Calc Conc.\"\n");
}

void write_sample_row(ResultsBlock& block, const SampleRow& row) {
  const bool columns = block.settings.statistics != 0;
  if (write_row_directly(block, row, columns)) return;
  std::string& out = row_text();
  append_row(out, block, row.name, row.absorbance, row.concentration);
  if (columns) {
    out.pop_back();  // the line end, which goes after the columns
    char text[kResultColumns];
    char* end = write_result_columns(text, row, block.settings.conc_precision);
    out.append(text, static_cast<std::size_t>(end - text));
    out += '\n';
  }
  block.output.write(out);
}

}  // namespace comma_separated

void CommaSeparatedLayout::report_begins(const ReportBegins& record) {
  block_.begin(record);
  comma_separated::write_report_heading(block_);
}

void CommaSeparatedLayout::calibration_point(const CalibrationPointRecord& record) {
  comma_separated::write_standard_row(block_, record.name, shown_value(record.absorbance),
                         shown_value(record.concentration));
}

void CommaSeparatedLayout::calibration_line(const LineRecord& record) {
  block_.take_line(record);
  comma_separated::write_statistics_table(block_);
}

void CommaSeparatedLayout::samples_begin(const SamplesBegin&) {
  comma_separated::write_sample_heading(block_);
}

void CommaSeparatedLayout::sample(const SampleRecord& record) {
  comma_separated::write_sample_row(block_, sample_row(record));
}

}  // namespace calreg
