// The headings of a tabular block: the title and the report's header
// fields, the sentence that states the calibration line, each page's
// sample heading, the end line, and the centring of the title on the
// screen or the printer's page.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "calibration/statistics.h"
#include "console/country.h"
#include "layouts/fixed_text.h"
#include "layouts/tabular.h"
#include "platform/dos_path.h"

namespace calreg::tabular {

using namespace results_rows;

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

long centring_width(const TabularBlock& block) {
  return block.settings.paginate ? 80 : block.host.screen_width();
}

int offset_in(long width, std::string_view text) {
  return floor_half(width) - floor_half(static_cast<long>(text.size()));
}

}  // namespace

int centre_offset(const TabularBlock& block, std::string_view text) {
  return offset_in(centring_width(block), text);
}

namespace {

// With --stats the standards table gains the acceptance columns,
// "Back-calc." over a field of 10 and "Dev. (%)" over one of 8, each after
// a tab as its neighbours are.
std::string_view standards_heading(const TabularBlock& block) {
  return block.settings.statistics
             ? "\nStandard\t\tAbsorbance\tConc (mg/L)\tBack-calc.\tDev. (%)\n"
               "========\t\t==========\t===========\t==========\t========\n"
             : "\nStandard\t\tAbsorbance\tConc (mg/L)\n========\t\t==========\t===========\n";
}

}  // namespace

void write_report_heading(TabularBlock& block) {
  std::string out;
  if (block.settings.paginate) out += '\f';
  // One look at the screen for both lines: each look asks the terminal.
  const long width = centring_width(block);
  append_centring(out, offset_in(width, kResultsTitle));
  out += kResultsTitle;
  out += '\n';
  append_centring(out, offset_in(width, kResultsNotice));
  out += kResultsNotice;
  out += "\n\n";

  const ReportHeader& header = block.header;
  out += "\nREPORT FILE: ";
  out += c_text(printable_name(block.report_path));
  out += "\nREPORT TIME: ";
  out += format_time_stamp(block.country, block.host.local_time());
  out += "\nOPERATOR   : ";
  out += c_text(header.operator_name);
  out += "\nBATCH DATE : ";
  out += c_text(header.batch_date);
  out += "\nBATCH      : ";
  out += c_text(header.batch_name);
  out += "\n\n";
  out += standards_heading(block);
  block.output.write(out);

  block.page.line_count = kHeadingLines;
  block.page.page_number = 0;
  block.page.page_begun = false;
}

void write_sample_heading(TabularBlock& block) {
  const bool statistics = block.settings.statistics != 0;
  ++block.page.page_number;
  std::string out;
  std::string page_text;
  if (block.settings.paginate && block.page.page_number > 1) {
    page_text = "\t\tPage " + std::to_string(block.page.page_number);
    if (!block.page.page_begun) {
      out += "\fFILE: ";
      out += c_text(printable_name(block.report_path));
      out += '\n';
      block.page.line_count = 1;
    }
  }
  block.page.page_begun = false;
  out += "\nSample\t\t\tAbsorbance\tCalc. Conc (mg/L)";
  if (statistics) out += "\t+/- (" + confidence_percent(block.settings.alpha) + " %)\tFlag";
  out += page_text;
  out += "\n======\t\t\t==========\t=================";
  if (statistics) out += "\t==========\t====";
  out += '\n';
  block.output.write(out);
  // The heading's leading empty line is not counted.
  count_lines(block, 2);
}

void write_report_end(TabularBlock& block) {
  std::uint16_t needed = static_cast<std::uint16_t>(block.page.line_count + 2);
  if (block.settings.paginate && needed >= block.settings.page_length) {
    write_sample_heading(block);
  }
  block.output.write("\nEnd of report.\n");
}

namespace {

void write_sentence(TabularBlock& block, const std::string& line) {
  block.output.write(line);
  count_lines(block, 3);
}

// With --stats, r^2 beside r, at r's precision.
void append_determination(std::string& line, const CalibrationFit& fit, int precision) {
  const double r = static_cast<double>(fit.correlation);
  line += ", r^2 = ";
  append_fixed(line, r * r, 0, precision);
}

}  // namespace

void write_no_line(TabularBlock& block) {
  write_sentence(block, "\nNo line could be fitted through the " +
                            std::to_string(block.table.point_count) + "-point calibration.\n\n");
}

void write_equation_line(TabularBlock& block) {
  const RunSettings& settings = block.settings;
  const CalibrationFit& fit = block.fit;

  std::string line = "\nThe equation for the ";
  line += std::to_string(block.table.point_count);
  line += "-point curve is y = ";
  append_fixed(line, static_cast<double>(fit.slope), 0, settings.conc_precision);
  line += "x ";
  line += fit.intercept < 0 ? '-' : '+';
  line += ' ';
  append_fixed(line, std::fabs(static_cast<double>(fit.intercept)), 0,
               settings.abs_precision);
  line += " (r = ";
  append_fixed(line, static_cast<double>(fit.correlation), 0, settings.conc_precision);
  if (settings.statistics) append_determination(line, fit, settings.conc_precision);
  line += ")\n\n";
  write_sentence(block, line);
}

}  // namespace calreg::tabular
