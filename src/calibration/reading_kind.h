// How a field of a report held its reading, as far as the arithmetic
// cares: whether a result may be given, and which flag it carries. The
// reading of the fields themselves lives with the report's reading.
#pragma once

namespace calreg {

// What the field of one reading held, beyond the value it reads as.
enum class ReadingKind {
  number,         // a decimal number within the float range
  no_number,      // no decimal number at the column: read as 0
  out_of_range,   // a number beyond the float range
  decimal_comma,  // a number followed at once by a comma and a digit
  begun_left,     // a number whose text begins left of the column
};

// Whether the field held a number that could be read at all (a decimal
// comma still gives the digits before it).
inline bool has_usable_number(ReadingKind kind) {
  return kind != ReadingKind::no_number && kind != ReadingKind::out_of_range &&
         kind != ReadingKind::begun_left;
}

// Whether a row may show the field's value as what its column says.
inline bool is_usable(ReadingKind kind) { return kind == ReadingKind::number; }

}  // namespace calreg
