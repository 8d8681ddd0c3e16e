// The records one report's analysis works on, and that live across the
// reports of a run: the header fields, the calibration points, the fit and
// the page state, with the settings, the results file and the host.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "calibration/acceptance.h"
#include "calibration/fit.h"
#include "calibration/statistics.h"
#include "console/country.h"
#include "platform/host.h"
#include "platform/text_streams.h"
#include "reading/held_console.h"
#include "reading/records.h"
#include "reading/run_settings.h"

namespace calreg {

struct ReportHeader {
  std::string operator_name;  // at most 12 characters
  std::string batch_date;     // at most 8
  std::string batch_name;     // at most 12
};

struct PageState {
  std::uint16_t line_count = 0;
  std::uint16_t page_number = 0;
  // A page begun before the sample table (by the statistics block), whose
  // FILE line is already written: its sample heading only numbers it.
  bool page_begun = false;
};

// With --stats a standards row carries its point's acceptance, known only
// once the line is: the rows of the BLANK and the standards wait for it.
struct HeldStandardRow {
  std::string name;
  float absorbance = 0;
  float concentration = 0;
};

struct HeldStandardRows {
  std::array<HeldStandardRow, 5> rows;
  int count = 0;
};

class PlotPoints;
class WorkingCopy;

struct AnalysisState {
  AnalysisState(Host& h, const RunSettings& s, const CountryInfo& c, TextWriter& o)
      : host(h), settings(s), country(c), output(o), console(h) {}

  Host& host;
  const RunSettings& settings;
  const CountryInfo& country;
  TextWriter& output;  // the results file
  // The report's console lines: held while they may be taken back.
  HeldConsole console;
  // Where the block of the report in progress begins in the results; none
  // between two reports.
  std::optional<std::uint64_t> report_start;
  std::string report_path;
  ReportHeader header;
  CalibrationTable table;
  CalibrationFit fit;
  PageState page;
  // A calibration point of this report whose concentration or absorbance
  // had no usable number (see ReadingKind).
  bool calibration_unread = false;
  // Whether this report's calibration gave a line, and its statistics
  // (computed only with --stats or --plot).
  bool line_fitted = false;
  CalibrationStatistics statistics;
  // With --stats: the calibration's acceptance, and the standards rows
  // that wait for it.
  CalibrationAcceptance acceptance;
  HeldStandardRows held_standards;
  // With --plot, the points the picture draws; null without it.
  PlotPoints* plot = nullptr;
  // The copy the run's reports are cleaned into, one after the other, held
  // by the caller across the reports; null: each report gets a copy of its
  // own, removed after it.
  WorkingCopy* working_copy = nullptr;
  // Who is told the records of each report; null: no one.
  const ReceiverList* receivers = nullptr;
};

}  // namespace calreg
