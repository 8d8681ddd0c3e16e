// The tests' own model of a well-formed UTF-8 sequence (RFC 3629), written
// apart from the normaliser so that the two can be checked against each
// other.
#pragma once

#include <cstddef>
#include <string_view>

namespace calreg::testing {

// The length of the well-formed UTF-8 sequence at `i`, or 0.
inline std::size_t utf8_length(std::string_view s, std::size_t i) {
  auto byte = [&](std::size_t k) {
    return k < s.size() ? static_cast<unsigned char>(s[k]) : 0u;
  };
  auto in = [](unsigned b, unsigned low, unsigned high) { return b >= low && b <= high; };
  unsigned b0 = byte(i), b1 = byte(i + 1), b2 = byte(i + 2), b3 = byte(i + 3);
  if (in(b0, 0xC2, 0xDF) && in(b1, 0x80, 0xBF)) return 2;
  unsigned low = b0 == 0xE0 ? 0xA0 : 0x80, high = b0 == 0xED ? 0x9F : 0xBF;
  if (in(b0, 0xE0, 0xEF) && in(b1, low, high) && in(b2, 0x80, 0xBF)) return 3;
  low = b0 == 0xF0 ? 0x90 : 0x80;
  high = b0 == 0xF4 ? 0x8F : 0xBF;
  if (in(b0, 0xF0, 0xF4) && in(b1, low, high) && in(b2, 0x80, 0xBF) && in(b3, 0x80, 0xBF))
    return 4;
  return 0;
}

}  // namespace calreg::testing
