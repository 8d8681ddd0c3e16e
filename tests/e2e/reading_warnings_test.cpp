// Readings that a row cannot be trusted with, on the real binary: the
// warnings on the standard error stream, their order among the other
// warnings, their limit, and results files that stay as they were.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/report_run.h"
#include "support/run_binary.h"

namespace calreg::testing {
namespace {

std::string fixture(const std::string& name) {
  return read_host_file(std::string(CALREG_FIXTURES) + "/" + name);
}

class ReadingWarningsTest : public ReportRunTest {};

TEST_F(ReadingWarningsTest, FieldsWithoutANumberAreNamedAndShownAsNotAvailable) {
  RunResult r = run_report(fixture("no_reading.txt"));
  EXPECT_EQ(warnings(r.err), (std::vector<std::string>{
                                 "No absorbance for STANDARD 2!",
                                 "Insufficient data for linear regression!",
                                 "No absorbance for S-01!",
                                 "No absorbance for S-02!",
                                 "No absorbance for S-03!",
                                 "No absorbance for S-04!",
                                 "No absorbance for S-05!",
                                 "No absorbance for S-06!",
                                 "No absorbance for S-07!",
                             }));
  // No field shows a number it does not hold: the standard has no
  // absorbance, so no line is fitted through it and no sample has a
  // concentration; 1.234* reads as 1.234.
  std::string all = results();
  EXPECT_NE(all.find("STANDARD 2\t\t       n/a\t    2.00000\r\n"), std::string::npos) << all;
  EXPECT_NE(all.find("\r\nNo line could be fitted through the 5-point calibration.\r\n"),
            std::string::npos) << all;
  EXPECT_NE(all.find(sample_row("S-01", "n/a", "n/a")), std::string::npos);
  EXPECT_NE(all.find(sample_row("S-07", "n/a", "n/a")), std::string::npos);
  EXPECT_NE(all.find(sample_row("S-08", "1.234", "n/a")), std::string::npos);

  // The same warnings whatever the layout.
  RunResult csv = run_report(fixture("no_reading.txt"), {"/C"});
  EXPECT_EQ(warnings(csv.err), warnings(r.err));
  EXPECT_NE(results("R.CSV").find("\"STANDARD 2\",,2.00000\r\n"), std::string::npos);
  EXPECT_NE(results("R.CSV").find("\"S-01        \",,\r\n"), std::string::npos);
  EXPECT_NE(results("R.CSV").find("\"S-08        \",1.234,\r\n"), std::string::npos);
}

TEST_F(ReadingWarningsTest, NumbersBeyondTheFloatRangeComeBeforeAndAfterTheFitWarnings) {
  RunResult r = run_report(fixture("out_of_range.txt"));
  EXPECT_EQ(warnings(r.err), (std::vector<std::string>{
                                 "Concentration of STANDARD 2 out of range!",
                                 "Less than 5 standards!",
                                 "Insufficient data for linear regression!",
                                 "Absorbance of OVR-1 out of range!",
                             }));
  EXPECT_NE(results().find("STANDARD 2\t\t     0.200\t        n/a\r\n"), std::string::npos);
  EXPECT_NE(results().find(sample_row("OVR-1", "n/a", "n/a")), std::string::npos);
  EXPECT_NE(results().find(sample_row("OK-1", "0.150", "n/a")), std::string::npos);
}

TEST_F(ReadingWarningsTest, AConcentrationThatCannotBeHeldIsNamed) {
  // A slope of 1e-10: an absorbance of 1e30 has no float concentration.
  RunResult r = run_report(
      "SAMPLE\r\nBLANK       0\r\nSTANDARD 1  1                 1e-10\r\n"
      "SAMPLE\r\n-\r\nS-9                           1e30\r\n"
      "S-10                          -1e30\r\n");
  EXPECT_EQ(warnings(r.err), (std::vector<std::string>{
                                 "Less than 5 standards!",
                                 "Concentration of S-9 out of range!",
                                 "Concentration of S-10 out of range!",
                             }));
}

TEST_F(ReadingWarningsTest, TenWarningsAReportThenACount) {
  std::string text = "SAMPLE\r\nBLANK       0\r\nSTANDARD 1  1                 0.1\r\nSAMPLE\r\n-\r\n";
  for (int i = 1; i <= 1244; ++i) text += "E" + std::to_string(i) + "                            ERROR\r\n";
  write_host_file(dir / "B.TXT", text);
  RunResult r = run_report(text);
  std::vector<std::string> expected = {"Less than 5 standards!"};
  for (int i = 1; i <= 10; ++i) expected.push_back("No absorbance for E" + std::to_string(i) + "!");
  expected.push_back("1234 more readings like these!");
  EXPECT_EQ(warnings(r.err), expected);

  // A second report of the run has its own ten.
  RunResult two = run_calreg_in(dir.path(), {"?.TXT", "all"});
  ASSERT_EQ(two.status, 0) << two.err;
  std::vector<std::string> twice = expected;
  twice.insert(twice.end(), expected.begin(), expected.end());
  EXPECT_EQ(warnings(two.err), twice);
}

TEST_F(ReadingWarningsTest, ASecondReportPastedInIsNamed) {
  RunResult r = run_report(fixture("two_reports.txt"));
  EXPECT_EQ(warnings(r.err), (std::vector<std::string>{
                                 "Less than 5 standards!",
                                 "No absorbance for OPERATOR!",
                                 "BLANK or STANDARD lines read as samples!",
                             }));
  // Converted with the first day's line, as before.
  EXPECT_NE(results().find(sample_row("STANDARD 1", "0.120", "1.20000")), std::string::npos);
  EXPECT_NE(results().find(sample_row("DAY2-S1", "0.180", "1.80000")), std::string::npos);
}

TEST_F(ReadingWarningsTest, AReportWithoutSampleRowsSaysSoLast) {
  struct Case {
    std::string text;
    std::vector<std::string> warnings;
  };
  const std::string few = "Less than 5 standards!";
  const std::string none = "Insufficient data for linear regression!";
  const std::string no_samples = "No samples!";
  const std::vector<Case> cases = {
      // The sample heading with a blank (or a form feed) in front.
      {fixture("indented_heading.txt"), {few, no_samples}},
      {"SAMPLE\r\nBLANK       0\r\nSTANDARD 1  1                 0.1\r\n\fSAMPLE\r\n-\r\nS1"
       "                            0.1\r\n",
       {few, no_samples}},
      // A section without an accepted line, and no SAMPLE line at all.
      {"SAMPLE\r\nBLANK       0\r\nSTANDARD 1  1                 0.1\r\nSAMPLE\r\n-\r\n"
       " S1                           0.1\r\nQC  1                         0.1\r\n",
       {few, "Line not read as a sample:  S1!", no_samples}},
      {"", {few, none, no_samples}},
  };
  for (const Case& c : cases) {
    RunResult r = run_report(c.text);
    EXPECT_EQ(warnings(r.err), c.warnings) << c.text;
  }
}

TEST_F(ReadingWarningsTest, AnOffsetBlankIsIllConditionedAndABlankAtZeroIsNot) {
  RunResult r = run_report(fixture("offset_blank.txt"));
  EXPECT_EQ(warnings(r.err),
            (std::vector<std::string>{"Ill-conditioned calibration: the line may be wrong!"}));
  // The line itself is printed as the float sums give it.
  EXPECT_NE(results().find("y = 34.12500x - 1706.533 (r = 1.30608)"), std::string::npos);

  // The warning stands where the insufficient-data one would, before the
  // samples' warnings.
  std::string text = fixture("offset_blank.txt") + "S2          1    1            ERROR\r\n";
  r = run_report(text);
  EXPECT_EQ(warnings(r.err), (std::vector<std::string>{
                                 "Ill-conditioned calibration: the line may be wrong!",
                                 "No absorbance for S2!",
                             }));

  // The same standards above a BLANK at 0, as labs run it.
  std::string at_zero = fixture("offset_blank.txt");
  at_zero.replace(at_zero.find("50.000"), 6, " 0.000");
  r = run_report(at_zero);
  EXPECT_TRUE(warnings(r.err).empty()) << r.err;
}

TEST_F(ReadingWarningsTest, TheBlankIsNeverWarnedAbout) {
  RunResult r = run_report(
      "SAMPLE\r\nBLANK\r\nSTANDARD 1  1                 0.1\r\nSTANDARD 2  2                 0.2\r\n"
      "STANDARD 3  3                 0.3\r\nSTANDARD 4  4                 0.4\r\n"
      "SAMPLE\r\n-\r\nS1                            0.1\r\n");
  EXPECT_TRUE(warnings(r.err).empty()) << r.err;
  r = run_report(
      "SAMPLE\r\nBLANK       ERROR             OVER\r\nSTANDARD 1  1                 0.1\r\n"
      "SAMPLE\r\n-\r\nS1                            0.1\r\n");
  EXPECT_EQ(warnings(r.err), (std::vector<std::string>{"Less than 5 standards!"}));
}

}  // namespace
}  // namespace calreg::testing
