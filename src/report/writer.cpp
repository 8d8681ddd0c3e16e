// The results writer. The tabular layout is a titled report for a screen
// or a printer: with pagination every block starts on a new page and the
// sample table goes on over as many pages as it needs, each headed by the
// report's path and a page number. The comma-separated layout carries the
// same rows for a spreadsheet, with nothing around them.
#include "report/writer.h"

#include <bit>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "console/country.h"
#include "platform/dos_path.h"
#include "report/numbers.h"

namespace calreg {

namespace {

// One line of 41 characters under the title.
constexpr std::string_view kResultsNotice = "Least-squares results from an AAS report.";
static_assert(kResultsNotice.size() == 41);

constexpr std::uint16_t kHeadingLines = 13;

// A text as "%s" writes it: up to its first NUL.
std::string_view c_text(std::string_view text) {
  return text.substr(0, text.find('\0'));
}

// "%*s" with a one-blank text: the field's width in blanks, at least one;
// a negative width left-justifies, which gives as many blanks.
void append_centring(std::string& out, int width) {
  long blanks = std::labs(static_cast<long>(width));
  if (blanks < 1) blanks = 1;
  out.append(static_cast<std::size_t>(blanks), ' ');
}

int floor_half(long value) {
  return static_cast<int>(value >= 0 ? value / 2 : -((-value + 1) / 2));
}

void append_row(std::string& out, const AnalysisState& state, std::string_view name,
                float absorbance, float concentration) {
  out += c_text(name);
  out += "\t\t";
  append_fixed(out, absorbance, 10, state.settings.abs_precision);
  out += '\t';
  append_fixed(out, concentration, 11, state.settings.conc_precision);
  out += '\n';
}

// Spreadsheets read a doubled quote inside a quoted field as one quote.
void append_quoted(std::string& out, std::string_view text) {
  out += '"';
  for (char c : c_text(text)) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
}

void append_csv_row(std::string& out, const AnalysisState& state, std::string_view name,
                    float absorbance, float concentration) {
  append_quoted(out, name);
  out += ',';
  append_fixed(out, absorbance, 0, state.settings.abs_precision);
  out += ',';
  append_fixed(out, concentration, 0, state.settings.conc_precision);
  out += '\n';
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
  out = write_fixed_field(out, absorbance, csv ? 0 : 10, settings.abs_precision);
  *out++ = csv ? ',' : '\t';
  out = write_fixed_field(out, concentration, csv ? 0 : 11, settings.conc_precision);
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
                        float concentration, bool csv) {
  if (name.size() > kPlainNameLimit) return false;
  for (char c : name) {
    if (c == '\n' || c == '\0' || c == '"') return false;
  }
  const std::size_t room = kPlainNameLimit + 2 + 2 * (kMaxFixedText + 1) + 2;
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

void count_lines(AnalysisState& state, int lines) {
  state.page.line_count = static_cast<std::uint16_t>(state.page.line_count + lines);
}

}  // namespace

namespace {

long centring_width(const AnalysisState& state) {
  return state.settings.paginate ? 80 : state.host.screen_width();
}

int offset_in(long width, std::string_view text) {
  return floor_half(width) - floor_half(static_cast<long>(text.size()));
}

}  // namespace

int centre_offset(const AnalysisState& state, std::string_view text) {
  return offset_in(centring_width(state), text);
}

void write_report_heading(AnalysisState& state) {
  if (state.settings.csv_output) {
    state.output.write("\"Standard\",\"Abs\",\"Conc\"\n");
    return;
  }
  std::string out;
  if (state.settings.paginate) out += '\f';
  // One look at the screen for both lines: each look asks the terminal.
  const long width = centring_width(state);
  append_centring(out, offset_in(width, kResultsTitle));
  out += kResultsTitle;
  out += '\n';
  append_centring(out, offset_in(width, kResultsNotice));
  out += kResultsNotice;
  out += "\n\n";

  const ReportHeader& header = state.header;
  out += "\nREPORT FILE: ";
  out += c_text(printable_name(state.report_path));
  out += "\nREPORT TIME: ";
  out += format_time_stamp(state.country, state.host.local_time());
  out += "\nOPERATOR   : ";
  out += c_text(header.operator_name);
  out += "\nBATCH DATE : ";
  out += c_text(header.batch_date);
  out += "\nBATCH      : ";
  out += c_text(header.batch_name);
  out += "\n\n";
  out += "\nStandard\t\tAbsorbance\tConc (mg/L)\n========\t\t==========\t===========\n";
  state.output.write(out);

  state.page.line_count = kHeadingLines;
  state.page.page_number = 0;
}

void write_standard_row(AnalysisState& state, std::string_view name,
                        float absorbance, float concentration) {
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

void write_sample_heading(AnalysisState& state) {
  if (state.settings.csv_output) {
    state.output.write("\n\"Sample\",\"Abs\",\"Calc Conc.\"\n");
    return;
  }
  ++state.page.page_number;
  std::string out;
  std::string page_text;
  if (state.settings.paginate && state.page.page_number > 1) {
    page_text = "\t\tPage " + std::to_string(state.page.page_number);
    out += "\fFILE: ";
    out += c_text(printable_name(state.report_path));
    out += '\n';
    state.page.line_count = 1;
  }
  out += "\nSample\t\t\tAbsorbance\tCalc. Conc (mg/L)";
  out += page_text;
  out += "\n======\t\t\t==========\t=================\n";
  state.output.write(out);
  // The heading's leading empty line is not counted.
  count_lines(state, 2);
}

void write_sample_row(AnalysisState& state, std::string_view name,
                      float absorbance, float concentration) {
  if (state.settings.csv_output) {
    if (write_row_directly(state, name, absorbance, concentration, true)) return;
    std::string& out = row_text();
    append_csv_row(out, state, name, absorbance, concentration);
    state.output.write(out);
    return;
  }
  if (state.settings.paginate && state.page.line_count >= state.settings.page_length) {
    write_sample_heading(state);
  }
  if (!write_row_directly(state, name, absorbance, concentration, false)) {
    std::string& out = row_text();
    append_row(out, state, name, absorbance, concentration);
    state.output.write(out);
  }
  count_lines(state, 1);
}

void write_report_end(AnalysisState& state) {
  if (state.settings.csv_output) return;
  std::uint16_t needed = static_cast<std::uint16_t>(state.page.line_count + 2);
  if (state.settings.paginate && needed >= state.settings.page_length) {
    write_sample_heading(state);
  }
  state.output.write("\nEnd of report.\n");
}

}  // namespace calreg
