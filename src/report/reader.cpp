#include "report/reader.h"

#include <string>

#include "console/fatal.h"
#include "report/fit.h"
#include "report/normaliser.h"
#include "report/numbers.h"
#include "report/statistics.h"
#include "report/writer.h"

namespace calreg {

namespace {

constexpr std::size_t kLineChars = 255;
constexpr std::size_t kSampleLineChars = 254;

constexpr char kFewStandards[] = "\a\t   >>> WARNING: Less than 5 standards!\n";
constexpr char kNoRegression[] =
    "\a\t   >>> WARNING: Insufficient data for linear regression!\n";

// The cleaned copy being read, with what a read error needs to end the run.
struct CopyReader {
  Host& host;
  const std::string& name;
  TextReader text;

  // The next line; false at the end of the copy. A read error is no end:
  // it ends the run, so that a block is never cut short unnoticed.
  bool next(std::string_view& line, std::size_t max_chars) {
    if (text.read_line(line, max_chars)) return true;
    if (text.failed()) {
      int error = host.error_number();
      host.remove(name);
      host.set_error_number(error);
      fatal_file_error(host, name);
    }
    return false;
  }
};

bool begins_with(std::string_view line, std::string_view key) {
  return line.substr(0, key.size()) == key;
}

bool contains(std::string_view line, std::string_view word) {
  return line.find(word) != std::string_view::npos;
}

// The text from `column` on, at most `width` characters; empty when the
// line ends before the column.
std::string field_at(std::string_view line, std::size_t column, std::size_t width) {
  if (column >= line.size()) return {};
  return std::string(line.substr(column, width));
}

bool is_ascii_alnum(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool is_sample_line(std::string_view line) {
  if (line.empty() || !is_ascii_alnum(line[0])) return false;
  // Most lines are told apart by their first character alone.
  if (line[0] == 'Q' && begins_with(line, "QC  ")) return false;
  if (line[0] == 'S' && begins_with(line, "SAMPLE")) return false;
  return true;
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

int read_standard_line(AnalysisState& state, CopyReader& copy, std::string_view key) {
  std::string_view line;
  do {
    if (!copy.next(line, kLineChars)) return 0;
  } while (!begins_with(line, key));

  std::string name(line.substr(0, 10));
  float concentration = read_number_at(line, 12);
  float absorbance = read_number_at(line, 30);
  if (begins_with(line, "BLANK")) absorbance = 0;
  state.table.points[state.table.point_count] = {concentration, absorbance};
  write_standard_row(state, name, absorbance, concentration);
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

int read_samples(AnalysisState& state, CopyReader& copy) {
  write_sample_heading(state);
  std::string_view line;
  if (!copy.next(line, kLineChars)) return 0;  // the column heading under it

  int accepted = 0;
  while (copy.next(line, kSampleLineChars)) {
    if (!is_sample_line(line)) continue;
    std::string_view name = line.substr(0, 12);
    float absorbance = read_number_at(line, 30);
    float concentration = sample_concentration(absorbance, state.fit);
    write_sample_row(state, name, absorbance, concentration);
    accepted = 1;
  }
  return accepted;
}

// The calibration lines: the BLANK, then STANDARD 1 to 4 in order. Returns
// whether all five were found.
bool read_calibration(AnalysisState& state, CopyReader& copy) {
  CalibrationTable& table = state.table;
  table.point_count = 0;
  if (!read_standard_line(state, copy, "BLANK")) return false;
  table.point_count = 1;
  while (table.point_count < 5) {
    std::string key = "STANDARD " + std::to_string(table.point_count);
    if (!read_standard_line(state, copy, key)) return false;
    ++table.point_count;
  }
  return true;
}

int analyse_open_copy(AnalysisState& state, CopyReader& copy) {
  Host& host = state.host;
  read_report_header(state, copy);
  write_report_heading(state);
  if (!read_calibration(state, copy))
    host.write_console(ConsoleStream::error, kFewStandards);
  CalibrationFit& fit = state.fit;
  state.line_fitted = fit_calibration(fit.intercept, fit.slope, fit.correlation, state.table,
                                      state.table.point_count) != 0;
  if (!state.line_fitted)
    host.write_console(ConsoleStream::error, kNoRegression);
  write_equation_line(state);
  if (state.settings.statistics || state.settings.plot)
    state.statistics = calibration_statistics(state.table, state.line_fitted,
                                              state.calibration_unread, state.settings.alpha);
  write_statistics_block(state);
  if (!find_sample_section(copy)) return 0;
  return read_samples(state, copy);
}

}  // namespace

int analyse_report(AnalysisState& state) {
  Host& host = state.host;
  // Nothing of the previous report may reach this one's statistics or
  // picture, even when its copy cannot be made.
  state.header = ReportHeader{};
  state.calibration_unread = false;
  state.line_fitted = false;
  state.statistics = CalibrationStatistics{};
  std::optional<std::string> copy_name = normalise_report(host, state.report_path);
  int result = 0;
  if (copy_name) {
    if (std::unique_ptr<File> file = host.open_read(*copy_name)) {
      CopyReader copy{host, *copy_name, TextReader(*file)};
      result = analyse_open_copy(state, copy);
      file->close();
    }
  }
  write_report_end(state);
  if (copy_name) host.remove(*copy_name);
  return result;
}

}  // namespace calreg
