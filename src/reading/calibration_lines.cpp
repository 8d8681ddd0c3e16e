// The head of a report: its header fields, the BLANK and the standards,
// and what their search passed over, for the warnings after them.
#include <string>
#include <string_view>

#include "reading/report_lines.h"

namespace calreg::report_lines {

namespace {

// Folds only a to z, whatever the locale; other bytes compare as they are.
char ascii_upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

}  // namespace

bool equal_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (ascii_upper(a[i]) != ascii_upper(b[i])) return false;
  }
  return true;
}

// Finds CONC in any case, then optional blanks, then a bracketed text, returned trimmed: "Conc (
// mg/L )" gives "mg/L". In "CONCENTRATION (mg/L)" an E follows the four letters, so nothing is
// found there and the search moves on. Empty brackets give the same result as no unit.
std::string_view concentration_unit(std::string_view line) {
  // Written as a sum, since size() - 4 would wrap round to a huge number on a line shorter than
  // four characters.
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

// Takes the fields in any order until a SAMPLE line, which is consumed here. A later line for the
// same field replaces the earlier one. DATE is tested before BATCH, so a line with both words sets
// the date and not the batch name.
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

namespace {

// Reads forward to a line that starts with `key` and stores it at index point_count, which the
// caller raises afterwards. Returns 0 when the copy ends first.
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
  // The point is still stored and told, so that the indexes stay in step with the standards'
  // numbers.
  if (unread) state.calibration_unread = true;
  state.table.points[state.table.point_count] = {concentration.value, absorbance.value};
  const CalibrationPointRecord point{state.table.point_count, name, concentration, absorbance};
  tell(state, [&](ReportReceiver& receiver) { receiver.calibration_point(point); });
  return 1;
}

}  // namespace

// point_count is both the number of points held and the number of the standard sought. It ends at
// 5 on success; with STANDARD 3 missing it stays at 3, for the BLANK and two standards.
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

// After a failed search the copy is already at its end, so only a complete calibration has lines
// left to note.
void finish_calibration_scan(CopyReader& copy, CalibrationScan& scan, bool all_read) {
  std::string_view line;
  if (all_read) {
    while (copy.next(line, kLineChars)) {
      if (begins_with(line, "SAMPLE")) break;
      scan.note_passed(line);
    }
  }
  // Reads on to a line feed or the end, so that the next reader does not start inside a line
  // longer than kLineChars.
  while (!copy.line_feed_read && copy.next(line, kLineChars)) {
  }
}

}  // namespace calreg::report_lines
