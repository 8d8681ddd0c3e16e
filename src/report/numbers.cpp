// Numbers in and out of a report. Reading scans the decimal token itself
// and converts it with from_chars, so neither the locale nor hexadecimal,
// "inf" or "nan" spellings can change what a column reads as. Writing
// gives printf's own digits for "%*.*f", without printf's cost: every
// results row has two numbers.
#include "report/numbers.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <system_error>

namespace calreg {

namespace {

bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' ||
         c == '\r';
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The extent of a decimal token, and a rough decimal magnitude of its
// value (the power of ten of its first significant digit), which is all
// an out-of-range result needs to tell overflow from underflow.
struct Token {
  std::size_t begin = 0;  // at the sign, if any
  std::size_t end = 0;
  bool negative = false;
  bool has_digits = false;
  long magnitude = 0;
};

constexpr long kExponentLimit = 100000;  // far beyond any float

Token scan_token(std::string_view line, std::size_t pos) {
  Token token;
  while (pos < line.size() && is_space(line[pos])) ++pos;
  token.begin = pos;
  if (pos < line.size() && (line[pos] == '+' || line[pos] == '-')) {
    token.negative = line[pos] == '-';
    ++pos;
  }
  long integer_digits = 0;     // significant digits before the point
  long leading_zeros = 0;      // zeros after the point before the first
  bool significant = false;    // a nonzero digit has been seen
  while (pos < line.size() && is_digit(line[pos])) {
    token.has_digits = true;
    if (line[pos] != '0') significant = true;
    if (significant && integer_digits < kExponentLimit) ++integer_digits;
    ++pos;
  }
  if (pos < line.size() && line[pos] == '.') {
    ++pos;
    while (pos < line.size() && is_digit(line[pos])) {
      token.has_digits = true;
      if (line[pos] != '0') significant = true;
      if (!significant && leading_zeros < kExponentLimit) ++leading_zeros;
      ++pos;
    }
  }
  if (!token.has_digits) return token;
  token.end = pos;

  // An exponent counts only when at least one digit follows the mark.
  long exponent = 0;
  if (pos < line.size() && (line[pos] == 'e' || line[pos] == 'E')) {
    std::size_t p = pos + 1;
    bool exponent_negative = false;
    if (p < line.size() && (line[p] == '+' || line[p] == '-')) {
      exponent_negative = line[p] == '-';
      ++p;
    }
    if (p < line.size() && is_digit(line[p])) {
      while (p < line.size() && is_digit(line[p])) {
        if (exponent < kExponentLimit) exponent = exponent * 10 + (line[p] - '0');
        ++p;
      }
      if (exponent_negative) exponent = -exponent;
      token.end = p;
    }
  }
  token.magnitude = integer_digits > 0 ? exponent + integer_digits - 1
                                       : exponent - leading_zeros - 1;
  return token;
}

constexpr int kSimpleDigits = 7;  // 10^7 < 2^24: every such integer is a float
constexpr float kSimplePowers[kSimpleDigits + 1] = {1e0f, 1e1f, 1e2f, 1e3f,
                                                     1e4f, 1e5f, 1e6f, 1e7f};

// The usual column: blanks, a sign, at most 7 digits with a point, no
// exponent. Such a number is an integer below 2^24 over a power of ten, both
// exact floats, so one float division rounds it correctly. False for
// anything else, which the full reading takes.
bool read_simple_number(std::string_view line, std::size_t pos, float& value,
                        std::size_t& end) {
  while (pos < line.size() && is_space(line[pos])) ++pos;
  bool negative = false;
  if (pos < line.size() && (line[pos] == '+' || line[pos] == '-')) {
    negative = line[pos] == '-';
    ++pos;
  }
  std::uint32_t digits = 0;
  int count = 0;
  int decimals = 0;
  bool point = false;
  for (; pos < line.size(); ++pos) {
    char c = line[pos];
    if (is_digit(c)) {
      if (++count > kSimpleDigits) return false;
      digits = digits * 10 + static_cast<std::uint32_t>(c - '0');
      if (point) ++decimals;
    } else if (c == '.' && !point) {
      point = true;
    } else {
      break;
    }
  }
  if (count == 0) return false;
  if (pos < line.size() && (line[pos] == 'e' || line[pos] == 'E')) return false;
  value = static_cast<float>(digits) / kSimplePowers[decimals];
  if (negative) value = -value;
  end = pos;
  return true;
}

// The instrument's own absorbance, d.ddd right at the column, read without
// the loop: the same division as read_simple_number, so the same float.
bool read_instrument_number(std::string_view line, std::size_t pos, float& value) {
  std::size_t left = line.size() - pos;
  if (left < 5) return false;
  const char* p = line.data() + pos;
  if (!is_digit(p[0]) || p[1] != '.' || !is_digit(p[2]) || !is_digit(p[3]) || !is_digit(p[4]))
    return false;
  if (left > 5 && (is_digit(p[5]) || p[5] == 'e' || p[5] == 'E')) return false;
  unsigned digits = static_cast<unsigned>(p[0] - '0') * 1000 +
                    static_cast<unsigned>(p[2] - '0') * 100 +
                    static_cast<unsigned>(p[3] - '0') * 10 + static_cast<unsigned>(p[4] - '0');
  value = static_cast<float>(digits) / kSimplePowers[3];
  return true;
}

// A number written with a decimal comma reads up to the comma; the caller
// must hear of it, since "0,061" then reads as 0.
ReadingKind kind_after(std::string_view line, std::size_t end) {
  bool comma = end + 1 < line.size() && line[end] == ',' && is_digit(line[end + 1]);
  return comma ? ReadingKind::decimal_comma : ReadingKind::number;
}

}  // namespace

float read_value_at(std::string_view line, std::size_t column, ReadingKind& kind) {
  kind = ReadingKind::no_number;
  if (column >= line.size()) return 0;
  float simple = 0;
  std::size_t end = 0;
  if (read_instrument_number(line, column, simple)) {
    kind = kind_after(line, column + 5);
    return simple;
  }
  if (read_simple_number(line, column, simple, end)) {
    kind = kind_after(line, end);
    return simple;
  }
  Token token = scan_token(line, column);
  if (!token.has_digits) return 0;

  // from_chars takes a minus sign but no plus sign.
  const char* first = line.data() + token.begin;
  const char* last = line.data() + token.end;
  if (*first == '+') ++first;
  float value = 0;
  std::from_chars_result result =
      std::from_chars(first, last, value, std::chars_format::general);
  if (result.ec == std::errc::result_out_of_range) {
    // As strtof: too large gives infinity, too small zero (from_chars
    // already delivers every denormal it can round to).
    if (token.magnitude >= 0) {
      kind = ReadingKind::out_of_range;
      float infinity = std::numeric_limits<float>::infinity();
      return token.negative ? -infinity : infinity;
    }
    kind = kind_after(line, token.end);
    return token.negative ? -0.0f : 0.0f;
  }
  if (result.ec != std::errc()) return 0;
  kind = std::isinf(value) ? ReadingKind::out_of_range : kind_after(line, token.end);
  return value;
}

namespace {

bool is_number_start(char c) { return is_digit(c) || c == '.'; }

bool continues_a_number(char c) { return is_number_start(c) || c == '+' || c == '-'; }

}  // namespace

Reading read_field(std::string_view line, std::size_t column, std::size_t last_start) {
  Reading reading;
  if (column >= line.size()) return reading;
  if (column > 0 && continues_a_number(line[column - 1]) && is_number_start(line[column])) {
    reading.kind = ReadingKind::begun_left;
    return reading;
  }
  if (last_start < line.size()) {
    std::size_t start = column;
    while (start < line.size() && is_space(line[start])) ++start;
    if (start > last_start) return reading;
  }
  reading.value = read_value_at(line, column, reading.kind);
  return reading;
}

float read_number_at(std::string_view line, std::size_t column) {
  ReadingKind kind;
  return read_value_at(line, column, kind);
}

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

}  // namespace calreg
