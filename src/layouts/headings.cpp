// The headings of a report's block: the title and the report's header
// fields, each page's sample heading, the end line, and the centring of the
// title on the screen or the printer's page.
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "calibration/statistics.h"
#include "console/country.h"
#include "layouts/writer.h"
#include "layouts/writer_parts.h"
#include "platform/dos_path.h"

namespace calreg {

using namespace writer_parts;

namespace {

// One line of 41 characters under the title.
constexpr std::string_view kResultsNotice = "Least-squares results from an AAS report.";
static_assert(kResultsNotice.size() == 41);

constexpr std::uint16_t kHeadingLines = 13;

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
  if (!writes_blocks(state)) return;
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
  state.page.page_begun = false;
}

void write_sample_heading(AnalysisState& state) {
  if (!writes_blocks(state)) return;
  const bool statistics = state.settings.statistics != 0;
  if (state.settings.csv_output) {
    state.output.write(statistics ? "\n\"Sample\",\"Abs\",\"Calc Conc.\",\"+/-\",\"Flag\"\n"
                                  : "\n\"Sample\",\"Abs\",\"Calc Conc.\"\n");
    return;
  }
  ++state.page.page_number;
  std::string out;
  std::string page_text;
  if (state.settings.paginate && state.page.page_number > 1) {
    page_text = "\t\tPage " + std::to_string(state.page.page_number);
    if (!state.page.page_begun) {
      out += "\fFILE: ";
      out += c_text(printable_name(state.report_path));
      out += '\n';
      state.page.line_count = 1;
    }
  }
  state.page.page_begun = false;
  out += "\nSample\t\t\tAbsorbance\tCalc. Conc (mg/L)";
  if (statistics) out += "\t+/- (" + confidence_percent(state.settings.alpha) + " %)\tFlag";
  out += page_text;
  out += "\n======\t\t\t==========\t=================";
  if (statistics) out += "\t==========\t====";
  out += '\n';
  state.output.write(out);
  // The heading's leading empty line is not counted.
  count_lines(state, 2);
}

void write_report_end(AnalysisState& state) {
  if (!writes_blocks(state)) return;
  if (state.settings.csv_output) return;
  std::uint16_t needed = static_cast<std::uint16_t>(state.page.line_count + 2);
  if (state.settings.paginate && needed >= state.settings.page_length) {
    write_sample_heading(state);
  }
  state.output.write("\nEnd of report.\n");
}

std::string shortest_decimal(double value) {
  char text[64];
  std::to_chars_result result =
      std::to_chars(text, text + sizeof text, value, std::chars_format::fixed);
  if (result.ec != std::errc()) return std::to_string(value);
  return std::string(text, result.ptr);
}

std::string confidence_percent(double alpha) {
  // Ten significant digits: the difference 1 - alpha in double only adds
  // noise beyond them, and the text stays short at any alpha.
  char text[32];
  std::to_chars_result result = std::to_chars(text, text + sizeof text, 100 * (1 - alpha),
                                              std::chars_format::general, 10);
  return std::string(text, result.ptr);
}

}  // namespace calreg
