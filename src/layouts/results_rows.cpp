// The rows both results layouts write, and the texts they keep: an
// instrument prints absorbances with three decimals, so even a sample
// table of millions of rows holds a few thousand distinct ones, and within
// a report the same absorbance gives the same concentration, interval and
// flag. Each distinct text is formatted once.
#include "layouts/results_rows.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

namespace calreg {

void ResultsBlock::begin(const ReportBegins& record) {
  report_path = record.report_path;
  header = record.header;
  table = CalibrationTable{};
  fit = CalibrationFit{};
  line_fitted = false;
  statistics = CalibrationStatistics{};
}

void ResultsBlock::take_line(const LineRecord& record) {
  fit = record.fit;
  line_fitted = record.gap == LineGap::none;
  if (record.table) table = *record.table;
  statistics = record.statistics ? *record.statistics : CalibrationStatistics{};
}

namespace results_rows {

namespace {

constexpr std::string_view kNotAvailable = "n/a";

}  // namespace

void append_quoted(std::string& out, std::string_view text) {
  out += '"';
  for (char c : c_text(text)) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
}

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
  out.append(static_cast<std::size_t>(width) - kNotAvailable.size(), ' ');
  out += kNotAvailable;
}

std::vector<std::string> statistics_notes(const ResultsBlock& block) {
  const CalibrationStatistics& s = block.statistics;
  std::vector<std::string> notes;
  if (!s.available()) return notes;
  if (s.freedom < 3)
    notes.push_back("N - 2 = " + std::to_string(s.freedom) +
                    (s.freedom == 1 ? " degree" : " degrees") +
                    " of freedom: the limits mean little.");
  if (static_cast<double>(top_concentration(block.table)) > 10 * s.x_d)
    notes.push_back("the top standard is more than 10 times x_d: the limits of DIN 32645 "
                    "apply to a calibration near the blank.");
  return notes;
}

std::string& row_text() {
  static std::string text;
  text.clear();
  return text;
}

namespace {

// The text of a row's numbers (fields, separator and line end) is kept by
// the two values and the format, in a small two-way table (the newest pair
// of a set first): a table of 2,000 distinct absorbances missed in a third
// of its rows when every set held one pair.
constexpr std::size_t kKeptRowSets = 4096;  // a power of two: 512 KiB
constexpr std::size_t kKeptRowText = 46;

struct KeptRowNumbers {
  std::uint64_t values = 0;  // the bits of the absorbance and concentration
  std::uint64_t format = 0;  // the precisions and the layout; 0: empty
  std::uint8_t length = 0;
  char text[kKeptRowText];
};

struct KeptRowSet {
  KeptRowNumbers ways[2];
};

KeptRowSet& kept_row_set(std::uint64_t values) {
  static KeptRowSet table[kKeptRowSets];
  std::uint64_t mixed = values * 0x9E3779B97F4A7C15u;
  return table[mixed >> 40 & (kKeptRowSets - 1)];
}

// The result columns of a reading with a number follow from its
// absorbance alone within one report, so their text is kept by the
// absorbance's bits, as the row numbers are: a long table formats each
// distinct reading's interval once. The serial changes with each report's
// statistics.
constexpr std::size_t kKeptColumnSets = 2048;  // a power of two: 160 KiB
constexpr std::size_t kKeptColumnText = 30;

struct KeptColumns {
  std::uint64_t key = 0;      // the absorbance's bits and the format
  std::uint32_t serial = 0;   // 0: empty
  std::uint8_t length = 0;
  char text[kKeptColumnText];
};

struct KeptColumnSet {
  KeptColumns ways[2];
};

std::uint32_t statistics_serial = 0;

}  // namespace

char* write_row_numbers(char* out, const RunSettings& settings, float absorbance,
                        float concentration, const RowFormat& row_format) {
  std::uint64_t values = static_cast<std::uint64_t>(std::bit_cast<std::uint32_t>(absorbance))
                             << 32 |
                         std::bit_cast<std::uint32_t>(concentration);
  std::uint64_t format = static_cast<std::uint64_t>(static_cast<std::uint16_t>(settings.abs_precision)) |
                         static_cast<std::uint64_t>(static_cast<std::uint16_t>(settings.conc_precision)) << 16 |
                         static_cast<std::uint64_t>(row_format.key) << 32;
  KeptRowSet& set = kept_row_set(values);
  for (const KeptRowNumbers& kept : set.ways) {
    if (kept.values == values && kept.format == format) {
      std::memcpy(out, kept.text, kKeptRowText);
      return out + kept.length;
    }
  }
  char* start = out;
  out = write_value_field(out, absorbance, row_format.absorbance_width, settings.abs_precision);
  *out++ = row_format.separator;
  out = write_value_field(out, concentration, row_format.concentration_width,
                          settings.conc_precision);
  *out++ = '\r';
  *out++ = '\n';
  std::size_t length = static_cast<std::size_t>(out - start);
  if (length <= kKeptRowText) {
    set.ways[1] = set.ways[0];
    KeptRowNumbers& kept = set.ways[0];
    kept.values = values;
    kept.format = format;
    kept.length = static_cast<std::uint8_t>(length);
    std::memcpy(kept.text, start, length);
  }
  return out;
}

char* write_kept_columns(char* out, const SampleRow& row, int precision, std::uint8_t key_of_layout,
                         ResultColumnsWriter write_columns) {
  if (row.kind != ReadingKind::number) return write_columns(out, row, precision);
  std::uint64_t key = static_cast<std::uint64_t>(std::bit_cast<std::uint32_t>(row.absorbance)) |
                      static_cast<std::uint64_t>(static_cast<std::uint16_t>(precision)) << 32 |
                      static_cast<std::uint64_t>(key_of_layout) << 48;
  static KeptColumnSet table[kKeptColumnSets];
  KeptColumnSet& set = table[(key * 0x9E3779B97F4A7C15u) >> 40 & (kKeptColumnSets - 1)];
  for (const KeptColumns& kept : set.ways) {
    if (kept.serial == statistics_serial && kept.key == key) {
      std::memcpy(out, kept.text, kKeptColumnText);
      return out + kept.length;
    }
  }
  char* start = out;
  out = write_columns(out, row, precision);
  std::size_t length = static_cast<std::size_t>(out - start);
  if (length <= kKeptColumnText && statistics_serial != 0) {
    set.ways[1] = set.ways[0];
    KeptColumns& kept = set.ways[0];
    kept.key = key;
    kept.serial = statistics_serial;
    kept.length = static_cast<std::uint8_t>(length);
    std::memcpy(kept.text, start, length);
  }
  return out;
}

void forget_kept_columns() {
  if (++statistics_serial == 0) statistics_serial = 1;
}

}  // namespace results_rows

}  // namespace calreg
