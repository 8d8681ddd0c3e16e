// Fixed-point text with exactly printf's "%*.*f" digits, shared by the
// layouts.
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

}  // namespace calreg
