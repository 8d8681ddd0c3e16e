#include "reading/reader.h"

#include <cmath>
#include <exception>
#include <limits>
#include <new>
#include <string>

#include "calibration/fit.h"
#include "calibration/statistics.h"
#include "console/fatal.h"
#include "layouts/equation_line.h"
#include "layouts/writer.h"
#include "platform/dos_path.h"
#include "platform/process_exit.h"
#include "reading/fields.h"
#include "reading/normaliser.h"
#include "reading/placeholder.h"
#include "reading/reading_warnings.h"

namespace calreg {

namespace {

constexpr std::size_t kLineChars = 255;
constexpr std::size_t kSampleLineChars = 254;

// The fields of a line: a calibration line's name in 10 columns, a
// sample's in 12; the concentration begins in columns 12 to 29, the
// absorbance at column 30.
constexpr std::size_t kCalibrationNameWidth = 10;
constexpr std::size_t kSampleNameWidth = 12;
constexpr std::size_t kConcentrationColumn = 12;
constexpr std::size_t kLastConcentrationStart = 29;
constexpr std::size_t kAbsorbanceColumn = 30;

// What a row shows for a value it cannot give: the writer's "n/a".
constexpr float kNotAvailable = std::numeric_limits<float>::quiet_NaN();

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

// The cleaned copy being read, with what a read error needs to end the run.
struct CopyReader {
  Host& host;
  WorkingCopy& copy;
  TextReader text;
  // Whether the copy read so far holds any: most reports are ASCII.
  const bool& placeholders;
  // Whether a line read so far ended in its LF.
  bool line_feed_read = false;

  // The next line; false at the end of the copy. A read error is no end:
  // it ends the run, so that a block is never cut short unnoticed.
  bool next(std::string_view& line, std::size_t max_chars) {
    if (text.read_line(line, max_chars)) {
      line_feed_read |= line.back() == '\n';
      return true;
    }
    if (text.failed()) {
      copy.discard();
      fatal_file_error(host, copy.name());
    }
    return false;
  }
};

// Every line test looks through the placeholders of characters outside
// ASCII, and so sees the line as the report's ASCII text alone.
bool begins_with(std::string_view line, std::string_view key) {
  return begins_with_key(line, key);
}

bool contains(std::string_view line, std::string_view word) {
  if (holds_placeholder(line)) return without_placeholders(line).find(word) != std::string::npos;
  return line.find(word) != std::string_view::npos;
}

// The text from `column` on, at most `width` characters; empty when the
// line ends before the column.
std::string field_at(std::string_view line, std::size_t column, std::size_t width) {
  if (column >= line.size()) return {};
  return shown_text(line.substr(column, width));
}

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

// A name field: the first `width` characters of the line, its
// placeholders shown as "?". A line that ends within them (at its LF or at
// the end of the copy) gives its text, padded with blanks to the width: a
// name never holds the line end.
std::string_view name_field(std::string_view line, std::size_t width, bool placeholders,
                            std::string& shown) {
  std::string_view name = line.substr(0, width);
  if (!name.empty() && name.back() == '\n') name.remove_suffix(1);
  if (name.size() < width) {
    shown = shown_text(name);
    shown.resize(width, ' ');
    return shown;
  }
  if (placeholders && holds_placeholder(name)) {
    shown = shown_text(name);
    return shown;
  }
  return name;
}

bool is_blank(char c) { return c == ' ' || c == '\t'; }

char ascii_upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool equal_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (ascii_upper(a[i]) != ascii_upper(b[i])) return false;
  }
  return true;
}

// The unit that a line gives the concentrations in: the text in the
// parentheses after "CONC" (either case), blanks around it dropped; empty
// when the line names none.
std::string_view concentration_unit(std::string_view line) {
  for (std::size_t at = 0; at + 4 <= line.size(); ++at) {
    if (!equal_ignoring_case(line.substr(at, 4), "CONC")) continue;
    std::size_t open = at + 4;
    while (open < line.size() && is_blank(line[open])) ++open;
    if (open >= line.size() || line[open] != '(') continue;
    std::size_t close = line.find(')', open + 1);
    if (close == std::string_view::npos) continue;
    std::string_view unit = line.substr(open + 1, close - open - 1);
    while (!unit.empty() && is_blank(unit.front())) unit.remove_prefix(1);
    while (!unit.empty() && is_blank(unit.back())) unit.remove_suffix(1);
    return unit;
  }
  return {};
}

// What the reading of the calibration passed over, for the warnings about
// its standards and its unit after the calibration.
struct CalibrationScan {
  bool passed[10] = {};      // a line of STANDARD n (1 to 9) was passed over
  int standards_read = 0;
  bool blank_read = false;
  bool in_samples = false;   // a SAMPLE line after the header was passed over
  int repeated = 0;          // the first standard read that appears again
  bool beyond_four = false;  // STANDARD 5 to 9 after STANDARD 4
  int out_of_order = 0;      // the standard found only before the one before it
  std::string unit;          // the first unit other than mg/L

  void note_unit(std::string_view line) {
    if (!unit.empty()) return;
    std::string_view given = concentration_unit(line);
    if (!given.empty() && !equal_ignoring_case(given, "mg/L"))
      unit = shown_line_start(given, given.size());
  }

  // A line that a search of the calibration lines passed over.
  void note_passed(std::string_view line) {
    if (begins_with(line, "SAMPLE")) {
      in_samples = true;
      return;
    }
    if (!blank_read && !in_samples) note_unit(line);
    if (!begins_with(line, "STANDARD ")) return;
    int n = 0;
    for (int d = 1; d <= 9 && n == 0; ++d) {
      if (begins_with(line, "STANDARD " + std::to_string(d))) n = d;
    }
    if (n == 0) return;
    passed[n] = true;
    if (in_samples) return;
    if (n <= standards_read && repeated == 0) repeated = n;
    if (standards_read == 4 && n >= 5) beyond_four = true;
  }
};

int read_report_header(AnalysisState& state, CopyReader& copy, CalibrationScan& scan) {
  ReportHeader& header = state.header;
  header = ReportHeader{};
  std::string_view line;
  while (copy.next(line, kLineChars)) {
    if (contains(line, "OPERATOR"))
      header.operator_name = field_at(line, 21, 12);
    else if (contains(line, "DATE"))
      header.batch_date = field_at(line, 21, 8);
    else if (contains(line, "BATCH"))
      header.batch_name = field_at(line, 21, 12);
    if (begins_with(line, "SAMPLE")) {
      scan.note_unit(line);
      break;
    }
  }
  return !header.operator_name.empty() || !header.batch_date.empty() ||
         !header.batch_name.empty();
}

float shown_value(const Reading& reading) {
  return is_usable(reading.kind) ? reading.value : kNotAvailable;
}

int read_standard_line(AnalysisState& state, CopyReader& copy, ReadingWarnings& warnings,
                       CalibrationScan& scan, std::string_view key) {
  std::string_view line;
  for (;;) {
    if (!copy.next(line, kLineChars)) return 0;
    if (begins_with(line, key)) break;
    scan.note_passed(line);
  }

  std::string shown;
  const std::string name(name_field(line, kCalibrationNameWidth, true, shown));
  Reading concentration = read_field(line, kConcentrationColumn, kLastConcentrationStart);
  Reading absorbance{0, ReadingKind::number};
  if (begins_with(line, "BLANK")) {
    // The BLANK's absorbance is 0 by design, and a missing concentration
    // is its natural 0; a decimal comma is worth a word, and its digits
    // are kept.
    scan.blank_read = true;
    if (concentration.kind == ReadingKind::no_number) concentration.kind = ReadingKind::number;
    warnings.check(ReadingField::concentration, name, concentration);
    if (concentration.kind == ReadingKind::decimal_comma) concentration.kind = ReadingKind::number;
  } else {
    scan.standards_read = state.table.point_count;
    absorbance = read_field(line, kAbsorbanceColumn);
    warnings.check(ReadingField::concentration, name, concentration);
    warnings.check(ReadingField::absorbance, name, absorbance);
  }
  const bool unread = !is_usable(concentration.kind) || !is_usable(absorbance.kind);
  if (unread) state.calibration_unread = true;
  state.table.points[state.table.point_count] = {concentration.value, absorbance.value};
  write_standard_row(state, name, shown_value(absorbance), shown_value(concentration), unread);
  return 1;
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

SampleTable read_samples(AnalysisState& state, CopyReader& copy, ReadingWarnings& warnings) {
  SampleTable table;
  write_sample_heading(state);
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
    write_sample_row(state, name, shown_value(absorbance), concentration, absorbance.kind);
    table.accepted = 1;
  }
  return table;
}

// The calibration lines: the BLANK, then STANDARD 1 to 4 in order. Returns
// whether all five were found.
bool read_calibration(AnalysisState& state, CopyReader& copy, ReadingWarnings& warnings,
                      CalibrationScan& scan) {
  CalibrationTable& table = state.table;
  table.point_count = 0;
  if (!read_standard_line(state, copy, warnings, scan, "BLANK")) return false;
  table.point_count = 1;
  while (table.point_count < 5) {
    std::string key = "STANDARD " + std::to_string(table.point_count);
    if (!read_standard_line(state, copy, warnings, scan, key)) {
      // The search read to the end: a line of this standard passed over
      // before stood ahead of the one before it.
      if (scan.passed[table.point_count]) scan.out_of_order = table.point_count;
      return false;
    }
    ++table.point_count;
  }
  return true;
}

// After STANDARD 4 the rest of the calibration section, up to the sample
// section, for a repeated STANDARD 4 and standards beyond it; and, while
// no line has ended in LF, the rest of the copy, to tell lines that end in
// CR alone. The sample section is found afresh from the start.
void finish_calibration_scan(CopyReader& copy, CalibrationScan& scan, bool all_read) {
  std::string_view line;
  if (all_read) {
    while (copy.next(line, kLineChars)) {
      if (begins_with(line, "SAMPLE")) break;
      scan.note_passed(line);
    }
  }
  while (!copy.line_feed_read && copy.next(line, kLineChars)) {
  }
}

void write_calibration_notes(HeldConsole& console, const CalibrationScan& scan,
                             const CopyReader& copy) {
  const std::string start = kWarningStart;
  if (scan.out_of_order != 0)
    console.write(ConsoleStream::error, start + "STANDARD " + std::to_string(scan.out_of_order) +
                                            " is out of order: it and the standards after it"
                                            " are not read!\n");
  if (scan.repeated != 0)
    console.write(ConsoleStream::error, start + "STANDARD " + std::to_string(scan.repeated) +
                                            " appears more than once: the first is read!\n");
  if (scan.beyond_four) console.write(ConsoleStream::error, kBeyondFour);
  if (!scan.unit.empty())
    console.write(ConsoleStream::error, start + "The report gives concentrations in " +
                                            scan.unit + ": they are shown as mg/L!\n");
  if (!copy.line_feed_read && copy.text.dropped_cr())
    console.write(ConsoleStream::error, kLoneCr);
}

int analyse_open_copy(AnalysisState& state, CopyReader& copy) {
  HeldConsole& console = state.console;
  ReadingWarnings warnings(console);
  CalibrationScan scan;
  read_report_header(state, copy, scan);
  write_report_heading(state);
  const bool all_read = read_calibration(state, copy, warnings, scan);
  if (!all_read) console.write(ConsoleStream::error, kFewStandards);
  finish_calibration_scan(copy, scan, all_read);
  write_calibration_notes(console, scan, copy);
  CalibrationFit& fit = state.fit;
  // No line is fitted through a point without a reading.
  if (state.calibration_unread)
    state.line_fitted = clear_fit(fit) != 0;
  else
    state.line_fitted = fit_calibration(fit.intercept, fit.slope, fit.correlation, state.table,
                                        state.table.point_count) != 0;
  if (!state.line_fitted)
    console.write(ConsoleStream::error, kNoRegression);
  else if (is_ill_conditioned(state.table, state.table.point_count))
    console.write(ConsoleStream::error, kIllConditioned);
  if (state.line_fitted)
    write_equation_line(state);
  else
    write_no_line(state);
  if (state.settings.statistics || state.settings.plot)
    state.statistics = calibration_statistics(state.table, state.line_fitted,
                                              state.calibration_unread, state.settings.alpha);
  write_statistics_block(state);
  SampleTable samples;
  if (find_sample_section(copy)) samples = read_samples(state, copy, warnings);
  warnings.finish();
  if (samples.calibration_lines) console.write(ConsoleStream::error, kCalibrationAsSamples);
  if (!samples.accepted) console.write(ConsoleStream::error, kNoSamples);
  return samples.accepted;
}

// What a report whose copy failed had written is taken back: the rows
// after `mark` and the console lines held. A results file that cannot be
// cut back counts as a full disk.
void take_back_report(AnalysisState& state, std::uint64_t mark) {
  state.console.drop();
  state.output.roll_back_to(mark);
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
  WorkingCopy own_copy(host);
  WorkingCopy& copy = state.working_copy ? *state.working_copy : own_copy;
  // A copy made beside the analysis may still fail: until it is known
  // complete, the console lines are held and the rows can be taken back.
  const std::uint64_t mark = state.output.mark();
  state.report_start = mark;
  const WorkingCopy::Speculation speculation{
      [&state] { state.console.hold(); },
      [&state] { state.console.release(); },
      [&state, mark] { take_back_report(state, mark); }};
  const bool may_speculate = state.working_copy && state.output.can_roll_back();
  int result = 0;
  try {
    const SpeculationEnd speculation_end(copy);
    if (copy.fill(state.report_path, may_speculate ? &speculation : nullptr)) {
      CopyReader reader{host, copy, TextReader(copy.file()), copy.placeholders_read()};
      result = analyse_open_copy(state, reader);
      copy.finish_reading();
    }
    write_report_end(state);
  } catch (const std::bad_alloc&) {
    // A fatal condition like the others; the copy goes first. Only the
    // finished blocks stay: what the report wrote so far goes where the
    // results file allows it.
    state.output.take_back(mark);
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
