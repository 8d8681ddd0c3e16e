/*
 * Turns trouble met while reading a report's rows into finished warning lines for its receivers.
 * The row-level methods word a sentence and pass it to write, which counts it and forwards it
 * through tell_warning while the limit holds. finish works from the same count, so it must come
 * after the last row, and one object serves one report. The reader's warnings about the report as
 * a whole go straight to tell_warning and use up none of the limit.
 */
#include "reading/reading_warnings.h"

#include <charconv>

#include "reading/placeholder.h"

namespace calreg {

namespace {

constexpr long kWarningLimit = 10;
constexpr char kWarningStart[] = "\a\t   >>> WARNING: ";

const char* field_word(ReadingField field, bool capital) {
  if (field == ReadingField::absorbance) return capital ? "Absorbance" : "absorbance";
  return capital ? "Concentration" : "concentration";
}

// The value a decimal-comma field was read as, in the fewest digits that
// give the float back.
std::string shortest_text(float value) {
  char text[32];
  // to_chars writes no terminating null, so the string is built from the end pointer it returns.
  std::to_chars_result result = std::to_chars(text, text + sizeof text, value);
  return std::string(text, result.ptr);
}

}  // namespace

std::string warning_name(std::string_view row_name) {
  std::size_t end = row_name.find_last_not_of(" \t\n");
  if (end == std::string_view::npos) return {};
  return std::string(row_name.substr(0, end + 1));
}

std::string shown_line_start(std::string_view line, std::size_t width) {
  // The line end is cut first, then the width, then trailing blanks, so a short line never brings
  // in its line feed and the result may be shorter than width.
  std::string text = warning_name(line.substr(0, line.find('\n')).substr(0, width));
  for (char& c : text) {
    unsigned char byte = static_cast<unsigned char>(c);
    // The upper bound takes in kPlaceholder itself, 0x7F; a tab inside the text is shown as "?"
    // too.
    if (byte < 0x20 || byte >= 0x7F) c = kPlaceholderShown;
  }
  return text;
}

void ReadingWarnings::warn_reading(ReadingField field, std::string_view row_name,
                                   Reading reading) {
  const std::string name = warning_name(row_name);
  switch (reading.kind) {
    case ReadingKind::number:
      return;
    case ReadingKind::no_number:
      write(WarningKind::reading,
            std::string("No ") + field_word(field, false) + " for " + name + "!");
      return;
    case ReadingKind::out_of_range:
      write(WarningKind::reading,
            std::string(field_word(field, true)) + " of " + name + " out of range!");
      return;
    case ReadingKind::decimal_comma:
      write(WarningKind::reading, std::string("Decimal comma in the ") +
                                      field_word(field, false) + " of " + name + " (read as " +
                                      shortest_text(reading.value) + ")!");
      return;
    case ReadingKind::begun_left:
      write(WarningKind::reading,
            std::string(field_word(field, true)) + " of " + name + " begins before its column!");
      return;
  }
}

void ReadingWarnings::concentration_out_of_range(std::string_view row_name) {
  write(WarningKind::concentration_out_of_range,
        "Concentration of " + warning_name(row_name) + " out of range!");
}

void ReadingWarnings::line_not_read(std::string_view line) {
  write(WarningKind::line_not_read,
        "Line not read as a sample: " + shown_line_start(line, 12) + "!");
}

void ReadingWarnings::name_cut(std::string_view row_name) {
  write(WarningKind::name_cut, "Name of " + warning_name(row_name) + " cut to 12 characters!");
}

void ReadingWarnings::write(WarningKind kind, const std::string& text) {
  // Counts before testing, so warnings held back still reach finish: of 13, ten are written and
  // the count ends at 13.
  if (++count_ > kWarningLimit) return;
  tell_warning(receivers_, kind, kWarningStart + text + "\n");
}

void ReadingWarnings::finish() {
  // Exactly ten warnings give no closing line; 13 give "3 more".
  if (count_ <= kWarningLimit) return;
  // Bypasses write, which would count this line and hold it back, the limit being already passed.
  tell_warning(receivers_, WarningKind::more_warnings,
               kWarningStart + std::to_string(count_ - kWarningLimit) +
                   " more readings like these!\n");
}

void tell_warning(const ReceiverList* receivers, WarningKind kind, std::string_view text) {
  if (!receivers) return;
  for (ReportReceiver* receiver : *receivers) receiver->warning(WarningRecord{kind, text});
}

}  // namespace calreg
