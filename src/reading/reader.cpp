#include "reading/reader.h"

#include <cmath>
#include <exception>
#include <limits>
#include <new>
#include <string>

#include "calibration/fit.h"
#include "calibration/statistics.h"
#include "console/fatal.h"
#include "platform/dos_path.h"
#include "platform/process_exit.h"
#include "reading/fields.h"
#include "reading/normaliser.h"
#include "reading/placeholder.h"
#include "reading/reading_warnings.h"
#include "reading/report_lines.h"

namespace calreg {

using namespace report_lines;

namespace {

constexpr char kFewStandards[] = "\a\t   >>> WARNING: Less than 5 standards!\n";
constexpr char kNoRegression[] =
    "\a\t   >>> WARNING: Insufficient data for linear regression!\n";
constexpr char kIllConditioned[] =
    "\a\t   >>> WARNING: Ill-conditioned calibration: the line may be wrong!\n";
constexpr char kCalibrationAsSamples[] =
    "\a\t   >>> WARNING: BLANK or STANDARD lines read as samples!\n";
constexpr char kNoSamples[] = "\a\t   >>> WARNING: No samples!\n";
constexpr char kWarningStart[] = "\a\t   >>> WARNING: ";
constexpr char kBeyondFour[] =
    "\a\t   >>> WARNING: Standards beyond STANDARD 4 are not read!\n";
constexpr char kLoneCr[] =
    "\a\t   >>> WARNING: The report's lines end in CR alone: it cannot be read as lines!\n";

bool is_ascii_alnum(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

enum class SampleLine { other, sample, calibration };

// The sample test on any line: its first character an ASCII letter or
// digit, and the line begins neither with "QC  " nor with "SAMPLE". An
// accepted line that begins with "BLANK" or "STANDARD " is one of a second
// report's calibration lines, pasted after the first report's samples.
SampleLine classify_line(std::string_view line) {
  std::string stripped;
  if (!line.empty() && line[0] == kPlaceholder) {
    stripped = without_placeholders(line);
    line = stripped;
  }
  if (line.empty() || !is_ascii_alnum(line[0])) return SampleLine::other;
  if (begins_with(line, "QC  ") || begins_with(line, "SAMPLE")) return SampleLine::other;
  if (begins_with(line, "BLANK") || begins_with(line, "STANDARD ")) return SampleLine::calibration;
  return SampleLine::sample;
}

// The same, with the usual sample line told by its first two characters
// alone: no key begins with them.
SampleLine sample_line_kind(std::string_view line) {
  if (line.size() > 1 && is_ascii_alnum(line[0]) && line[1] != kPlaceholder) {
    char first = line[0];
    char second = line[1];
    bool no_key = first == 'S' ? second != 'A' && second != 'T'
                               : first != 'Q' && first != 'B';
    if (no_key) return SampleLine::sample;
  }
  return classify_line(line);
}

bool skip_to_section_line(CopyReader& copy) {
  std::string_view line;
  while (copy.next(line, kLineChars)) {
    if (begins_with(line, "SAMPLE")) return true;
  }
  return false;
}

int find_sample_section(CopyReader& copy) {
  copy.text.rewind();
  if (!skip_to_section_line(copy)) return 0;
  return skip_to_section_line(copy) ? 1 : 0;
}

struct SampleTable {
  int accepted = 0;
  bool calibration_lines = false;
};

// A line of the sample section that is not read as a sample is named when
// it holds a reading where a sample's absorbance stands; quality-control
// lines are left out on purpose.
void check_line_not_read(ReadingWarnings& warnings, std::string_view line) {
  if (line.size() <= kAbsorbanceColumn || begins_with(line, "QC  ")) return;
  if (is_usable(read_field(line, kAbsorbanceColumn).kind)) warnings.line_not_read(line);
}

// A name that goes on beyond its field: its last character and the one
// after the field are both part of it. (A column that begins right after
// a shorter name, as the dilution does at column 12, is no part of it.)
bool is_name_cut(std::string_view line) {
  if (line.size() <= kSampleNameWidth) return false;
  char last = line[kSampleNameWidth - 1];
  char next = line[kSampleNameWidth];
  return !is_blank(last) && !is_blank(next) && next != '\n';
}

// The record of a sample row; with statistics its interval and flag, as
// the row gives them.
void tell_sample(AnalysisState& state, std::string_view name, Reading absorbance,
                 float concentration) {
  SampleRecord record{name, absorbance, concentration, std::nullopt, SampleFlag::none};
  if (state.settings.statistics)
    state.sample_results.find(absorbance, concentration, record.uncertainty, record.flag);
  tell(state, [&](ReportReceiver& receiver) { receiver.sample(record); });
}

SampleTable read_samples(AnalysisState& state, CopyReader& copy, ReadingWarnings& warnings) {
  SampleTable table;
  tell(state, [](ReportReceiver& receiver) { receiver.samples_begin(SamplesBegin{}); });
  std::string_view line;
  if (!copy.next(line, kLineChars)) return table;  // the column heading's rule
  check_line_not_read(warnings, line);

  std::string shown;
  while (copy.next(line, kSampleLineChars)) {
    SampleLine kind = sample_line_kind(line);
    if (kind == SampleLine::other) {
      check_line_not_read(warnings, line);
      continue;
    }
    std::string_view name = name_field(line, kSampleNameWidth, copy.placeholders, shown);
    if (is_name_cut(line)) warnings.name_cut(name);
    Reading absorbance = read_field(line, kAbsorbanceColumn);
    warnings.check(ReadingField::absorbance, name, absorbance);
    float concentration = kNotAvailable;
    if (is_usable(absorbance.kind) && state.line_fitted) {
      concentration = sample_concentration(absorbance.value, state.fit);
      if (!std::isfinite(concentration)) {
        warnings.concentration_out_of_range(name);
        concentration = kNotAvailable;
      }
    }
    if (kind == SampleLine::calibration) table.calibration_lines = true;
    tell_sample(state, name, absorbance, concentration);
    table.accepted = 1;
  }
  return table;
}

void write_calibration_notes(AnalysisState& state, const CalibrationScan& scan,
                             const CopyReader& copy) {
  auto warn = [&state](WarningKind kind, std::string_view text) {
    tell_warning(state.receivers, kind, text);
  };
  const std::string start = kWarningStart;
  if (scan.out_of_order != 0)
    warn(WarningKind::standard_out_of_order,
         start + "STANDARD " + std::to_string(scan.out_of_order) +
             " is out of order: it and the standards after it are not read!\n");
  if (scan.repeated != 0)
    warn(WarningKind::standard_repeated,
         start + "STANDARD " + std::to_string(scan.repeated) +
             " appears more than once: the first is read!\n");
  if (scan.beyond_four) warn(WarningKind::beyond_four, kBeyondFour);
  if (!scan.unit.empty())
    warn(WarningKind::other_unit,
         start + "The report gives concentrations in " + scan.unit + ": they are shown as mg/L!\n");
  if (!copy.line_feed_read && copy.text.dropped_cr())
    warn(WarningKind::lone_cr, kLoneCr);
}

int analyse_open_copy(AnalysisState& state, CopyReader& copy) {
  auto warn = [&state](WarningKind kind, std::string_view text) {
    tell_warning(state.receivers, kind, text);
  };
  ReadingWarnings warnings(state.receivers);
  CalibrationScan scan;
  read_report_header(state, copy, scan);
  const ReportBegins begins{state.report_path, state.header};
  tell(state, [&](ReportReceiver& receiver) { receiver.report_begins(begins); });
  const bool all_read = read_calibration(state, copy, warnings, scan);
  if (!all_read) warn(WarningKind::few_standards, kFewStandards);
  finish_calibration_scan(copy, scan, all_read);
  write_calibration_notes(state, scan, copy);
  CalibrationFit& fit = state.fit;
  // No line is fitted through a point without a reading.
  if (state.calibration_unread)
    state.line_fitted = clear_fit(fit) != 0;
  else
    state.line_fitted = fit_calibration(fit.intercept, fit.slope, fit.correlation, state.table,
                                        state.table.point_count) != 0;
  if (!state.line_fitted)
    warn(WarningKind::no_line, kNoRegression);
  else if (is_ill_conditioned(state.table, state.table.point_count))
    warn(WarningKind::ill_conditioned, kIllConditioned);
  if (state.settings.statistics)
    state.acceptance = judge_calibration(state.table, fit, state.line_fitted,
                                         state.settings.min_r, state.settings.max_deviation);
  const bool statistics =
      state.settings.statistics || state.settings.plot || state.settings.html;
  if (statistics)
    state.statistics = calibration_statistics(state.table, state.line_fitted,
                                              state.calibration_unread, state.settings.alpha);
  if (state.settings.statistics)
    state.sample_results.begin_report(state.statistics, state.line_fitted,
                                      top_concentration(state.table));
  LineRecord line;
  line.gap = state.line_fitted          ? LineGap::none
             : state.calibration_unread ? LineGap::unread_point
                                        : LineGap::no_fit;
  line.fit = fit;
  line.point_count = state.table.point_count;
  line.statistics = statistics ? &state.statistics : nullptr;
  line.table = &state.table;
  line.acceptance = state.settings.statistics ? &state.acceptance : nullptr;
  line.unit = scan.unit;
  tell(state, [&](ReportReceiver& receiver) { receiver.calibration_line(line); });
  SampleTable samples;
  if (find_sample_section(copy)) samples = read_samples(state, copy, warnings);
  warnings.finish();
  if (samples.calibration_lines) warn(WarningKind::calibration_as_samples, kCalibrationAsSamples);
  if (!samples.accepted) warn(WarningKind::no_samples, kNoSamples);
  const ReportEnds ends{samples.accepted != 0};
  tell(state, [&](ReportReceiver& receiver) { receiver.report_ends(ends); });
  return samples.accepted;
}

// What a report whose copy failed had shown is taken back: what each
// receiver holds of it, and the rows after `mark`. A results file that
// cannot be cut back counts as a full disk.
void take_back_report(AnalysisState& state, std::uint64_t mark) {
  tell(state, [](ReportReceiver& receiver) { receiver.report_taken_back(); });
  state.results.roll_back_to(mark);
}

// The speculation lives in analyse_report's frame, the copy beyond it:
// whatever ends the report by an exception, of any kind, the copy lets the
// speculation go (taking back what the report showed) before the frame
// does. Once the copy is confirmed this does nothing.
class SpeculationEnd {
 public:
  explicit SpeculationEnd(WorkingCopy& copy) : copy_(copy) {}
  ~SpeculationEnd() { copy_.take_back_unconfirmed(); }
  SpeculationEnd(const SpeculationEnd&) = delete;
  SpeculationEnd& operator=(const SpeculationEnd&) = delete;

 private:
  WorkingCopy& copy_;
};

}  // namespace

int analyse_report(AnalysisState& state) {
  Host& host = state.host;
  // Nothing of the previous report may reach this one's statistics or
  // picture, even when its copy cannot be made.
  state.header = ReportHeader{};
  state.calibration_unread = false;
  state.line_fitted = false;
  state.statistics = CalibrationStatistics{};
  state.acceptance = CalibrationAcceptance{};
  WorkingCopy own_copy(host);
  WorkingCopy& copy = state.working_copy ? *state.working_copy : own_copy;
  // A copy made beside the analysis may still fail: until it is known
  // complete, the console lines are held and the rows can be taken back.
  const std::uint64_t mark = state.results.mark();
  state.report_start = mark;
  const WorkingCopy::Speculation speculation{
      [&state] { tell(state, [](ReportReceiver& receiver) { receiver.report_provisional(); }); },
      [&state] { tell(state, [](ReportReceiver& receiver) { receiver.report_confirmed(); }); },
      [&state, mark] { take_back_report(state, mark); }};
  const bool may_speculate = state.working_copy && state.results.can_roll_back();
  int result = 0;
  try {
    const SpeculationEnd speculation_end(copy);
    if (copy.fill(state.report_path, may_speculate ? &speculation : nullptr)) {
      CopyReader reader{host, copy, TextReader(copy.file()), copy.placeholders_read()};
      result = analyse_open_copy(state, reader);
      copy.finish_reading();
    } else {
      const ReportNotRead not_read{state.report_path};
      tell(state, [&](ReportReceiver& receiver) { receiver.report_not_read(not_read); });
    }
  } catch (const std::bad_alloc&) {
    // A fatal condition like the others; the copy goes first. Only the
    // finished blocks stay: what the report wrote so far goes where the
    // results file allows it.
    state.results.take_back(mark);
    copy.discard();
    fatal_out_of_memory(host);
  } catch (const UserBreak&) {
    copy.remove();
    throw;
  } catch (const ProcessExit&) {
    copy.discard();
    throw;
  } catch (const std::exception& error) {
    // A library's failure outside the statistics (which take their own):
    // a fatal error like any other, never an abort.
    copy.discard();
    fatal_error(host, printable_name(state.report_path) + ": " + error.what());
  }
  state.report_start.reset();
  if (!state.working_copy) copy.remove();
  return result;
}

}  // namespace calreg
