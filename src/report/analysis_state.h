// The records one report's analysis works on, and that live across the
// reports of a run: the header fields, the calibration points, the fit and
// the page state, with the settings, the results file and the host.
#pragma once

#include <cstdint>
#include <string>

#include "console/country.h"
#include "platform/host.h"
#include "platform/text_streams.h"
#include "report/run_settings.h"

namespace calreg {

struct ReportHeader {
  std::string operator_name;  // at most 12 characters
  std::string batch_date;     // at most 8
  std::string batch_name;     // at most 12
};

struct CalibrationPoint {
  float concentration = 0;
  float absorbance = 0;
};

struct CalibrationTable {
  CalibrationPoint points[5];  // the BLANK, then STANDARD 1 to 4
  std::int16_t point_count = 0;
};

// absorbance = slope * concentration + intercept
struct CalibrationFit {
  float intercept = 0;
  float slope = 0;
  float correlation = 0;
};

struct PageState {
  std::uint16_t line_count = 0;
  std::uint16_t page_number = 0;
};

struct AnalysisState {
  AnalysisState(Host& h, const RunSettings& s, const CountryInfo& c, TextWriter& o)
      : host(h), settings(s), country(c), output(o) {}

  Host& host;
  const RunSettings& settings;
  const CountryInfo& country;
  TextWriter& output;  // the results file
  std::string report_path;
  ReportHeader header;
  CalibrationTable table;
  CalibrationFit fit;
  PageState page;
  // A calibration point of this report whose concentration or absorbance
  // had no usable number (see ReadingKind).
  bool calibration_unread = false;
};

}  // namespace calreg
