// Fixed-point text with exactly printf's "%*.*f" digits, and the other
// texts of numbers the layouts share.
#pragma once

#include <cstddef>
#include <string>

namespace calreg {

// Most decimal places ever written.
inline constexpr int kMaxPrecision = 40;

// Appends `value` as printf's "%*.*f" would, with the precision taken as
// kMaxPrecision when it is larger.
void append_fixed(std::string& out, double value, int width, int precision);

// The longest text of a double in fixed point: a sign, 309 integer digits,
// the point and kMaxPrecision decimals.
inline constexpr std::size_t kMaxFixedText = 1 + 309 + 1 + kMaxPrecision;

// The same as append_fixed for a width of 0 or more, written at `out`,
// which has room for the larger of `width` and kMaxFixedText characters.
// Returns the end of the text.
char* write_fixed_field(char* out, double value, int width, int precision);

// A statistic or interval at `precision` decimals, or with as many more as
// show three significant digits: a nonzero value never reads as 0. Beyond
// the decimals a field can hold, in scientific notation. Room as above.
char* write_significant_field(char* out, double value, int width, int precision);

// The shortest decimal text that reads back as `value` ("0.05").
std::string shortest_decimal(double value);
// The confidence level 100 (1 - alpha) in the same shortest way ("95").
std::string confidence_percent(double alpha);

}  // namespace calreg
