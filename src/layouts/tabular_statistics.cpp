// The statistics block of a tabular block, after the equation line, with
// the notes on what the calibration method does not cover; counted and
// paginated like the sample rows.
#include <cstdint>
#include <string>
#include <vector>

#include "calibration/acceptance.h"
#include "calibration/statistics.h"
#include "layouts/fixed_text.h"
#include "layouts/tabular.h"
#include "platform/dos_path.h"

namespace calreg::tabular {

using namespace results_rows;

namespace {

// One line of the tabular statistics block, counted and tested for the
// page like a sample row. A page it begins carries the FILE line; the
// sample heading that follows on it then only numbers it.
void begin_block_page(TabularBlock& block) {
  std::string page = "\fFILE: ";
  page += c_text(printable_name(block.report_path));
  page += '\n';
  block.output.write(page);
  block.page.line_count = 1;
  ++block.page.page_number;
  block.page.page_begun = true;
}

void write_block_line(TabularBlock& block, const std::string& line) {
  if (block.settings.paginate && block.page.line_count >= block.settings.page_length)
    begin_block_page(block);
  block.output.write(line + "\n");
  count_lines(block, 1);
}

std::string significant_text(double value, int precision) {
  char text[kMaxFixedText + 1];
  return std::string(text, write_significant_field(text, value, 0, precision));
}

// The page ends after the block when the sample heading and one row no
// longer fit on it, as the first sample row of a block without the
// statistics always does.
void end_page_unless_a_row_fits(TabularBlock& block) {
  std::uint16_t needed = static_cast<std::uint16_t>(block.page.line_count + 2);
  if (block.settings.paginate && needed >= block.settings.page_length) begin_block_page(block);
}

void write_tabular_notes(TabularBlock& block) {
  for (const std::string& note : statistics_notes(block)) write_block_line(block, "Note: " + note);
}

// Whether the calibration is acceptable, as the last line of the block.
void write_acceptance_line(TabularBlock& block) {
  write_block_line(block, acceptance_line(block.acceptance));
}

void write_tabular_statistics(TabularBlock& block) {
  const CalibrationStatistics& s = block.statistics;
  if (!s.available()) {
    write_block_line(block, "Calibration statistics: not available (" +
                                std::string(gap_text(s.gap)) + ")");
    write_acceptance_line(block);
    write_block_line(block, "");
    end_page_unless_a_row_fits(block);
    return;
  }
  const int precision = block.settings.conc_precision;
  write_block_line(block, "Calibration statistics (alpha = " + shortest_decimal(s.alpha) +
                              ", " + std::to_string(s.freedom) +
                              (s.freedom == 1 ? " degree" : " degrees") + " of freedom)");
  // s(y) is an absorbance.
  write_block_line(block, "Residual standard deviation  : " +
                              significant_text(s.s_y, block.settings.abs_precision));
  write_block_line(block, "Method standard deviation    : " +
                              significant_text(s.s_x0, precision) + " mg/L");
  write_block_line(block, "Relative method deviation    : " + significant_text(s.v_x0, 2) +
                              " %");
  write_block_line(block, "Decision limit (x_c)         : " +
                              significant_text(s.x_c, precision) + " mg/L");
  write_block_line(block, "Detection limit (x_d)        : " +
                              significant_text(s.x_d, precision) + " mg/L");
  write_block_line(block, "Quantification limit (x_q)   : " +
                              (s.x_q_found ? significant_text(s.x_q, precision) + " mg/L"
                                           : std::string("not available")));
  write_tabular_notes(block);
  write_acceptance_line(block);
  write_block_line(block, "");
  end_page_unless_a_row_fits(block);
}

}  // namespace

void write_statistics_block(TabularBlock& block) {
  if (!block.settings.statistics) return;
  forget_kept_columns();
  write_tabular_statistics(block);
}

}  // namespace calreg::tabular
