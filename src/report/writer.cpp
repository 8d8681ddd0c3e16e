// The results writer. The tabular layout is a titled report for a screen
// or a printer: with pagination every block starts on a new page and the
// sample table goes on over as many pages as it needs, each headed by the
// report's path and a page number. The comma-separated layout carries the
// same rows for a spreadsheet, with nothing around them.
#include "report/writer.h"

#include <cstdint>
#include <cstdlib>
#include <string>

#include "console/country.h"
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

void count_lines(AnalysisState& state, int lines) {
  state.page.line_count = static_cast<std::uint16_t>(state.page.line_count + lines);
}

}  // namespace

int centre_offset(const AnalysisState& state, std::string_view text) {
  long width = state.settings.paginate ? 80 : state.host.screen_width();
  return floor_half(width) - floor_half(static_cast<long>(text.size()));
}

void write_report_heading(AnalysisState& state) {
  if (state.settings.csv_output) {
    state.output.write("\"Standard\",\"Abs\",\"Conc\"\n");
    return;
  }
  std::string out;
  if (state.settings.paginate) out += '\f';
  append_centring(out, centre_offset(state, kResultsTitle));
  out += kResultsTitle;
  out += '\n';
  append_centring(out, centre_offset(state, kResultsNotice));
  out += kResultsNotice;
  out += "\n\n";

  const ReportHeader& header = state.header;
  out += "\nREPORT FILE: ";
  out += c_text(state.report_path);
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
  std::string out;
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
    out += c_text(state.report_path);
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
  std::string out;
  if (state.settings.csv_output) {
    append_csv_row(out, state, name, absorbance, concentration);
    state.output.write(out);
    return;
  }
  if (state.settings.paginate && state.page.line_count >= state.settings.page_length) {
    write_sample_heading(state);
  }
  append_row(out, state, name, absorbance, concentration);
  state.output.write(out);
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
