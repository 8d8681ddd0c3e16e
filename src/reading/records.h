// What the analysis of one report tells: the report begins, each
// calibration point, the line (or that there is none, and why), each
// sample, each warning, the report ends; and the interface that receives
// them. Plain records: the texts and headers they name live only as long
// as the call that hands them over.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "calibration/acceptance.h"
#include "calibration/fit.h"
#include "calibration/statistics.h"
#include "reading/fields.h"

namespace calreg {

// The header fields of a report, as read (a short value keeps its line
// end, as the heading shows it).
struct ReportHeader {
  std::string operator_name;  // at most 12 characters
  std::string batch_date;     // at most 8
  std::string batch_name;     // at most 12
};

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
  // The calibration points the line was fitted through (or not), for
  // setting a result against the top standard.
  const CalibrationTable* table = nullptr;
  // The concentration unit the calibration heading names when it is not
  // mg/L; empty: mg/L.
  std::string_view unit = {};
};

// The sample section was found: its heading comes before its rows, even
// when no row follows.
struct SamplesBegin {};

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

// A report whose working copy could not be made (no temporary name was
// free): it tells none of the records above, only this, where its block
// ends.
struct ReportNotRead {
  std::string_view report_path;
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

  // Whether sample() does anything: a report's samples are told only to
  // the receivers that take them (asked once a report).
  virtual bool takes_samples() const { return true; }

  // Told between the line and the first sample.
  virtual void samples_begin(const SamplesBegin&) {}
  virtual void report_not_read(const ReportNotRead&) {}

  // While a report's copy is still being made beside its analysis, the
  // copy may yet fail: what a receiver shows of the report is then
  // provisional (from report_provisional on, which may come before
  // report_begins) until it is confirmed, or taken back. A report taken
  // back ends the run.
  virtual void report_provisional() {}
  virtual void report_confirmed() {}
  virtual void report_taken_back() {}
};

using ReceiverList = std::vector<ReportReceiver*>;

}  // namespace calreg
