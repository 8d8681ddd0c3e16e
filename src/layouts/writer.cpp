// The results writer. The tabular layout is a titled report for a screen
// or a printer: with pagination every block starts on a new page and the
// sample table goes on over as many pages as it needs, each headed by the
// report's path and a page number. The comma-separated layout carries the
// same rows for a spreadsheet, with nothing around them.
#include "layouts/writer.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "calibration/statistics.h"
#include "console/country.h"
#include "layouts/fixed_text.h"
#include "layouts/plot.h"
#include "layouts/writer_parts.h"
#include "platform/dos_path.h"
#include "reading/fields.h"

namespace calreg {

using namespace writer_parts;

namespace {

// A value the reader could not give is not finite (NaN): the tabular
// layout shows "n/a" in the field's width, the comma-separated one an
// empty field.
constexpr std::string_view kNotAvailable = "n/a";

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

void append_row(std::string& out, const AnalysisState& state, std::string_view name,
                float absorbance, float concentration) {
  out += c_text(name);
  out += "\t\t";
  append_value(out, absorbance, 10, state.settings.abs_precision);
  out += '\t';
  append_value(out, concentration, 11, state.settings.conc_precision);
  out += '\n';
}

}  // namespace

namespace writer_parts {

// Spreadsheets read a doubled quote inside a quoted field as one quote.
void append_quoted(std::string& out, std::string_view text) {
  out += '"';
  for (char c : c_text(text)) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
}

}  // namespace writer_parts

namespace {

void append_csv_row(std::string& out, const AnalysisState& state, std::string_view name,
                    float absorbance, float concentration) {
  append_quoted(out, name);
  out += ',';
  append_value(out, absorbance, 0, state.settings.abs_precision);
  out += ',';
  append_value(out, concentration, 0, state.settings.conc_precision);
  out += '\n';
}

// With --stats a sample row gains the half-width of its concentration's
// confidence interval and its flag, both found from its reading.
struct SampleReading {
  float absorbance = 0;
  float concentration = 0;
  ReadingKind kind = ReadingKind::number;
};

// A concentration shown as n/a is set against no limit (sample_flag): only
// the flags of why it has none remain.
SampleFlag flag_of(const AnalysisState& state, const SampleReading& reading) {
  return sample_flag(state.statistics, state.line_fitted, top_concentration(state.table),
                     reading.concentration, reading.kind);
}

}  // namespace

namespace writer_parts {

// A statistic or interval at `precision` decimals, or with as many more as
// show three significant digits: a nonzero value never reads as 0. Beyond
// the decimals a field can hold, in scientific notation.
char* write_significant_field(char* out, double value, int width, int precision) {
  constexpr int kSignificant = 3;
  if (value == 0 || !std::isfinite(value)) return write_fixed_field(out, value, width, precision);
  int leading = static_cast<int>(std::floor(std::log10(std::fabs(value))));
  int decimals = kSignificant - 1 - leading;
  int shown = precision > kMaxPrecision ? kMaxPrecision : precision;
  if (decimals <= shown) return write_fixed_field(out, value, width, precision);
  if (decimals <= kMaxPrecision) return write_fixed_field(out, value, width, decimals);
  char text[32];
  std::to_chars_result result = std::to_chars(text, text + sizeof text, value,
                                              std::chars_format::scientific, kSignificant - 1);
  std::size_t size = static_cast<std::size_t>(result.ptr - text);
  if (width > 0 && static_cast<std::size_t>(width) > size) {
    std::memset(out, ' ', static_cast<std::size_t>(width) - size);
    out += static_cast<std::size_t>(width) - size;
  }
  std::memcpy(out, text, size);
  return out + size;
}

}  // namespace writer_parts

namespace {

// Room the two columns may take beyond the row's own.
constexpr std::size_t kResultColumns = 2 + kMaxFixedText + 11 + 10;

// Tabular: a tab, the interval as the concentration is written (or "n/a"
// in the same field), then a tab and the flag when there is one.
// Comma-separated: the interval (empty when there is none) and the
// quoted flag.
char* write_result_columns(char* out, const AnalysisState& state, const SampleReading& reading,
                           bool csv) {
  *out++ = csv ? ',' : '\t';
  // A concentration shown as n/a has no interval either.
  std::optional<double> interval = sample_uncertainty(
      state.statistics, state.line_fitted, reading.kind, reading.absorbance, reading.concentration);
  const int width = csv ? 0 : 11;
  if (interval)
    out = write_significant_field(out, *interval, width, state.settings.conc_precision);
  else
    out = write_value_field(out, std::numeric_limits<double>::quiet_NaN(), width, 0);
  std::string_view flag = flag_text(flag_of(state, reading));
  if (csv) *out++ = ',';
  if (csv || !flag.empty()) {
    if (csv) *out++ = '"';
    else *out++ = '\t';
    std::memcpy(out, flag.data(), flag.size());
    out += flag.size();
    if (csv) *out++ = '"';
  }
  return out;
}

// Within one report the columns of a reading with a number follow from
// its absorbance alone, so their text is kept by the absorbance's bits, as
// the row numbers are: a long table formats each distinct reading's
// interval once. The serial changes with each report's statistics.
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

char* write_kept_columns(char* out, const AnalysisState& state, const SampleReading& reading,
                         bool csv) {
  if (reading.kind != ReadingKind::number) return write_result_columns(out, state, reading, csv);
  const RunSettings& settings = state.settings;
  std::uint64_t key = static_cast<std::uint64_t>(std::bit_cast<std::uint32_t>(reading.absorbance)) |
                      static_cast<std::uint64_t>(static_cast<std::uint16_t>(settings.conc_precision)) << 32 |
                      static_cast<std::uint64_t>(csv ? 1 : 2) << 48;
  static KeptColumnSet table[kKeptColumnSets];
  KeptColumnSet& set = table[(key * 0x9E3779B97F4A7C15u) >> 40 & (kKeptColumnSets - 1)];
  for (const KeptColumns& kept : set.ways) {
    if (kept.serial == statistics_serial && kept.key == key) {
      std::memcpy(out, kept.text, kKeptColumnText);
      return out + kept.length;
    }
  }
  char* start = out;
  out = write_result_columns(out, state, reading, csv);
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

}  // namespace

namespace writer_parts {

void forget_kept_columns() {
  // The sample columns kept so far belong to another calibration.
  if (++statistics_serial == 0) statistics_serial = 1;
}

}  // namespace writer_parts

namespace {

void append_result_columns(std::string& out, const AnalysisState& state,
                           const SampleReading& reading, bool csv) {
  char columns[kResultColumns];
  char* end = write_result_columns(columns, state, reading, csv);
  out.append(columns, static_cast<std::size_t>(end - columns));
}

// The hot path of every row: built straight in the results file's buffer,
// for a name that is plain text (no line end, NUL or quote in it, which the
// general path below spells out). Tabular rows give the absorbance a field
// of 10 and the concentration one of 11; comma-separated rows quote the
// name and give the numbers no field.
constexpr std::size_t kPlainNameLimit = 64;

// The numbers of a row repeat: an instrument prints absorbances with three
// decimals, so even a sample table of millions of rows holds a few
// thousand distinct ones, and within a report the same absorbance gives
// the same concentration. The text of a row's numbers (fields, separators
// and line end) is kept by the two values and the format, in a small
// two-way table (the newest pair of a set first), so that each distinct
// pair is formatted once: a table of 2,000 distinct absorbances missed in
// a third of its rows when every set held one pair.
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

char* write_row_numbers(char* out, const RunSettings& settings, float absorbance,
                        float concentration, bool csv) {
  std::uint64_t values = static_cast<std::uint64_t>(std::bit_cast<std::uint32_t>(absorbance))
                             << 32 |
                         std::bit_cast<std::uint32_t>(concentration);
  std::uint64_t format = static_cast<std::uint64_t>(static_cast<std::uint16_t>(settings.abs_precision)) |
                         static_cast<std::uint64_t>(static_cast<std::uint16_t>(settings.conc_precision)) << 16 |
                         static_cast<std::uint64_t>(csv ? 1 : 2) << 32;
  KeptRowSet& set = kept_row_set(values);
  for (const KeptRowNumbers& kept : set.ways) {
    if (kept.values == values && kept.format == format) {
      std::memcpy(out, kept.text, kKeptRowText);
      return out + kept.length;
    }
  }
  char* start = out;
  out = write_value_field(out, absorbance, csv ? 0 : 10, settings.abs_precision);
  *out++ = csv ? ',' : '\t';
  out = write_value_field(out, concentration, csv ? 0 : 11, settings.conc_precision);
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

bool write_row_directly(AnalysisState& state, std::string_view name, float absorbance,
                        float concentration, bool csv, const SampleReading* columns = nullptr) {
  if (name.size() > kPlainNameLimit) return false;
  for (char c : name) {
    if (c == '\n' || c == '\0' || c == '"') return false;
  }
  const std::size_t room = kPlainNameLimit + 2 + 2 * (kMaxFixedText + 1) + 2 + kResultColumns;
  char* out = state.output.reserve(room);
  if (csv) *out++ = '"';
  std::memcpy(out, name.data(), name.size());
  out += name.size();
  if (csv) {
    *out++ = '"';
    *out++ = ',';
  } else {
    *out++ = '\t';
    *out++ = '\t';
  }
  out = write_row_numbers(out, state.settings, absorbance, concentration, csv);
  if (columns) {
    out -= 2;  // the line end, which goes after the columns
    out = write_kept_columns(out, state, *columns, csv);
    *out++ = '\r';
    *out++ = '\n';
  }
  state.output.commit(out);
  return true;
}

// The text of one row, built in the same storage every time: a results
// file may have millions of rows, and none of them needs an allocation.
std::string& row_text() {
  static std::string text;
  text.clear();
  return text;
}

}  // namespace

void write_standard_row(AnalysisState& state, std::string_view name,
                        float absorbance, float concentration, bool unread) {
  if (state.plot) {
    // The picture draws a point without a usable reading hollow, at 0,
    // and tells which field it lacks by the one that is not finite.
    state.plot->add_standard(state.table.point_count, name, absorbance, concentration,
                             unread);
  }
  if (!writes_blocks(state)) return;
  std::string& out = row_text();
  if (state.settings.csv_output) {
    append_csv_row(out, state, name, absorbance, concentration);
    state.output.write(out);
    return;
  }
  append_row(out, state, name, absorbance, concentration);
  state.output.write(out);
  count_lines(state, 1);
}

void write_sample_row(AnalysisState& state, std::string_view name,
                      float absorbance, float concentration, ReadingKind kind) {
  const RunSettings& settings = state.settings;
  const SampleReading reading{absorbance, concentration, kind};
  if (state.plot) {
    // Past the samples it draws, the picture only counts.
    SampleFlag flag = state.plot->takes_more() ? flag_of(state, reading) : SampleFlag::none;
    state.plot->add_sample(name, absorbance, concentration, kind, flag);
  }
  if (!writes_blocks(state)) return;
  const SampleReading* columns = settings.statistics ? &reading : nullptr;
  const bool csv = settings.csv_output != 0;
  if (!csv && settings.paginate && state.page.line_count >= settings.page_length) {
    write_sample_heading(state);
  }
  if (!write_row_directly(state, name, absorbance, concentration, csv, columns)) {
    std::string& out = row_text();
    if (csv)
      append_csv_row(out, state, name, absorbance, concentration);
    else
      append_row(out, state, name, absorbance, concentration);
    if (columns) {
      out.pop_back();  // the line end, which goes after the columns
      append_result_columns(out, state, *columns, csv);
      out += '\n';
    }
    state.output.write(out);
  }
  if (!csv) count_lines(state, 1);
}

}  // namespace calreg
