#include "report/reader.h"

#include <exception>
#include <new>
#include <string>

#include "console/fatal.h"
#include "platform/dos_path.h"
#include "platform/process_exit.h"
#include "report/fit.h"
#include "report/normaliser.h"
#include "report/numbers.h"
#include "report/placeholder.h"
#include "report/reading_warnings.h"
#include "report/statistics.h"
#include "report/writer.h"

namespace calreg {

namespace {

constexpr std::size_t kLineChars = 255;
constexpr std::size_t kSampleLineChars = 254;

constexpr char kFewStandards[] = "\a\t   >>> WARNING: Less than 5 standards!\n";
constexpr char kNoRegression[] =
    "\a\t   >>> WARNING: Insufficient data for linear regression!\n";
constexpr char kIllConditioned[] =
    "\a\t   >>> WARNING: Ill-conditioned calibration: the line may be wrong!\n";
constexpr char kCalibrationAsSamples[] =
    "\a\t   >>> WARNING: BLANK or STANDARD lines read as samples!\n";
constexpr char kNoSamples[] = "\a\t   >>> WARNING: No samples!\n";

// The cleaned copy being read, with what a read error needs to end the run.
struct CopyReader {
  Host& host;
  WorkingCopy& copy;
  TextReader text;
  // Whether the copy read so far holds any: most reports are ASCII.
  const bool& placeholders;

  // The next line; false at the end of the copy. A read error is no end:
  // it ends the run, so that a block is never cut short unnoticed.
  bool next(std::string_view& line, std::size_t max_chars) {
    if (text.read_line(line, max_chars)) return true;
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

int read_report_header(AnalysisState& state, CopyReader& copy) {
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
    if (begins_with(line, "SAMPLE")) break;
  }
  return !header.operator_name.empty() || !header.batch_date.empty() ||
         !header.batch_name.empty();
}

int read_standard_line(AnalysisState& state, CopyReader& copy, ReadingWarnings& warnings,
                       std::string_view key) {
  std::string_view line;
  do {
    if (!copy.next(line, kLineChars)) return 0;
  } while (!begins_with(line, key));

  std::string name = shown_text(line.substr(0, 10));
  Reading concentration = read_reading_at(line, 12);
  float absorbance = 0;
  bool point_unread = false;
  if (begins_with(line, "BLANK")) {
    // The BLANK's absorbance is 0 by design, and a missing concentration
    // is its natural 0: only a decimal comma is worth a word.
    if (concentration.kind == ReadingKind::decimal_comma)
      warnings.check(ReadingField::concentration, name, concentration);
  } else {
    Reading reading = read_reading_at(line, 30);
    absorbance = reading.value;
    warnings.check(ReadingField::concentration, name, concentration);
    warnings.check(ReadingField::absorbance, name, reading);
    point_unread = !has_usable_number(concentration.kind) || !has_usable_number(reading.kind);
    if (point_unread) state.calibration_unread = true;
  }
  state.table.points[state.table.point_count] = {concentration.value, absorbance};
  write_standard_row(state, name, absorbance, concentration.value, point_unread);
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

SampleTable read_samples(AnalysisState& state, CopyReader& copy, ReadingWarnings& warnings) {
  SampleTable table;
  write_sample_heading(state);
  std::string_view line;
  if (!copy.next(line, kLineChars)) return table;  // the column heading under it

  std::string shown;
  while (copy.next(line, kSampleLineChars)) {
    SampleLine kind = sample_line_kind(line);
    if (kind == SampleLine::other) continue;
    std::string_view name = line.substr(0, 12);
    if (copy.placeholders && holds_placeholder(name)) {
      shown = shown_text(name);
      name = shown;
    }
    Reading absorbance = read_reading_at(line, 30);
    float concentration = sample_concentration(absorbance.value, state.fit);
    warnings.check_sample(name, absorbance, concentration);
    if (kind == SampleLine::calibration) table.calibration_lines = true;
    write_sample_row(state, name, absorbance.value, concentration, absorbance.kind);
    table.accepted = 1;
  }
  return table;
}

// The calibration lines: the BLANK, then STANDARD 1 to 4 in order. Returns
// whether all five were found.
bool read_calibration(AnalysisState& state, CopyReader& copy, ReadingWarnings& warnings) {
  CalibrationTable& table = state.table;
  table.point_count = 0;
  if (!read_standard_line(state, copy, warnings, "BLANK")) return false;
  table.point_count = 1;
  while (table.point_count < 5) {
    std::string key = "STANDARD " + std::to_string(table.point_count);
    if (!read_standard_line(state, copy, warnings, key)) return false;
    ++table.point_count;
  }
  return true;
}

int analyse_open_copy(AnalysisState& state, CopyReader& copy) {
  HeldConsole& console = state.console;
  ReadingWarnings warnings(console);
  read_report_header(state, copy);
  write_report_heading(state);
  if (!read_calibration(state, copy, warnings))
    console.write(ConsoleStream::error, kFewStandards);
  CalibrationFit& fit = state.fit;
  state.line_fitted = fit_calibration(fit.intercept, fit.slope, fit.correlation, state.table,
                                      state.table.point_count) != 0;
  if (!state.line_fitted)
    console.write(ConsoleStream::error, kNoRegression);
  else if (is_ill_conditioned(state.table, state.table.point_count))
    console.write(ConsoleStream::error, kIllConditioned);
  write_equation_line(state);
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
    // A fatal condition like the others; the copy goes first.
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
  if (!state.working_copy) copy.remove();
  return result;
}

}  // namespace calreg
