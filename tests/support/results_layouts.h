// The results layouts' parts as the tests of their bytes call them: one
// call a row or heading, in the layout the settings name at the time of
// the call, with a sample's interval and flag found from the block as the
// analysis finds them.
#pragma once

#include <string_view>

#include "calibration/statistics.h"
#include "layouts/comma_separated.h"
#include "layouts/tabular.h"
#include "reading/fields.h"

namespace calreg {

inline bool comma_separated_now(const TabularBlock& block) {
  return block.settings.csv_output != 0;
}

inline void write_report_heading(TabularBlock& block) {
  if (comma_separated_now(block))
    comma_separated::write_report_heading(block);
  else
    tabular::write_report_heading(block);
}

// With --stats the row is held, as the layouts hold it, until
// write_held_standard_rows.
inline void write_standard_row(TabularBlock& block, std::string_view name, float absorbance,
                               float concentration) {
  if (block.settings.statistics && block.held_standards.hold(name, absorbance, concentration))
    return;
  if (comma_separated_now(block))
    comma_separated::write_standard_row(block, name, absorbance, concentration);
  else
    tabular::write_standard_row(block, name, absorbance, concentration);
}

// The rows held, each with its acceptance, as the layouts write them
// once the line is told.
inline void write_held_standard_rows(TabularBlock& block) {
  release_held_standards(block, [&block](const HeldStandardRow& row, const StandardCheck& check) {
    if (comma_separated_now(block))
      comma_separated::write_standard_row(block, row.name, row.absorbance, row.concentration,
                                          &check);
    else
      tabular::write_standard_row(block, row.name, row.absorbance, row.concentration, &check);
  });
}

inline void write_equation_line(TabularBlock& block) {
  if (!comma_separated_now(block)) tabular::write_equation_line(block);
}

inline void write_no_line(TabularBlock& block) {
  if (!comma_separated_now(block)) tabular::write_no_line(block);
}

inline void write_statistics_block(TabularBlock& block) {
  if (comma_separated_now(block))
    comma_separated::write_statistics_table(block);
  else
    tabular::write_statistics_block(block);
}

inline void write_sample_heading(TabularBlock& block) {
  if (comma_separated_now(block))
    comma_separated::write_sample_heading(block);
  else
    tabular::write_sample_heading(block);
}

inline void write_sample_row(TabularBlock& block, std::string_view name, float absorbance,
                             float concentration, ReadingKind kind = ReadingKind::number) {
  SampleRow row{name, absorbance, concentration, kind, std::nullopt, SampleFlag::none};
  if (block.settings.statistics) {
    row.uncertainty =
        sample_uncertainty(block.statistics, block.line_fitted, kind, absorbance, concentration);
    row.flag = sample_flag(block.statistics, block.line_fitted, top_concentration(block.table),
                           concentration, kind);
  }
  if (comma_separated_now(block))
    comma_separated::write_sample_row(block, row);
  else
    tabular::write_sample_row(block, row);
}

inline void write_report_end(TabularBlock& block) {
  if (!comma_separated_now(block)) tabular::write_report_end(block);
}

inline int centre_offset(const TabularBlock& block, std::string_view text) {
  return tabular::centre_offset(block, text);
}

}  // namespace calreg
