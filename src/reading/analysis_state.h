// What one report's analysis works on: the report's header fields, its
// calibration points, the fit and its statistics; and what the batch run
// hands it for the reports of a run: the host, the settings, the results
// file (only to take back a report's block), the working copy and the
// receivers of the records.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "calibration/acceptance.h"
#include "calibration/fit.h"
#include "calibration/statistics.h"
#include "platform/host.h"
#include "platform/text_streams.h"
#include "reading/records.h"
#include "reading/run_settings.h"
#include "reading/sample_results.h"

namespace calreg {

class WorkingCopy;

struct AnalysisState {
  AnalysisState(Host& h, const RunSettings& s, TextWriter& r) : host(h), settings(s), results(r) {}

  Host& host;
  const RunSettings& settings;
  // The run's results file. The analysis writes nothing into it (its
  // receivers do); it takes back the block of a report that ends before
  // its copy is known complete.
  TextWriter& results;
  // Where the block of the report in progress begins in the results; none
  // between two reports.
  std::optional<std::uint64_t> report_start;
  std::string report_path;
  ReportHeader header;
  CalibrationTable table;
  CalibrationFit fit;
  // A calibration point of this report whose concentration or absorbance
  // had no usable number (see ReadingKind).
  bool calibration_unread = false;
  // Whether this report's calibration gave a line, and its statistics
  // (computed only with --stats or --plot).
  bool line_fitted = false;
  CalibrationStatistics statistics;
  // With --stats, the calibration's acceptance.
  CalibrationAcceptance acceptance;
  // With --stats, each sample's interval and flag, kept across the
  // reports for the memory they need.
  SampleResults sample_results;
  // The copy the run's reports are cleaned into, one after the other, held
  // by the caller across the reports; null: each report gets a copy of its
  // own, removed after it.
  WorkingCopy* working_copy = nullptr;
  // Who is told the records of each report; null: no one.
  const ReceiverList* receivers = nullptr;
};

}  // namespace calreg
