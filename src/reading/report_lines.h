// What the files that read a report's lines share: the columns of its
// fields, the cleaned copy as it is read line by line, the tests every
// line goes through, and what the reading of the calibration passed over.
#pragma once

#include <cstddef>
#include <limits>
#include <string>
#include <string_view>

#include "console/fatal.h"
#include "platform/host.h"
#include "platform/text_streams.h"
#include "reading/analysis_state.h"
#include "reading/fields.h"
#include "reading/normaliser.h"
#include "reading/placeholder.h"
#include "reading/reading_warnings.h"

namespace calreg::report_lines {

inline constexpr std::size_t kLineChars = 255;
inline constexpr std::size_t kSampleLineChars = 254;

// The fields of a line: a calibration line's name in 10 columns, a
// sample's in 12; the concentration begins in columns 12 to 29, the
// absorbance at column 30.
inline constexpr std::size_t kCalibrationNameWidth = 10;
inline constexpr std::size_t kSampleNameWidth = 12;
inline constexpr std::size_t kConcentrationColumn = 12;
inline constexpr std::size_t kLastConcentrationStart = 29;
inline constexpr std::size_t kAbsorbanceColumn = 30;

// What a row shows for a value it cannot give: the writer's "n/a".
inline constexpr float kNotAvailable = std::numeric_limits<float>::quiet_NaN();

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
inline bool begins_with(std::string_view line, std::string_view key) {
  return begins_with_key(line, key);
}

inline bool contains(std::string_view line, std::string_view word) {
  if (holds_placeholder(line)) return without_placeholders(line).find(word) != std::string::npos;
  return line.find(word) != std::string_view::npos;
}

// The text from `column` on, at most `width` characters; empty when the
// line ends before the column.
inline std::string field_at(std::string_view line, std::size_t column, std::size_t width) {
  if (column >= line.size()) return {};
  return shown_text(line.substr(column, width));
}

// A name field: the first `width` characters of the line, its
// placeholders shown as "?". A line that ends within them (at its LF or at
// the end of the copy) gives its text, padded with blanks to the width: a
// name never holds the line end.
inline std::string_view name_field(std::string_view line, std::size_t width, bool placeholders,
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

inline bool is_blank(char c) { return c == ' ' || c == '\t'; }

// The unit that a line gives the concentrations in: the text in the
// parentheses after "CONC" (either case), blanks around it dropped; empty
// when the line names none.
std::string_view concentration_unit(std::string_view line);

bool equal_ignoring_case(std::string_view a, std::string_view b);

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

// Hands a record to every receiver of the analysis.
template <class Tell>
void tell(const AnalysisState& state, Tell tell_one) {
  if (!state.receivers) return;
  for (ReportReceiver* receiver : *state.receivers) tell_one(*receiver);
}

int read_report_header(AnalysisState& state, CopyReader& copy, CalibrationScan& scan);

// The calibration lines: the BLANK, then STANDARD 1 to 4 in order. Returns
// whether all five were found.
bool read_calibration(AnalysisState& state, CopyReader& copy, ReadingWarnings& warnings,
                      CalibrationScan& scan);

// After STANDARD 4 the rest of the calibration section, up to the sample
// section, for a repeated STANDARD 4 and standards beyond it; and, while
// no line has ended in LF, the rest of the copy, to tell lines that end in
// CR alone. The sample section is found afresh from the start.
void finish_calibration_scan(CopyReader& copy, CalibrationScan& scan, bool all_read);

}  // namespace calreg::report_lines
