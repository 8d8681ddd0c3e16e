// The tabular layout's rows, and the records it is told: the heading when
// the report begins, a row for each calibration point, the equation line
// and the statistics block after the standards, the sample table and the
// end line.
#include "layouts/tabular.h"

#include <cstring>
#include <limits>
#include <string>

#include "calibration/statistics.h"
#include "layouts/fixed_text.h"

namespace calreg {

using namespace results_rows;

namespace tabular {

namespace {

// Rows give the absorbance a field of 10 and the concentration one of 11.
constexpr RowFormat kRowFormat{10, 11, '\t', 2};
constexpr std::uint8_t kColumnsKey = 2;

void append_row(std::string& out, const TabularBlock& block, std::string_view name,
                float absorbance, float concentration) {
  out += c_text(name);
  out += "\t\t";
  append_value(out, absorbance, 10, block.settings.abs_precision);
  out += '\t';
  append_value(out, concentration, 11, block.settings.conc_precision);
  out += '\n';
}

// A tab, the interval as the concentration is written (or "n/a" in the
// same field), then a tab and the flag when there is one. A concentration
// shown as n/a has no interval either.
char* write_result_columns(char* out, const SampleRow& row, int precision) {
  *out++ = '\t';
  if (row.uncertainty)
    out = write_significant_field(out, *row.uncertainty, 11, precision);
  else
    out = write_value_field(out, std::numeric_limits<double>::quiet_NaN(), 11, 0);
  std::string_view flag = flag_text(row.flag);
  if (!flag.empty()) {
    *out++ = '\t';
    std::memcpy(out, flag.data(), flag.size());
    out += flag.size();
  }
  return out;
}

// Built straight in the results file's buffer.
bool write_row_directly(TabularBlock& block, const SampleRow& row, bool columns) {
  if (!is_plain_name(row.name)) return false;
  char* out = block.output.reserve(kPlainRowRoom);
  std::memcpy(out, row.name.data(), row.name.size());
  out += row.name.size();
  *out++ = '\t';
  *out++ = '\t';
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

}  // namespace

void write_standard_row(TabularBlock& block, std::string_view name, float absorbance,
                        float concentration) {
  std::string& out = row_text();
  append_row(out, block, name, absorbance, concentration);
  block.output.write(out);
  count_lines(block, 1);
}

void write_sample_row(TabularBlock& block, const SampleRow& row) {
  const RunSettings& settings = block.settings;
  const bool columns = settings.statistics != 0;
  if (settings.paginate && block.page.line_count >= settings.page_length)
    write_sample_heading(block);
  if (!write_row_directly(block, row, columns)) {
    std::string& out = row_text();
    append_row(out, block, row.name, row.absorbance, row.concentration);
    if (columns) {
      out.pop_back();  // the line end, which goes after the columns
      char text[kResultColumns];
      char* end = write_result_columns(text, row, settings.conc_precision);
      out.append(text, static_cast<std::size_t>(end - text));
      out += '\n';
    }
    block.output.write(out);
  }
  count_lines(block, 1);
}

}  // namespace tabular

void TabularLayout::report_begins(const ReportBegins& record) {
  block_.begin(record);
  tabular::write_report_heading(block_);
}

void TabularLayout::calibration_point(const CalibrationPointRecord& record) {
  tabular::write_standard_row(block_, record.name, shown_value(record.absorbance),
                         shown_value(record.concentration));
}

void TabularLayout::calibration_line(const LineRecord& record) {
  block_.take_line(record);
  if (block_.line_fitted)
    tabular::write_equation_line(block_);
  else
    tabular::write_no_line(block_);
  tabular::write_statistics_block(block_);
}

void TabularLayout::samples_begin(const SamplesBegin&) { tabular::write_sample_heading(block_); }

void TabularLayout::sample(const SampleRecord& record) {
  tabular::write_sample_row(block_, sample_row(record));
}

void TabularLayout::report_ends(const ReportEnds&) { tabular::write_report_end(block_); }

void TabularLayout::report_not_read(const ReportNotRead& record) {
  block_.report_path = record.report_path;
  tabular::write_report_end(block_);
}

}  // namespace calreg
