// What the two layouts of the results file share: what they know of the
// report whose block they write, C text and quoted fields, a value field
// or "n/a", the notes under the statistics, and the text of a row's
// numbers and of its result columns kept by value, built straight in the
// results file's buffer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "calibration/fit.h"
#include "calibration/statistics.h"
#include "layouts/fixed_text.h"
#include "platform/text_streams.h"
#include "reading/fields.h"
#include "reading/records.h"
#include "reading/run_settings.h"

namespace calreg {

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

  // What the records of the report's head tell.
  void begin(const ReportBegins& record);
  void take_line(const LineRecord& record);
};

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

// The hot path of every row, for a name that is plain text (no line end,
// NUL or quote in it, which a layout's general path spells out).
inline constexpr std::size_t kPlainNameLimit = 64;

// Every row's name goes through this test, so it looks at eight bytes at
// a time: a word holds a byte equal to `c` when the word XOR c's
// repetition has a zero byte.
inline bool word_holds(std::uint64_t word, unsigned char c) {
  constexpr std::uint64_t kOnes = 0x0101010101010101u;
  constexpr std::uint64_t kHighs = 0x8080808080808080u;
  const std::uint64_t x = word ^ (kOnes * c);
  return ((x - kOnes) & ~x & kHighs) != 0;
}

inline bool word_is_plain(const char* bytes) {
  std::uint64_t word;
  std::memcpy(&word, bytes, sizeof word);
  return !word_holds(word, '\n') && !word_holds(word, '\0') && !word_holds(word, '"');
}

inline bool is_plain_name(std::string_view name) {
  const std::size_t size = name.size();
  if (size > kPlainNameLimit) return false;
  if (size < 8) {
    for (char c : name) {
      if (c == '\n' || c == '\0' || c == '"') return false;
    }
    return true;
  }
  // Whole words, and the last eight bytes, which may overlap the word before.
  for (std::size_t at = 0; at + 8 <= size; at += 8) {
    if (!word_is_plain(name.data() + at)) return false;
  }
  return word_is_plain(name.data() + size - 8);
}

// Room the result columns may take beyond the row's own.
inline constexpr std::size_t kResultColumns = 2 + kMaxFixedText + 11 + 10;
// Room a row of a plain name takes in the results file's buffer.
inline constexpr std::size_t kPlainRowRoom =
    kPlainNameLimit + 2 + 2 * (kMaxFixedText + 1) + 2 + kResultColumns;

// The two numbers, the separator between them and CR LF, their text kept
// by the two values and the format.
char* write_row_numbers(char* out, const RunSettings& settings, float absorbance,
                        float concentration, const RowFormat& format);

// A layout's result columns of a row: the interval and the flag.
using ResultColumnsWriter = char* (*)(char* out, const SampleRow& row, int precision);

// The result columns, their text kept by the absorbance (of a reading
// with a number) and the format, within one calibration's statistics.
char* write_kept_columns(char* out, const SampleRow& row, int precision, std::uint8_t key,
                         ResultColumnsWriter write_columns);

// The sample columns a statistics block begins anew: those kept so far
// belong to another calibration.
void forget_kept_columns();

}  // namespace results_rows

}  // namespace calreg
