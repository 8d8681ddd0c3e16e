// A field of a report line: the decimal number read at its column, and
// what the field held beyond the value it reads as.
#pragma once

#include <cstddef>
#include <limits>
#include <string>
#include <string_view>

#include "calibration/reading_kind.h"

namespace calreg {

// The number whose text starts at `column` of `line` (after blanks that
// start there): an optional sign, digits with an optional point, an
// optional exponent; decimal notation only, "." as the point whatever the
// locale. Rounded to the nearest float. No number, or a column beyond the
// end of the line, reads as 0.
float read_number_at(std::string_view line, std::size_t column);

// A field's value, exactly as read_number_at gives it, and what it held.
struct Reading {
  float value = 0;
  ReadingKind kind = ReadingKind::no_number;
};

// The value a row shows for a reading: not finite (NaN) when it had no
// usable number, which the layouts show as "n/a" or an empty field.
inline float shown_value(const Reading& reading) {
  return is_usable(reading.kind) ? reading.value : std::numeric_limits<float>::quiet_NaN();
}

// The value of read_number_at, with what the field held in `kind`.
float read_value_at(std::string_view line, std::size_t column, ReadingKind& kind);

inline Reading read_reading_at(std::string_view line, std::size_t column) {
  Reading reading;
  reading.value = read_value_at(line, column, reading.kind);
  return reading;
}

// The field of a report line that begins at `column`: its number must
// begin there or after blanks that start there, and no later than
// `last_start` (a number found only beyond it belongs to the next field:
// no number). When the character before the column is a digit, a point or
// a sign and the column holds a digit or a point, the number began left
// of the column (begun_left, value 0).
Reading read_field(std::string_view line, std::size_t column,
                   std::size_t last_start = std::string_view::npos);

}  // namespace calreg
