// What the analysis of one report tells: the report begins, each
// calibration point, the line (or that there is none, and why), each
// sample, each warning, the report ends; and the interface that receives
// them. Plain records: the texts and headers they name live only as long
// as the call that hands them over.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "calibration/acceptance.h"
#include "calibration/fit.h"
#include "calibration/statistics.h"
#include "reading/fields.h"

namespace calreg {

struct ReportHeader;

struct ReportBegins {
  std::string_view report_path;
  const ReportHeader& header;
};

// One of the BLANK and STANDARD 1 to 4, as its fields read. The BLANK's
// absorbance is 0 by design; its missing concentration reads as 0.
struct CalibrationPointRecord {
  int index = 0;  // 0 the BLANK
  std::string_view name;
  Reading concentration;
  Reading absorbance;
};

// Why a report's calibration has no line.
enum class LineGap {
  none,           // a line was fitted
  unread_point,   // a calibration point without a usable reading
  no_fit,         // too few points, or points that give no line
};

struct LineRecord {
  LineGap gap = LineGap::none;
  CalibrationFit fit;  // slope 1, intercept 0, correlation 0 without a line
  int point_count = 0;
  // The calibration's statistics when they were asked for; null without.
  const CalibrationStatistics* statistics = nullptr;
  // With statistics: whether the calibration is acceptable; null without.
  const CalibrationAcceptance* acceptance = nullptr;
  // The concentration unit the calibration heading names when it is not
  // mg/L; empty: mg/L.
  std::string_view unit = {};
};

struct SampleRecord {
  std::string_view name;
  Reading absorbance;
  // Not finite when the sample has no result (no reading, no line).
  float concentration = 0;
  // With statistics: the interval's half-width, when it can be given, and
  // the result's flag.
  std::optional<double> uncertainty;
  SampleFlag flag = SampleFlag::none;
};

enum class WarningKind {
  few_standards,           // fewer than the BLANK and four standards
  no_line,                 // no line could be fitted
  ill_conditioned,         // the line is at the mercy of the float sums
  standard_out_of_order,
  standard_repeated,
  beyond_four,             // standards after STANDARD 4
  other_unit,              // concentrations given in a unit other than mg/L
  lone_cr,                 // lines ending in CR alone
  reading,                 // a field that held no plain number
  concentration_out_of_range,
  line_not_read,           // a sample section line with a reading, not read
  name_cut,                // a sample name beyond its field
  more_warnings,           // the count of the reading warnings not written
  calibration_as_samples,  // BLANK or STANDARD lines among the samples
  no_samples,
};

// `text` as the console shows it, line end and all.
struct WarningRecord {
  WarningKind kind;
  std::string_view text;
};

struct ReportEnds {
  bool samples_accepted = false;
};

class ReportReceiver {
 public:
  virtual ~ReportReceiver() = default;
  virtual void report_begins(const ReportBegins& record) = 0;
  virtual void calibration_point(const CalibrationPointRecord& record) = 0;
  virtual void calibration_line(const LineRecord& record) = 0;
  virtual void sample(const SampleRecord& record) = 0;
  virtual void warning(const WarningRecord& record) = 0;
  virtual void report_ends(const ReportEnds& record) = 0;
};

using ReceiverList = std::vector<ReportReceiver*>;

}  // namespace calreg
