// Warnings about what a report's rows could not read: a field that holds
// no number, a number beyond the float range, a decimal comma, a number
// begun left of its column, a sample whose concentration cannot be held, a
// line of the sample section with a reading that is not read as a sample,
// and a sample name cut by its field. The row itself shows "n/a" where it
// has no value; the console says why. At most ten such warnings a report,
// then one line that counts the rest.
#pragma once

#include <string>
#include <string_view>

#include "reading/fields.h"
#include "reading/records.h"

namespace calreg {

enum class ReadingField { absorbance, concentration };

class ReadingWarnings {
 public:
  explicit ReadingWarnings(const ReceiverList* receivers) : receivers_(receivers) {}

  // Warns when `reading` is not a plain number. `row_name` is the row's
  // name field as read.
  void check(ReadingField field, std::string_view row_name, Reading reading) {
    if (reading.kind != ReadingKind::number) warn_reading(field, row_name, reading);
  }

  // A sample whose absorbance was read but whose concentration cannot be
  // held.
  void concentration_out_of_range(std::string_view row_name);

  // A line of the sample section with a reading at the absorbance's
  // column, which is not read as a sample.
  void line_not_read(std::string_view line);

  // A sample name that goes on beyond its field.
  void name_cut(std::string_view row_name);

  // The count line, when more warnings came than were written.
  void finish();

 private:
  void warn_reading(ReadingField field, std::string_view row_name, Reading reading);
  void write(WarningKind kind, const std::string& text);

  const ReceiverList* receivers_;
  long count_ = 0;
};

// A warning of a report (`text` line end and all, as the console shows
// it) to every receiver.
void tell_warning(const ReceiverList* receivers, WarningKind kind, std::string_view text);

// A row's name as a warning shows it: without its trailing blanks, tabs
// and line end.
std::string warning_name(std::string_view row_name);

// The first `width` characters of a line as a warning names it: trailing
// blanks, tabs and the line end dropped, each placeholder and control
// character (such as a form feed) shown as "?".
std::string shown_line_start(std::string_view line, std::size_t width);

}  // namespace calreg
