// The comma-separated layout of the results: the rows of the tabular one
// for a spreadsheet, with nothing around them (no title, no equation line,
// no pages). With --stats the statistics come as a table of their own
// after the standards, and each sample row gains its interval and flag.
#pragma once

#include <string_view>

#include "layouts/results_rows.h"
#include "reading/records.h"

namespace calreg {

namespace comma_separated {

void write_report_heading(ResultsBlock& block);
// A value that is not finite is an empty field.
void write_standard_row(ResultsBlock& block, std::string_view name, float absorbance,
                        float concentration);
// With --stats: the statistics table, from block.statistics. Nothing
// without it.
void write_statistics_table(ResultsBlock& block);
void write_sample_heading(ResultsBlock& block);
void write_sample_row(ResultsBlock& block, const SampleRow& row);

}  // namespace comma_separated

class CommaSeparatedLayout : public ReportReceiver {
 public:
  CommaSeparatedLayout(const RunSettings& settings, TextWriter& results)
      : block_(settings, results) {}

  void report_begins(const ReportBegins& record) override;
  void calibration_point(const CalibrationPointRecord& record) override;
  void calibration_line(const LineRecord& record) override;
  void samples_begin(const SamplesBegin& record) override;
  void sample(const SampleRecord& record) override;
  void warning(const WarningRecord&) override {}
  void report_ends(const ReportEnds&) override {}

 private:
  ResultsBlock block_;
};

}  // namespace calreg
