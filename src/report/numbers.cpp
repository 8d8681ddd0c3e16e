// Numbers in and out of a report. Reading scans the decimal token itself
// and converts it with from_chars, so neither the locale nor hexadecimal,
// "inf" or "nan" spellings can change what a column reads as. Writing
// keeps printf's own digits for "%*.*f".
#include "report/numbers.h"

#include <charconv>
#include <cstdio>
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

}  // namespace

float read_number_at(std::string_view line, std::size_t column) {
  if (column >= line.size()) return 0;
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
    float magnitude = token.magnitude >= 0
                          ? std::numeric_limits<float>::infinity()
                          : 0.0f;
    return token.negative ? -magnitude : magnitude;
  }
  if (result.ec != std::errc()) return 0;
  return value;
}

void append_fixed(std::string& out, double value, int width, int precision) {
  if (precision > kMaxPrecision) precision = kMaxPrecision;
  char buffer[512];
  int length = std::snprintf(buffer, sizeof buffer, "%*.*f", width, precision, value);
  if (length < 0) return;
  if (static_cast<std::size_t>(length) < sizeof buffer) {
    out.append(buffer, static_cast<std::size_t>(length));
    return;
  }
  // Only a very wide field gets here.
  std::size_t start = out.size();
  out.resize(start + static_cast<std::size_t>(length) + 1);
  std::snprintf(out.data() + start, static_cast<std::size_t>(length) + 1, "%*.*f",
                width, precision, value);
  out.resize(start + static_cast<std::size_t>(length));
}

}  // namespace calreg
