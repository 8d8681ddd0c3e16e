// What the end-to-end tests of one report's reading share: the report run
// in a directory of its own, the warning lines of the standard error
// stream, and a tabular sample row as the results file has it.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/run_binary.h"

namespace calreg::testing {

// The text of each warning line, after "WARNING: ", in order. Only lines
// with the warning's own start count: a bell, a tab and three blanks.
inline std::vector<std::string> warnings(const std::string& err) {
  std::vector<std::string> found;
  const std::string start = "\a\t   >>> WARNING: ";
  for (std::size_t at = err.find(start); at != std::string::npos; at = err.find(start, at)) {
    at += start.size();
    found.push_back(err.substr(at, err.find('\n', at) - at));
  }
  return found;
}

// A tabular sample row with its CR LF: the name in 12 columns, the
// absorbance in a field of 10, the concentration in one of 11.
inline std::string sample_row(std::string name, const std::string& abs,
                              const std::string& conc) {
  name.resize(12, ' ');
  return name + "\t\t" + std::string(10 - abs.size(), ' ') + abs + "\t" +
         std::string(11 - conc.size(), ' ') + conc + "\r\n";
}

// One report, R.TXT, run in a fresh directory; the run is expected to
// succeed.
class ReportRunTest : public ::testing::Test {
 protected:
  RunResult run_report(const std::string& text, std::vector<std::string> switches = {}) {
    write_host_file(dir / "R.TXT", text);
    switches.push_back("R.TXT");
    RunResult r = run_calreg_in(dir.path(), switches);
    EXPECT_EQ(r.status, 0) << r.err;
    return r;
  }
  std::string results(const std::string& name = "R.REP") { return read_host_file(dir / name); }
  TempDir dir;
};

}  // namespace calreg::testing
