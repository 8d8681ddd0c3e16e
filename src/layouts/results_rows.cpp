// The rows both results layouts write beyond their fast path (which
// layouts/direct_rows.h holds, with the texts it keeps): any row's text,
// value fields, quoted fields and the notes under the statistics.
#include "layouts/results_rows.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "layouts/direct_rows.h"

namespace calreg {

// Clears what the last report left, so that a report whose line never comes does not show older
// figures. Setting the count to 0 is enough to drop rows still held; their strings are overwritten
// by the next hold().
void ResultsBlock::begin(const ReportBegins& record) {
  report_path = record.report_path;
  header = record.header;
  table = CalibrationTable{};
  fit = CalibrationFit{};
  line_fitted = false;
  statistics = CalibrationStatistics{};
  acceptance = CalibrationAcceptance{};
  held_standards.count = 0;
}

// The table is replaced only when the record brings one, while absent statistics or acceptance
// fall back to empty ones. This has to run before release_held_standards, which reads the
// acceptance taken here.
void ResultsBlock::take_line(const LineRecord& record) {
  fit = record.fit;
  line_fitted = record.gap == LineGap::none;
  if (record.table) table = *record.table;
  statistics = record.statistics ? *record.statistics : CalibrationStatistics{};
  acceptance = record.acceptance ? *record.acceptance : CalibrationAcceptance{};
}

bool HeldStandardRows::hold(std::string_view name, float absorbance, float concentration) {
  if (count >= static_cast<int>(rows.size())) return false;
  // The slot a row gets is also the index of its entry in acceptance.points when it is released,
  // so rows must be held in the order of the points.
  rows[static_cast<std::size_t>(count++)] = {std::string(name), absorbance, concentration};
  return true;
}

namespace results_rows {

namespace {

constexpr std::string_view kNotAvailable = "n/a";

}  // namespace

void append_quoted(std::string& out, std::string_view text) {
  out += '"';
  for (char c : c_text(text)) {
    // A quote goes out twice: a"b becomes "a""b" with the outer quotes.
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
}

// Returns the position after the last character written and sets no NUL after "n/a"; the caller
// provides the room. A width of 8 gives five blanks and then "n/a".
char* write_value_field(char* out, double value, int width, int precision) {
  if (std::isfinite(value)) return write_fixed_field(out, value, width, precision);
  if (width == 0) return out;
  for (int i = static_cast<int>(kNotAvailable.size()); i < width; ++i) *out++ = ' ';
  std::memcpy(out, kNotAvailable.data(), kNotAvailable.size());
  return out + kNotAvailable.size();
}

void append_value(std::string& out, double value, int width, int precision) {
  if (std::isfinite(value)) {
    append_fixed(out, value, width, precision);
    return;
  }
  if (width == 0) return;
  // The padding is an unsigned difference, so a width other than 0 has to be at least 3, the
  // length of "n/a".
  out.append(static_cast<std::size_t>(width) - kNotAvailable.size(), ' ');
  out += kNotAvailable;
}

std::vector<std::string> statistics_notes(const ResultsBlock& block) {
  const CalibrationStatistics& s = block.statistics;
  std::vector<std::string> notes;
  if (!s.available()) return notes;
  // Fewer than 3 degrees of freedom means fewer than five points: four points give "N - 2 = 2
  // degrees".
  if (s.freedom < 3)
    notes.push_back("N - 2 = " + std::to_string(s.freedom) +
                    (s.freedom == 1 ? " degree" : " degrees") +
                    " of freedom: the limits mean little.");
  // Strictly more than ten times: with x_d at 0.5, a top standard of 5.0 gets no note and one of
  // 5.5 does.
  if (static_cast<double>(top_concentration(block.table)) > 10 * s.x_d)
    notes.push_back("the top standard is more than 10 times x_d: the limits of DIN 32645 "
                    "apply to a calibration near the blank.");
  return notes;
}

// Each call empties the one shared string, so a row must be written out before the next is begun,
// and two threads must not build rows at once.
std::string& row_text() {
  static std::string text;
  text.clear();
  return text;
}

void append_row(std::string& out, const RunSettings& settings, std::string_view name,
                float absorbance, float concentration, const RowLayout& layout) {
  layout.append_name(out, name);
  append_value(out, absorbance, layout.numbers.absorbance_width, settings.abs_precision);
  out += layout.numbers.separator;
  append_value(out, concentration, layout.numbers.concentration_width, settings.conc_precision);
  out += '\n';
}

void write_general_row(TextWriter& output, const RunSettings& settings, const SampleRow& row,
                       const RowLayout& layout) {
  const bool columns = settings.statistics != 0;
  std::string& out = row_text();
  append_row(out, settings, row.name, row.absorbance, row.concentration, layout);
  if (columns) {
    out.pop_back();  // the line end, which goes after the columns
    char text[direct::kResultColumns];
    // The writer returns the end of what it wrote, which gives the length; its columns must fit in
    // kResultColumns bytes.
    char* end = layout.result_columns(text, row, settings.conc_precision);
    out.append(text, static_cast<std::size_t>(end - text));
    out += '\n';
  }
  output.write(out);
}

void write_sample_row(TextWriter& output, const RunSettings& settings, const SampleRow& row,
                      const RowLayout& layout) {
  write_general_row(output, settings, row, layout);
}

void forget_kept_columns() {
  // No kept text is erased here; only the serial moves on. When the count comes round to 0 it is
  // set to 1, so 0 never stays as a current serial.
  if (++direct::statistics_serial == 0) direct::statistics_serial = 1;
}

}  // namespace results_rows

}  // namespace calreg
