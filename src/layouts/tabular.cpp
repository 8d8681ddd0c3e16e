// The tabular layout's rows: a calibration point's, and a sample's, which
// may begin a page; and what follows the standards.
#include "layouts/tabular.h"

#include <cstring>
#include <limits>
#include <string>

#include "calibration/statistics.h"
#include "layouts/direct_rows.h"
#include "layouts/fixed_text.h"

namespace calreg {

using namespace results_rows;

namespace tabular {

namespace {

void append_name(std::string& out, std::string_view name) {
  out += c_text(name);
  out += "\t\t";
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

// The name, two tabs, the absorbance in a field of 10 and the
// concentration in one of 11.
constexpr RowLayout kRowLayout{"", "\t\t", RowFormat{10, 11, '\t', 2}, write_result_columns,
                               append_name};

// With --stats a standards row gains the point's concentration read back
// through the line, as a sample's is written, and its deviation in
// percent of the nominal concentration with its sign at two decimals, in
// fields of 10 and 8 under "Back-calc." and "Dev. (%)"; "n/a" where there
// is none.
void append_acceptance_columns(std::string& out, const TabularBlock& block,
                               const StandardCheck& check) {
  constexpr std::size_t kDeviationWidth = 8;
  out += '\t';
  append_value(out, check.back_calculated, 10, block.settings.conc_precision);
  out += '\t';
  if (!check.deviation) {
    append_value(out, std::numeric_limits<double>::quiet_NaN(),
                 static_cast<int>(kDeviationWidth), 2);
    return;
  }
  std::string digits;
  append_fixed(digits, *check.deviation, 0, 2);
  if (digits.front() != '-') digits.insert(0, 1, '+');
  if (digits.size() < kDeviationWidth) out.append(kDeviationWidth - digits.size(), ' ');
  out += digits;
}

}  // namespace

void write_standard_row(TabularBlock& block, std::string_view name, float absorbance,
                        float concentration, const StandardCheck* check) {
  std::string& out = row_text();
  append_row(out, block.settings, name, absorbance, concentration, kRowLayout);
  if (check) {
    out.pop_back();  // the line end, which goes after the columns
    append_acceptance_columns(out, block, *check);
    out += '\n';
  }
  block.output.write(out);
  count_lines(block, 1);
}

void write_sample_row(TabularBlock& block, const SampleRow& row) {
  const RunSettings& settings = block.settings;
  if (settings.paginate && block.page.line_count >= settings.page_length)
    write_sample_heading(block);
  results_rows::write_sample_row<kRowLayout>(block.output, settings, row);
  count_lines(block, 1);
}

void write_after_standards(TabularBlock& block) {
  if (block.line_fitted)
    write_equation_line(block);
  else
    write_no_line(block);
  write_statistics_block(block);
}

}  // namespace tabular

template class ResultsLayout<TabularBlock, tabular::write_report_heading,
                             tabular::write_standard_row, tabular::write_after_standards,
                             tabular::write_sample_heading, tabular::write_sample_row,
                             tabular::write_report_end>;

}  // namespace calreg
