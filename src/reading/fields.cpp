// Numbers read from a report. Reading scans the decimal token itself and
// converts it with from_chars, so neither the locale nor hexadecimal,
// "inf" or "nan" spellings can change what a column reads as.
#include "reading/fields.h"

#include <charconv>
#include <cmath>
#include <cstdint>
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

}  // namespace calreg
