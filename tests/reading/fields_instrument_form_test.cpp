// The instrument's d.ddd absorbances take a short path of their own; it
// must read every such column exactly as strtof does, and leave every
// longer or different form to the full reading.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "reading/fields.h"

namespace calreg {
namespace {

TEST(InstrumentForm, ReadsAsStrtofDoes) {
  const char* const columns[] = {
      "0.000\n", "1.999\n", "9.999", "0.001 ", "1.234.5\n", "1.2345\n", "1.234e2\n",
      "1.234E-1\n", "1.234e\n", "1.2341\n", "12.345\n", "1.23\n", "-1.234\n", "+0.250\n",
      " 0.125\n", "1.234x\n", "7.000\t9\n"};
  for (const char* column : columns) {
    std::string line = std::string(30, ' ') + column;
    float expected = std::strtof(column, nullptr);
    float got = read_number_at(line, 30);
    EXPECT_EQ(got, expected) << "column \"" << column << "\"";
    EXPECT_EQ(std::signbit(got), std::signbit(expected)) << column;
  }
  // Every d.ddd value, against the full reading.
  for (int digits = 0; digits <= 9999; ++digits) {
    char text[8];
    std::snprintf(text, sizeof text, "%d.%03d", digits / 1000, digits % 1000);
    EXPECT_EQ(read_number_at(std::string("x") + text + "\n", 1), std::strtof(text, nullptr))
        << text;
  }
}

}  // namespace
}  // namespace calreg
