// Warnings about readings that a row cannot be trusted with: a field that
// holds no number, a number beyond the float range, a decimal comma, and a
// sample whose concentration cannot be held. The rows themselves stay as
// they are; the console says what they are worth. At most ten such
// warnings a report, then one line that counts the rest.
#pragma once

#include <cmath>
#include <string>
#include <string_view>

#include "platform/host.h"
#include "report/held_console.h"
#include "report/numbers.h"

namespace calreg {

enum class ReadingField { absorbance, concentration };

class ReadingWarnings {
 public:
  explicit ReadingWarnings(HeldConsole& console) : console_(console) {}

  // Warns when `reading` is not a plain number. `row_name` is the row's
  // name field as read.
  void check(ReadingField field, std::string_view row_name, Reading reading) {
    if (reading.kind != ReadingKind::number) warn_reading(field, row_name, reading);
  }

  // A sample: its absorbance, and a concentration that cannot be held
  // although the absorbance was read.
  void check_sample(std::string_view row_name, Reading absorbance, float concentration) {
    if (absorbance.kind == ReadingKind::number && std::isfinite(concentration)) return;
    check(ReadingField::absorbance, row_name, absorbance);
    if (has_usable_number(absorbance.kind) && !std::isfinite(concentration)) warn_concentration(row_name);
  }

  // The count line, when more warnings came than were written.
  void finish();

 private:
  void warn_reading(ReadingField field, std::string_view row_name, Reading reading);
  void warn_concentration(std::string_view row_name);
  void write(const std::string& text);

  HeldConsole& console_;
  long count_ = 0;
};

// A row's name as a warning shows it: without its trailing blanks, tabs
// and line end.
std::string warning_name(std::string_view row_name);

}  // namespace calreg
