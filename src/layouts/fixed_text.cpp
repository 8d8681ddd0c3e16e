// Fixed-point text with printf's own digits for "%*.*f", without printf's
// cost: every results row has two numbers.
#include "layouts/fixed_text.h"

#include <bit>
#include <charconv>
#include <cstdint>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <system_error>

namespace calreg {

namespace {

constexpr int kMaxExactPrecision = 19;  // 10^19 still fits 64 bits

constexpr std::uint64_t power_of_ten(int exponent) {
  std::uint64_t power = 1;
  while (exponent-- > 0) power *= 10;
  return power;
}

constexpr std::uint64_t kPowersOfTen[kMaxExactPrecision + 1] = {
    power_of_ten(0),  power_of_ten(1),  power_of_ten(2),  power_of_ten(3),
    power_of_ten(4),  power_of_ten(5),  power_of_ten(6),  power_of_ten(7),
    power_of_ten(8),  power_of_ten(9),  power_of_ten(10), power_of_ten(11),
    power_of_ten(12), power_of_ten(13), power_of_ten(14), power_of_ten(15),
    power_of_ten(16), power_of_ten(17), power_of_ten(18), power_of_ten(19)};

constexpr char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// Writes the last `count` digits of `number` (zeros in front) so that they
// end at `end`; returns what is left of the number, its leading digits.
std::uint64_t write_digits_before(char* end, std::uint64_t number, int count) {
  while (count >= 2) {
    end -= 2;
    std::memcpy(end, kDigitPairs + 2 * (number % 100), 2);
    number /= 100;
    count -= 2;
  }
  if (count > 0) {
    *--end = static_cast<char>('0' + number % 10);
    number /= 10;
  }
  return number;
}

// The number of decimal digits of `number`; 0 for 0.
int count_digits(std::uint64_t number) {
  int estimate = (std::bit_width(number) * 1233) >> 12;  // log10(2) ~ 1233 / 4096
  return estimate + (number >= kPowersOfTen[estimate] ? 1 : 0);
}

// Blanks for a field; the common ones are a few.
char* write_blanks(char* out, int count) {
  if (count > 16) {
    std::memset(out, ' ', static_cast<std::size_t>(count));
    return out + count;
  }
  for (int i = 0; i < count; ++i) *out++ = ' ';
  return out;
}

// A value in fixed point as integers: `digits` with a point before its last
// `decimals`, then `zeros` more zeros (a whole number's decimals).
struct FixedText {
  bool negative = false;
  std::uint64_t digits = 0;
  int decimals = 0;
  int zeros = 0;
};

// The exact fixed-point text of `value` for the usual cases, computed in
// 64-bit integers: a double is m * 2^e, so m * 10^precision / 2^-e, rounded
// half to even as printf does, gives the digits. False when the value does
// not fit these integers (the caller takes the general path).
bool exact_fixed(double value, int precision, FixedText& text) {
  std::uint64_t bits = std::bit_cast<std::uint64_t>(value);
  int biased = static_cast<int>((bits >> 52) & 0x7FF);
  if (biased == 0x7FF || precision > kMaxExactPrecision) return false;
  std::uint64_t mantissa = bits & ((std::uint64_t{1} << 52) - 1);
  int exponent = biased - 1075;
  if (biased == 0)
    exponent = -1074;
  else
    mantissa |= std::uint64_t{1} << 52;
  if (mantissa != 0) {
    int zeros = std::countr_zero(mantissa);
    mantissa >>= zeros;
    exponent += zeros;
  }
  text.negative = (bits >> 63) != 0;

  if (mantissa == 0 || exponent >= 0) {
    // A whole number: its digits, then zeros for the decimals.
    if (mantissa != 0 && std::bit_width(mantissa) + exponent > 64) return false;
    text.digits = mantissa == 0 ? 0 : mantissa << exponent;
    text.zeros = precision;
    return true;
  }

  // Floats widened to double, at the precisions results use, fit here.
  int shift = -exponent;
  std::uint64_t power = kPowersOfTen[precision];
  if (shift >= 64 || std::bit_width(mantissa) + std::bit_width(power) > 64) return false;
  std::uint64_t scaled = mantissa * power;
  std::uint64_t quotient = scaled >> shift;
  std::uint64_t rest = scaled - (quotient << shift);
  std::uint64_t half = std::uint64_t{1} << (shift - 1);
  if (rest > half || (rest == half && (quotient & 1) != 0)) ++quotient;
  text.digits = quotient;
  text.decimals = precision;
  return true;
}

char* write_exact_field(char* out, const FixedText& text, int width) {
  int whole_digits = count_digits(text.digits) - text.decimals;
  if (whole_digits < 1) whole_digits = 1;
  int precision = text.decimals + text.zeros;
  int length = (text.negative ? 1 : 0) + whole_digits + (precision > 0 ? 1 + precision : 0);
  if (width > length) out = write_blanks(out, width - length);
  if (text.negative) *out++ = '-';
  char* point = out + whole_digits;
  std::uint64_t whole = write_digits_before(point + 1 + text.decimals, text.digits,
                                            text.decimals);
  write_digits_before(point, whole, whole_digits);
  if (precision == 0) return point;
  *point = '.';
  out = point + 1 + text.decimals;
  std::memset(out, '0', static_cast<std::size_t>(text.zeros));
  return out + text.zeros;
}

// The digits of "%.*f" for the values the exact path leaves: the C++
// standard has to_chars with a precision give printf's digits; infinities
// and NaNs keep printf's own spelling.
char* write_fixed_general(char* out, double value, int precision) {
  if (value == value && value - value == 0) {
    std::to_chars_result result = std::to_chars(out, out + kMaxFixedText, value,
                                                std::chars_format::fixed, precision);
    if (result.ec == std::errc()) return result.ptr;
  }
  int length = std::snprintf(out, kMaxFixedText + 1, "%.*f", precision, value);
  return length < 0 ? out : out + length;
}

// printf itself, for a negative width (left-justified).
void append_with_printf(std::string& out, double value, int width, int precision) {
  int length = std::snprintf(nullptr, 0, "%*.*f", width, precision, value);
  if (length < 0) return;
  std::size_t start = out.size();
  out.resize(start + static_cast<std::size_t>(length) + 1);
  std::snprintf(out.data() + start, static_cast<std::size_t>(length) + 1, "%*.*f",
                width, precision, value);
  out.resize(start + static_cast<std::size_t>(length));
}

}  // namespace

char* write_fixed_field(char* out, double value, int width, int precision) {
  if (precision > kMaxPrecision) precision = kMaxPrecision;
  if (precision < 0) precision = 6;  // printf's default
  FixedText exact;
  if (exact_fixed(value, precision, exact)) return write_exact_field(out, exact, width);

  char text[kMaxFixedText + 1];
  std::size_t size = static_cast<std::size_t>(write_fixed_general(text, value, precision) - text);
  if (width > 0 && static_cast<std::size_t>(width) > size) {
    std::size_t blanks = static_cast<std::size_t>(width) - size;
    std::memset(out, ' ', blanks);
    out += blanks;
  }
  std::memcpy(out, text, size);
  return out + size;
}

void append_fixed(std::string& out, double value, int width, int precision) {
  if (width < 0) {
    append_with_printf(out, value, width, precision > kMaxPrecision ? kMaxPrecision : precision);
    return;
  }
  std::size_t start = out.size();
  std::size_t room = static_cast<std::size_t>(width) > kMaxFixedText
                         ? static_cast<std::size_t>(width)
                         : kMaxFixedText;
  out.resize(start + room);
  char* end = write_fixed_field(out.data() + start, value, width, precision);
  out.resize(static_cast<std::size_t>(end - out.data()));
}

char* write_significant_field(char* out, double value, int width, int precision) {
  constexpr int kSignificant = 3;
  if (value == 0 || !std::isfinite(value)) return write_fixed_field(out, value, width, precision);
  int leading = static_cast<int>(std::floor(std::log10(std::fabs(value))));
  int decimals = kSignificant - 1 - leading;
  int shown = precision > kMaxPrecision ? kMaxPrecision : precision;
  if (decimals <= shown) return write_fixed_field(out, value, width, precision);
  if (decimals <= kMaxPrecision) return write_fixed_field(out, value, width, decimals);
  char text[32];
  std::to_chars_result result = std::to_chars(text, text + sizeof text, value,
                                              std::chars_format::scientific, kSignificant - 1);
  std::size_t size = static_cast<std::size_t>(result.ptr - text);
  if (width > 0 && static_cast<std::size_t>(width) > size) {
    std::memset(out, ' ', static_cast<std::size_t>(width) - size);
    out += static_cast<std::size_t>(width) - size;
  }
  std::memcpy(out, text, size);
  return out + size;
}

std::string shortest_decimal(double value) {
  char text[64];
  std::to_chars_result result =
      std::to_chars(text, text + sizeof text, value, std::chars_format::fixed);
  if (result.ec != std::errc()) return std::to_string(value);
  return std::string(text, result.ptr);
}

std::string confidence_percent(double alpha) {
  // Ten significant digits: the difference 1 - alpha in double only adds
  // noise beyond them, and the text stays short at any alpha.
  char text[32];
  std::to_chars_result result = std::to_chars(text, text + sizeof text, 100 * (1 - alpha),
                                              std::chars_format::general, 10);
  return std::string(text, result.ptr);
}

}  // namespace calreg
