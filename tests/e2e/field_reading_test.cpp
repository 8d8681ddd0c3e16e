// Fields read where they stand, on the real binary: a field ends where the
// next begins and a number begins at its column; a row shows "n/a" where
// it has no value; no line with a reading is passed over without a word;
// and the standards, the unit and the line ends of a report that is not
// as the instrument prints it are named. Each case shows the warnings in
// order, the rows in both layouts and, with --stats, the flag.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/report_run.h"
#include "support/run_binary.h"

namespace calreg::testing {
namespace {

// Longer text comes back unchanged and is not cut, so a name expected in a 12-wide field must
// already be written cut, as RIVER-SITE-0 is.
std::string padded(std::string text, std::size_t width) {
  if (text.size() < width) text.append(width - text.size(), ' ');
  return text;
}

// A line with `name` in the first columns and `reading` from column 30.
std::string line(const std::string& name, const std::string& reading) {
  // The reading lands on column 30 (counted from 0) only while the name is at most 30 characters.
  // A standard's concentration can be packed into `name` if it starts at column 12, as in
  // "STANDARD 1  1e18".
  return padded(name, 30) + reading + "\r\n";
}

const std::string kHeading = "OPERATOR             Ann\r\nSAMPLE      CONC (mg/L)       ABS\r\n";
const std::string kBlank = "BLANK       0.000             0.000\r\n";
// With the BLANK these make the five points of the usual calibration. Spacing matters: the
// concentration starts at column 12 and the absorbance at column 30.
const std::string kStandards =
    "STANDARD 1  1.000             0.052\r\nSTANDARD 2  2.000             0.101\r\n"
    "STANDARD 3  5.000             0.248\r\nSTANDARD 4  10.000            0.490\r\n";
// The dashed line belongs to the heading: the line right after "SAMPLE ... ABS" is not read as a
// sample, whatever it holds.
const std::string kSampleHeading = "SAMPLE      DIL  REP          ABS\r\n--------------------\r\n";

// A report as the instrument prints it, with `calibration` in place of its
// calibration lines and `samples` after the sample heading.
std::string report(const std::string& calibration, const std::string& samples) {
  return kHeading + calibration + kSampleHeading + samples;
}

// The values go in unquoted, and an empty string gives an empty field: W-03 without a reading is
// `"W-03        ",,`. Standards are padded to 10 rather than 12, so their lines are spelled out in
// Case::csv.
std::string csv_row(const std::string& name, const std::string& abs, const std::string& conc) {
  return "\"" + padded(name, 12) + "\"," + abs + "," + conc + "\r\n";
}

struct Row {
  std::string name;
  std::string abs;   // as printed, "n/a" when there is none
  std::string conc;
  std::string flag;  // with --stats
};

// One report text and what is expected of it. `check` runs it three times, so the warnings and
// rows here must hold for each layout they are compared with.
struct Case {
  std::string what;
  std::string text;
  // The complete list in order: an empty one demands that the run gives no warning.
  std::vector<std::string> warnings;
  std::vector<Row> rows;              // sample rows
  std::vector<std::string> tabular;   // further lines the tabular file holds
  std::vector<std::string> csv;       // further lines the comma-separated file holds
};

// The text after the name of the --stats row of `name`: the interval and
// the flag, split at the tab.
std::vector<std::string> stats_columns(const std::string& results, const std::string& name) {
  // The leading line end ties the name to the start of a row, so the same text further along a
  // line does not match.
  std::size_t at = results.find("\r\n" + padded(name, 12) + "\t\t");
  if (at == std::string::npos) return {};
  // If no line end follows, the length becomes huge and substr stops at the end of the text.
  std::string row = results.substr(at + 2, results.find("\r\n", at + 2) - at - 2);
  std::vector<std::string> fields;
  // The two tabs after the name give an empty field, so a row splits into name, "", absorbance,
  // concentration, interval and, where present, flag. The interval is therefore field 4.
  for (std::size_t from = 0;;) {
    std::size_t tab = row.find('\t', from);
    fields.push_back(row.substr(from, tab - from));
    if (tab == std::string::npos) break;
    from = tab + 1;
  }
  // An empty result stands for a row that is missing or has no interval column; the caller must
  // test for it before indexing.
  if (fields.size() < 5) return {};
  return {fields.begin() + 4, fields.end()};
}

class FieldReadingTest : public ReportRunTest {
 protected:
  // Runs the report in the tabular layout, with /C and with --stats, and compares each with the
  // same rows. Warnings are compared in the first two runs only.
  void check(const Case& c) {
    SCOPED_TRACE(c.what);
    RunResult r = run_report(c.text);
    EXPECT_EQ(warnings(r.err), c.warnings);
    std::string tabular = results();
    for (const Row& row : c.rows)
      EXPECT_NE(tabular.find(sample_row(row.name, row.abs, row.conc)), std::string::npos)
          << row.name << "\n" << tabular;
    for (const std::string& text : c.tabular)
      EXPECT_NE(tabular.find(text), std::string::npos) << text << "\n" << tabular;

    RunResult csv = run_report(c.text, {"/C"});
    EXPECT_EQ(warnings(csv.err), c.warnings);
    std::string comma = results("R.CSV");
    for (const Row& row : c.rows) {
      // The comma-separated layout leaves a missing value empty where the tabular one prints
      // "n/a".
      std::string abs = row.abs == "n/a" ? "" : row.abs;
      std::string conc = row.conc == "n/a" ? "" : row.conc;
      EXPECT_NE(comma.find(csv_row(row.name, abs, conc)), std::string::npos)
          << row.name << "\n" << comma;
    }
    for (const std::string& text : c.csv)
      EXPECT_NE(comma.find(text), std::string::npos) << text << "\n" << comma;

    run_report(c.text, {"--stats"});
    std::string stats = results();
    for (const Row& row : c.rows) {
      std::vector<std::string> columns = stats_columns(stats, row.name);
      // A fatal failure leaves only this function, so the remaining cases of the calling test
      // still run. It also guards columns[0] below.
      ASSERT_FALSE(columns.empty()) << row.name << "\n" << stats;
      // A row without a concentration has no interval either.
      if (row.conc == "n/a") {
        EXPECT_EQ(columns[0], "        n/a") << row.name;
      }
      // A missing flag column counts as an empty flag.
      EXPECT_EQ(columns.size() > 1 ? columns[1] : "", row.flag) << row.name;
    }
  }
};

const std::string kNoRegression = "Insufficient data for linear regression!";
const std::string kFew = "Less than 5 standards!";
// The five-point line has slope 0.0488712 and intercept 0.0022638, so 0.150 gives 0.1477362 /
// 0.0488712 = 3.02297. Finding this row shows that exactly those points went into the fit.
const Row kFirst{"W-01", "0.150", "3.02297", ""};

TEST_F(FieldReadingTest, AFieldIsReadOnlyWhereItStands) {
  // Five blanks for five characters keep the absorbance at column 30, so only the concentration is
  // missing.
  std::string missing = kStandards;
  missing.replace(missing.find("5.000"), 5, "     ");
  // Both strings are 20 characters long: 10.000 moves one column to the left while the absorbance
  // stays. Read from column 12 on, the field would give 0.000.
  std::string early = kStandards;
  early.replace(early.find("STANDARD 4  10.000  "), 20, "STANDARD 4 10.000   ");
  // A misplaced number must be refused, since its tail can look valid: with the minus sign in
  // column 29, reading from column 30 would turn -0.012 into 0.012. In the last case the
  // 31-character name puts its final "1" in column 30. A standard that loses its concentration
  // still counts as a point, hence "5-point" and no warning about too few standards, but no line
  // is fitted.
  const std::vector<Case> cases = {
      {"a standard's concentration field holds only blanks",
       report(kBlank + missing, line("W-01", "0.150")),
       {"No concentration for STANDARD 3!", kNoRegression},
       {{"W-01", "0.150", "n/a", "NOCAL"}},
       {"STANDARD 3\t\t     0.248\t        n/a\r\n",
        "\r\nNo line could be fitted through the 5-point calibration.\r\n"},
       {"\"STANDARD 3\",0.248,\r\n"}},
      {"a BLANK without a concentration: its natural 0, not its absorbance",
       report("BLANK                         0.050\r\n" + kStandards, line("W-01", "0.150")),
       {},
       {kFirst},
       {"BLANK     \t\t     0.000\t    0.00000\r\n", "y = 0.04887x + 0.002 (r = 0.99997)"},
       {"\"BLANK     \",0.000,0.00000\r\n"}},
      {"a sample's minus sign in the column before the absorbance",
       report(kBlank + kStandards, line("W-01", "0.150") + padded("W-02", 29) + "-0.012\r\n"),
       {"Absorbance of W-02 begins before its column!"},
       {kFirst, {"W-02", "n/a", "n/a", "NOREAD"}},
       {},
       {}},
      {"a concentration that begins in the column before its own",
       report(kBlank + early, line("W-01", "0.150")),
       {"Concentration of STANDARD 4 begins before its column!", kNoRegression},
       {{"W-01", "0.150", "n/a", "NOCAL"}},
       {"STANDARD 4\t\t     0.490\t        n/a\r\n"},
       {"\"STANDARD 4\",0.490,\r\n"}},
      {"a sample name that reaches the absorbance's column",
       report(kBlank + kStandards, "RIVER-SITE-0001-REPLICATE-00001 0.150\r\n"),
       {"Name of RIVER-SITE-0 cut to 12 characters!",
        "Absorbance of RIVER-SITE-0 begins before its column!"},
       {{"RIVER-SITE-0", "n/a", "n/a", "NOREAD"}},
       {},
       {}},
  };
  for (const Case& c : cases) check(c);
}

TEST_F(FieldReadingTest, ARowShowsNotAvailableWhereItHasNoValue) {
  // A slope of 1e-36: an absorbance near 1000 has no float concentration.
  const std::string steep = "BLANK       0\r\n" + line("STANDARD 1  1e18", "1e-18");
  // A decimal comma has its own flag, COMMA; other unusable readings get NOREAD. A good reading
  // without a fitted line keeps its absorbance and gets NOCAL. In the steep case 999.999 / 1e-36
  // is about 1e39, above the float limit of about 3.4e38, so the concentration is "n/a" with no
  // flag. W-09 also ends the file without a line end.
  const std::vector<Case> cases = {
      {"readings that are not a usable number",
       report(kBlank + kStandards, line("W-01", "0.150") + line("W-03", "OVER") +
                                       line("W-04", "0,150") + line("W-05", "9.999E+99")),
       {"No absorbance for W-03!", "Decimal comma in the absorbance of W-04 (read as 0)!",
        "Absorbance of W-05 out of range!"},
       {kFirst,
        {"W-03", "n/a", "n/a", "NOREAD"},
        {"W-04", "n/a", "n/a", "COMMA"},
        {"W-05", "n/a", "n/a", "NOREAD"}},
       {},
       {}},
      {"a concentration beyond the float range",
       report(steep, line("S-9", "999.999")),
       {kFew, "Concentration of S-9 out of range!"},
       {{"S-9", "999.999", "n/a", ""}},
       {},
       {}},
      {"a calibration without a line",
       report(kBlank, line("W-01", "0.150")),
       {kFew, kNoRegression},
       {{"W-01", "0.150", "n/a", "NOCAL"}},
       {"\r\n\r\nNo line could be fitted through the 1-point calibration.\r\n\r\n"},
       {}},
      {"name-only lines end their names, padded",
       report("BLANK\r\n" + kStandards, line("W-01", "0.150") + "W-07\r\nW-09"),
       {"No absorbance for W-07!", "No absorbance for W-09!"},
       {kFirst, {"W-07", "n/a", "n/a", "NOREAD"}, {"W-09", "n/a", "n/a", "NOREAD"}},
       {"BLANK     \t\t     0.000\t    0.00000\r\n"},
       {"\"BLANK     \",0.000,0.00000\r\n"}},
  };
  for (const Case& c : cases) check(c);
}

TEST_F(FieldReadingTest, NoLineWithAReadingIsPassedOverWithoutAWord) {
  // Ends at the column heading without the dashed line, so the first line appended takes that
  // line's place. W-01 is lost that way and must be named, while W-02 is read.
  const std::string section = kHeading + kBlank + kStandards + "SAMPLE      DIL  REP          ABS\r\n";
  // Warnings print a form feed as "?". A quality control stays quiet although it has a reading,
  // and so does a repeated heading.
  const std::vector<Case> cases = {
      {"a sample right under the heading, with no rule line",
       section + line("W-01", "0.150") + line("W-02", "0.300"),
       {"Line not read as a sample: W-01!"},
       {{"W-02", "0.300", "6.09227", ""}},
       {},
       {}},
      {"lines that begin with a blank, a mark, a form feed or SAMPLE",
       report(kBlank + kStandards, line(" 7  W-02", "0.150") + line("*W-03", "0.150") +
                                       line("\fW-04", "0.150") + line("SAMPLE 7", "0.150") +
                                       line("W-01", "0.150")),
       {"Line not read as a sample:  7  W-02!", "Line not read as a sample: *W-03!",
        "Line not read as a sample: ?W-04!", "Line not read as a sample: SAMPLE 7!"},
       {kFirst},
       {},
       {}},
      {"headings, quality controls and lines without a reading stay quiet",
       report(kBlank + kStandards, line("W-01", "0.150") + kSampleHeading +
                                       line("QC  CHECK 5", "0.245") + "*** END ***\r\n" +
                                       "W-08        1    1            0.300\r\n"),
       {},
       {kFirst, {"W-08", "0.300", "6.09227", ""}},
       {},
       {}},
      {"a name cut by its field",
       report(kBlank + kStandards, line("RIVER-SITE-01", "0.150")),
       {"Name of RIVER-SITE-0 cut to 12 characters!"},
       {{"RIVER-SITE-0", "0.150", "3.02297", ""}},
       {},
       {}},
  };
  for (const Case& c : cases) check(c);

  // These warnings count toward the ten of a report.
  std::string many = section;
  // *M1 stands where the dashed line would be and the others begin with a mark, yet both kinds
  // give the same warning and share one count.
  for (int i = 1; i <= 12; ++i) many += line("*M" + std::to_string(i), "0.150");
  RunResult r = run_report(many);
  std::vector<std::string> expected;
  for (int i = 1; i <= 10; ++i)
    expected.push_back("Line not read as a sample: *M" + std::to_string(i) + "!");
  // Twelve lines less the ten named leave 2. "No samples!" still follows, so it is not held back
  // by the limit.
  expected.push_back("2 more readings like these!");
  expected.push_back("No samples!");
  EXPECT_EQ(warnings(r.err), expected);
}

TEST_F(FieldReadingTest, StandardsUnitAndLineEndsNotAsPrintedAreNamed) {
  // The lines of kStandards one by one, so that cases can reorder and repeat them.
  const std::string s1 = "STANDARD 1  1.000             0.052\r\n";
  const std::string s2 = "STANDARD 2  2.000             0.101\r\n";
  const std::string s3 = "STANDARD 3  5.000             0.248\r\n";
  const std::string s4 = "STANDARD 4  10.000            0.490\r\n";
  const std::string samples = line("W-01", "0.150");
  // The expected W-01 stays 3.02297: the unit is only named, the values are not converted.
  std::string micrograms = report(kBlank + kStandards, samples);
  micrograms.replace(micrograms.find("(mg/L)"), 6, "(ug/L)");
  // The heading above still says mg/L, so the warning must come from this later line. The two
  // bytes of the micro sign are printed as a single "?".
  std::string unit_line = report("            CONC (\xC2\xB5g/l)\r\n" + kBlank + kStandards, samples);
  // The replacement is one character longer and pushes the ABS heading to the right; readings are
  // still taken from column 30.
  std::string either_case = report(kBlank + kStandards, samples);
  either_case.replace(either_case.find("CONC (mg/L)"), 11, "conc ( MG/L)");
  std::string cr_only = report(kBlank + kStandards, samples);
  // Drops the LF of each pair and keeps the CR. Every pass removes one pair, so the loop ends.
  for (std::size_t at = cr_only.find("\r\n"); at != std::string::npos; at = cr_only.find("\r\n", at))
    cr_only.erase(at + 1, 1);
  // Out of order, only the BLANK and STANDARD 1 remain: 0.150 / 0.052 = 2.88462, flagged >CAL
  // because it lies above the highest standard read, 1.000. In the repeated cases W-01 at 3.02297
  // proves that the first reading was kept and that STANDARD 5 stayed out of the fit.
  const std::vector<Case> cases = {
      {"standards out of order",
       report(kBlank + s2 + s1 + s3 + s4, samples),
       {kFew, "STANDARD 2 is out of order: it and the standards after it are not read!"},
       {{"W-01", "0.150", "2.88462", ">CAL"}},
       {"The equation for the 2-point curve"},
       {}},
      {"a standard repeated",
       report(kBlank + s1 + "STANDARD 1  1.000             0.055\r\n" + s2 + s3 + s4, samples),
       {"STANDARD 1 appears more than once: the first is read!"},
       {kFirst},
       {"The equation for the 5-point curve"},
       {}},
      {"STANDARD 4 repeated, and standards beyond it",
       report(kBlank + kStandards + s4 + "STANDARD 5  20.000            0.950\r\n", samples),
       {"STANDARD 4 appears more than once: the first is read!",
        "Standards beyond STANDARD 4 are not read!"},
       {kFirst},
       {"The equation for the 5-point curve"},
       {}},
      {"concentrations in another unit", micrograms,
       {"The report gives concentrations in ug/L: they are shown as mg/L!"},
       {kFirst},
       {},
       {}},
      {"a unit between the header and the BLANK", unit_line,
       {"The report gives concentrations in ?g/l: they are shown as mg/L!"},
       {kFirst},
       {},
       {}},
      {"mg/L in either case", either_case, {}, {kFirst}, {}, {}},
      {"lines that end in CR alone", cr_only,
       {kFew, "The report's lines end in CR alone: it cannot be read as lines!", kNoRegression,
        "No samples!"},
       {},
       {},
       {}},
  };
  for (const Case& c : cases) check(c);
}

}  // namespace
}  // namespace calreg::testing
