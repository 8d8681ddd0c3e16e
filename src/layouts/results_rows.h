// What the two layouts of the results file share: what they know of the
// report whose block they write, C text and quoted fields, a value field
// or "n/a", the notes under the statistics, a sample row built straight
// in the results file's buffer with the texts of its numbers and result
// columns kept by value, and the receiver that hands each record to a
// layout's part.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "calibration/acceptance.h"
#include "calibration/fit.h"
#include "calibration/statistics.h"
#include "layouts/fixed_text.h"
#include "platform/text_streams.h"
#include "reading/fields.h"
#include "reading/records.h"
#include "reading/run_settings.h"

namespace calreg {

// With --stats a standards row carries its point's acceptance, known only
// once the line is: the rows of the BLANK and the standards wait for it.
struct HeldStandardRow {
  std::string name;
  float absorbance = 0;
  float concentration = 0;
};

struct HeldStandardRows {
  std::array<HeldStandardRow, 5> rows;
  int count = 0;

  // False when all five are held: the row is then written at once.
  bool hold(std::string_view name, float absorbance, float concentration);
};

// The report whose block a results layout writes, as its records told it.
struct ResultsBlock {
  ResultsBlock(const RunSettings& s, TextWriter& o) : settings(s), output(o) {}

  const RunSettings& settings;
  TextWriter& output;  // the results file
  std::string report_path;
  ReportHeader header;
  CalibrationTable table;
  CalibrationFit fit;
  bool line_fitted = false;
  CalibrationStatistics statistics;
  // With --stats: the calibration's acceptance, and the standards rows
  // that wait for it.
  CalibrationAcceptance acceptance;
  HeldStandardRows held_standards;

  // What the records of the report's head tell.
  void begin(const ReportBegins& record);
  void take_line(const LineRecord& record);
};

// Hands each held standards row with its point's acceptance to `write`,
// in reading order, and then holds none.
template <typename Write>
void release_held_standards(ResultsBlock& block, Write write) {
  HeldStandardRows& held = block.held_standards;
  for (int i = 0; i < held.count; ++i) {
    const auto at = static_cast<std::size_t>(i);
    write(held.rows[at], block.acceptance.points[at]);
  }
  held.count = 0;
}

// A row of the sample table: a value that is not finite is one the reader
// could not give; `kind` is what the absorbance field held. With --stats
// the row gains the interval (none: n/a or empty) and the flag.
struct SampleRow {
  std::string_view name;
  float absorbance = 0;
  float concentration = 0;
  ReadingKind kind = ReadingKind::number;
  std::optional<double> uncertainty;
  SampleFlag flag = SampleFlag::none;
};

// The row of a sample record: its absorbance as the row shows it.
inline SampleRow sample_row(const SampleRecord& record) {
  return SampleRow{record.name,           shown_value(record.absorbance), record.concentration,
                   record.absorbance.kind, record.uncertainty,             record.flag};
}

namespace results_rows {

// A text as "%s" writes it: up to its first NUL.
inline std::string_view c_text(std::string_view text) {
  return text.substr(0, text.find('\0'));
}

// Spreadsheets read a doubled quote inside a quoted field as one quote.
void append_quoted(std::string& out, std::string_view text);

// A value at `precision` decimals in a field of `width`; one the reader
// could not give (not finite) is "n/a" in the field, or nothing at all in
// a field of width 0.
char* write_value_field(char* out, double value, int width, int precision);
void append_value(std::string& out, double value, int width, int precision);

// Where the calibration does not fit what the calibration method of DIN
// 32645 assumes: the notes under its limits.
std::vector<std::string> statistics_notes(const ResultsBlock& block);

// The text of one row, built in the same storage every time: a results
// file may have millions of rows, and none of them needs an allocation.
std::string& row_text();

// How a layout writes a row's two numbers: the fields' widths, what
// stands between them, and a key of its own for the kept texts.
struct RowFormat {
  int absorbance_width;
  int concentration_width;
  char separator;
  std::uint8_t key;
};

// A layout's result columns of a row: the interval and the flag.
using ResultColumnsWriter = char* (*)(char* out, const SampleRow& row, int precision);
// A layout's name field of a row of any name, and what follows it.
using NameAppender = void (*)(std::string& out, std::string_view name);

// How a layout writes its rows: what stands around a plain name, the
// numbers' format, the result columns, and the name of any other row.
struct RowLayout {
  std::string_view before_name;
  std::string_view after_name;
  RowFormat numbers;
  ResultColumnsWriter result_columns;
  NameAppender append_name;
};

// A row of any name, calibration point or sample, its line end LF.
void append_row(std::string& out, const RunSettings& settings, std::string_view name,
                float absorbance, float concentration, const RowLayout& layout);

// A sample row, with --stats its result columns, spelt out in the row's
// text whatever the name holds. A layout's own rows take the fast path of
// layouts/direct_rows.h, its format a constant.
void write_general_row(TextWriter& output, const RunSettings& settings, const SampleRow& row,
                       const RowLayout& layout);
// The same, for a layout whose format is not a constant.
void write_sample_row(TextWriter& output, const RunSettings& settings, const SampleRow& row,
                      const RowLayout& layout);

// The sample columns a statistics block begins anew: those kept so far
// belong to another calibration.
void forget_kept_columns();

}  // namespace results_rows

// A results layout as a receiver of the records: its heading when the
// report begins, a row for each calibration point, what follows the
// standards once the line is known (with --stats the standards rows wait
// for it), the sample heading and rows, and the end of the block (also of
// a report that could not be read). The parts
// are the layout's own functions over its block.
template <class Block, auto write_heading, auto write_standard_row, auto write_after_standards,
          auto write_sample_heading, auto write_sample_row, auto write_end>
class ResultsLayout final : public ReportReceiver {
 public:
  template <class... Arguments>
  explicit ResultsLayout(Arguments&&... arguments)
      : block_(std::forward<Arguments>(arguments)...) {}

  void report_begins(const ReportBegins& record) override {
    block_.begin(record);
    write_heading(block_);
  }
  // With --stats a standards row waits for the line it is judged by.
  void calibration_point(const CalibrationPointRecord& record) override {
    const float absorbance = shown_value(record.absorbance);
    const float concentration = shown_value(record.concentration);
    if (block_.settings.statistics &&
        block_.held_standards.hold(record.name, absorbance, concentration))
      return;
    write_standard_row(block_, record.name, absorbance, concentration, nullptr);
  }
  void calibration_line(const LineRecord& record) override {
    block_.take_line(record);
    release_held_standards(block_, [this](const HeldStandardRow& row, const StandardCheck& check) {
      write_standard_row(block_, row.name, row.absorbance, row.concentration, &check);
    });
    write_after_standards(block_);
  }
  void samples_begin(const SamplesBegin&) override { write_sample_heading(block_); }
  void sample(const SampleRecord& record) override { write_sample_row(block_, sample_row(record)); }
  void warning(const WarningRecord&) override {}
  void report_ends(const ReportEnds&) override { write_end(block_); }
  void report_not_read(const ReportNotRead& record) override {
    block_.report_path = record.report_path;
    write_end(block_);
  }

 private:
  Block block_;
};

}  // namespace calreg
