// A report whose every sample name tells the report it belongs to ("R001-"
// and its row number), so that a test can see which report each row of a
// results file came from. Its lines end in a bare LF: only its cleaned copy
// has CR LF.
#pragma once

#include <cstdio>
#include <string>

namespace calreg::testing {

inline std::string numbered_report(const std::string& id, int samples) {
  std::string s =
      "OPERATOR             " + id + "\n"
      "SAMPLE      CONC              ABS\n"
      "BLANK       0.000             0.000\n"
      "STANDARD 1  1.000             0.052\n"
      "STANDARD 2  2.000             0.101\n"
      "STANDARD 3  5.000             0.248\n"
      "STANDARD 4  10.000            0.490\n"
      "SAMPLE      DIL               ABS\n"
      "------------------------------------\n";
  char line[64];
  for (int i = 0; i < samples; ++i) {
    std::snprintf(line, sizeof line, "%s-%06d                 0.%03d\n", id.c_str(), i, i % 1000);
    s += line;
  }
  return s;
}

}  // namespace calreg::testing
