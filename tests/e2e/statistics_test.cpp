// --stats and --alpha on the real binary: the block and the columns in
// both layouts, the block across a page boundary, the not-available
// cases, every flag, and the errors of the options.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "support/run_binary.h"
#include "support/text_search.h"

namespace calreg::testing {
namespace {

namespace fs = std::filesystem;

// Pads on the right and never cuts: "BLANK" at width 12 gains seven spaces, while a text already
// as wide comes back unchanged and pushes the next column out. The size test also keeps the
// unsigned subtraction from wrapping.
std::string padded(std::string text, std::size_t width) {
  if (text.size() < width) text.append(width - text.size(), ' ');
  return text;
}

// The fields are text rather than numbers so that a report holds exactly the digits a test gives,
// or no reading at all, as the GAP.TXT case needs.
struct Standard {
  std::string name;
  std::string concentration;
  std::string absorbance;
};

// A report with the given calibration lines and sample readings.
std::string make_report(const std::vector<Standard>& standards,
                        const std::vector<std::pair<std::string, std::string>>& samples) {
  // The report has two sections, each opened by a line that begins with SAMPLE: the calibration
  // lines follow this one, the sample readings the next.
  std::string text = "OPERATOR             Ann\nBATCH                B-7\nSAMPLE  CONC  ABS\n";
  for (const Standard& s : standards)
    text += padded(s.name, 12) + padded(s.concentration, 18) + s.absorbance + "\n";
  // This second SAMPLE line ends the calibration lines; without it the samples would follow
  // straight on from the standards.
  text += "SAMPLE  ABS\n--------\n";
  // The width of 30 equals the 12 + 18 of a calibration line, so readings start at the same column
  // in both sections. An empty reading leaves nothing but the padding on its line.
  for (const auto& [name, reading] : samples) text += padded(name, 30) + reading + "\n";
  return text;
}

// Mean concentration 0.74, slope 0.72036 / 2.552 = 0.28227 and intercept 0.2132 - 0.74 * 0.28227 =
// 0.00432. The points scatter a little about that line, which the statistics need: with no scatter
// they are not available. Changing a value here changes the expected numbers in many of the tests
// below.
const std::vector<Standard> kFive = {{"BLANK", "0", "0"},
                                     {"STANDARD 1", "0.2", "0.061"},
                                     {"STANDARD 2", "0.5", "0.148"},
                                     {"STANDARD 3", "1.0", "0.291"},
                                     {"STANDARD 4", "2.0", "0.566"}};
// With kFive and the default alpha each reading lands in a different band: 0.09452 lies between
// x_d (0.08321) and x_q (0.16368), 1.05459 is within range and gets no flag, 2.46457 is above the
// top standard of 2.0, and -0.01530 is below the decision limit.
const std::vector<std::pair<std::string, std::string>> kFlagged = {
    {"LOW", "0.031"}, {"MID", "0.302"}, {"HIGH", "0.700"}, {"ZERO", "0.0"}};

// The lines from the first that begins with `first`.
std::vector<std::string> lines_from(const std::string& text, const std::string& first) {
  // Comparing whole lines from a known start to the end of the file also catches lines added or
  // lost further down, which a search for single strings would miss.
  std::vector<std::string> all = crlf_lines(text);
  for (std::size_t i = 0; i < all.size(); ++i) {
    // rfind with position 0 can match at the very start only, so this is a prefix test that does
    // not scan the rest of the line. It is case-sensitive: "Standard" finds the heading, not
    // "STANDARD 1".
    if (all[i].rfind(first, 0) == 0) return {all.begin() + static_cast<long>(i), all.end()};
  }
  // No match gives an empty vector, so a comparison with expected lines fails plainly. Callers
  // that index the result check its size first.
  return {};
}

// The test framework builds a new fixture for each test, so each has its own directory and the
// same file names can be used again. Reports are written in upper case and named in lower case on
// the command line; the results then appear under the upper-case name, CAL5.REP or CAL5.CSV.
class StatisticsRunTest : public ::testing::Test {
 protected:
  // The working directory is the test's own, so bare names such as "cal5" resolve there and the
  // results are written there too.
  RunResult run(std::vector<std::string> args) { return run_calreg_in(dir.path(), std::move(args)); }
  std::string file(const std::string& name) { return read_host_file(dir / name); }
  TempDir dir;
};

// Checks the tabular layout in two pieces, the table of standards and then everything from the
// equation to the end of the file, so a changed tab, width or rounding shows up.
TEST_F(StatisticsRunTest, TabularBlockColumnsAndFlags) {
  write_host_file(dir / "CAL5.TXT", make_report(kFive, kFlagged));
  RunResult r = run({"--stats", "cal5"});
  ASSERT_EQ(r.status, 0) << r.err;
  // The back-calculated column inverts the fitted line: for STANDARD 1, (0.061 - 0.00432) /
  // 0.28227 = 0.20081, which is 0.40 % above the nominal 0.2. The blank has no percentage because
  // its nominal concentration is 0.
  std::vector<std::string> standards = lines_from(file("CAL5.REP"), "Standard");
  // Eight lines are the two heading lines, the five standards and the empty line that closes the
  // table.
  standards.resize(8);
  EXPECT_EQ(standards,
            (std::vector<std::string>{
                "Standard\t\tAbsorbance\tConc (mg/L)\tBack-calc.\tDev. (%)",
                "========\t\t==========\t===========\t==========\t========",
                "BLANK     \t\t     0.000\t    0.00000\t  -0.01530\t     n/a",
                "STANDARD 1\t\t     0.061\t    0.20000\t   0.20081\t   +0.40",
                "STANDARD 2\t\t     0.148\t    0.50000\t   0.50902\t   +1.80",
                "STANDARD 3\t\t     0.291\t    1.00000\t   1.01562\t   +1.56",
                "STANDARD 4\t\t     0.566\t    2.00000\t   1.98986\t   -0.51",
                ""}));
  // The figures hang together: 0.00420 / 0.28227 gives the method deviation 0.01486, that over the
  // mean concentration 0.74 gives 2.01 %, and x_d is twice x_c. The note appears because the top
  // standard, 2.0, exceeds 10 * 0.08321.
  EXPECT_EQ(lines_from(file("CAL5.REP"), "The equation"),
            (std::vector<std::string>{
                "The equation for the 5-point curve is y = 0.28227x + 0.004 (r = 0.99987, r^2 = 0.99974)",
                "",
                "Calibration statistics (alpha = 0.05, 3 degrees of freedom)",
                "Residual standard deviation  : 0.00420",
                "Method standard deviation    : 0.01486 mg/L",
                "Relative method deviation    : 2.01 %",
                "Decision limit (x_c)         : 0.04161 mg/L",
                "Detection limit (x_d)        : 0.08321 mg/L",
                "Quantification limit (x_q)   : 0.16368 mg/L",
                "Note: the top standard is more than 10 times x_d: the limits of DIN 32645 apply to a calibration near the blank.",
                "Acceptance (r >= 0.995, standards within 10 %): PASS",
                "",
                "",
                "Sample\t\t\tAbsorbance\tCalc. Conc (mg/L)\t+/- (95 %)\tFlag",
                "======\t\t\t==========\t=================\t==========\t====",
                "LOW         \t\t     0.031\t    0.09452\t    0.05523\t<LOQ",
                "MID         \t\t     0.302\t    1.05459\t    0.05265",
                "HIGH        \t\t     0.700\t    2.46457\t    0.07276\t>CAL",
                "ZERO        \t\t     0.000\t   -0.01530\t    0.05644\tND",
                "",
                "End of report."}));
}

TEST_F(StatisticsRunTest, WithoutTheOptionTheResultsAreAsBefore) {
  write_host_file(dir / "CAL5.TXT", make_report(kFive, kFlagged));
  // The second name sets the output, so the two runs on one report write to different files and
  // neither replaces the other.
  ASSERT_EQ(run({"cal5", "plain"}).status, 0);
  ASSERT_EQ(run({"--stats", "cal5", "stats"}).status, 0);
  std::string plain = mask_report_time(file("PLAIN.REP"));
  EXPECT_EQ(plain.find("Calibration statistics"), std::string::npos);
  EXPECT_EQ(plain.find("+/-"), std::string::npos);
  // The line end right after the concentration is the point of this search: an interval or flag
  // column, even an empty one, would come between them.
  EXPECT_NE(plain.find("LOW         \t\t     0.031\t    0.09452\r\n"), std::string::npos);
}

// In this layout the statistics are written with far more digits than the tabular block shows, so
// a slip in the last places of the arithmetic or the number output fails here first.
TEST_F(StatisticsRunTest, CommaSeparatedTableAndColumns) {
  write_host_file(dir / "CAL5.TXT", make_report(kFive, kFlagged));
  RunResult r = run({"/C", "--stats", "cal5"});
  ASSERT_EQ(r.status, 0) << r.err;
  // Starts at the last standard and runs to the end of the file. The verdict and the note stand in
  // the third column and leave the second empty, so that Value holds numbers alone; an unflagged
  // sample still gets an empty quoted flag, so the row keeps its five fields.
  EXPECT_EQ(lines_from(file("CAL5.CSV"), "\"STANDARD 4\""),
            (std::vector<std::string>{"\"STANDARD 4\",0.566,2.00000,1.98986,-0.51",
                                      "",
                                      "\"Statistic\",\"Value\",\"Unit\"",
                                      "\"points\",5,\"\"",
                                      "\"slope\",0.28227272629737854,\"abs/(mg/L)\"",
                                      "\"intercept\",0.00431817676872015,\"abs\"",
                                      "\"r\",0.9998701214790344,\"\"",
                                      "\"r2\",0.9997402598264991,\"\"",
                                      "\"alpha\",0.05,\"\"",
                                      "\"degrees of freedom\",3,\"\"",
                                      "\"s(y)\",0.004195964511130662,\"abs\"",
                                      "\"s(x0)\",0.01486493099362989,\"mg/L\"",
                                      "\"V(x0)\",2.00877445698063,\"%\"",
                                      "\"x_c\",0.04160688139063394,\"mg/L\"",
                                      "\"x_d\",0.08321376278126788,\"mg/L\"",
                                      "\"x_q\",0.1636800199583173,\"mg/L\"",
                                      "\"min r\",0.995,\"\"",
                                      "\"max deviation\",10,\"%\"",
                                      "\"acceptance\",,\"PASS\"",
                                      "\"note\",,\"the top standard is more than 10 times x_d: the limits of DIN 32645 apply to a calibration near the blank.\"",
                                      "",
                                      "\"Sample\",\"Abs\",\"Calc Conc.\",\"+/-\",\"Flag\"",
                                      "\"LOW         \",0.031,0.09452,0.05523,\"<LOQ\"",
                                      "\"MID         \",0.302,1.05459,0.05265,\"\"",
                                      "\"HIGH        \",0.700,2.46457,0.07276,\">CAL\"",
                                      "\"ZERO        \",0.000,-0.01530,0.05644,\"ND\""}));
}

// Python's csv module reads the rows back, with every number a number.
TEST_F(StatisticsRunTest, CommaSeparatedFileReadsBackInPython) {
  // A nonzero status means that the interpreter or its csv module cannot be used, so the test is
  // skipped rather than failed.
  if (std::system("python3 -c 'import csv' >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "python3 is not installed";
  write_host_file(dir / "CAL5.TXT", make_report(kFive, kFlagged));
  ASSERT_EQ(run({"/C", "--stats", "cal5"}).status, 0);
  // The script drops empty rows and then counts: row 0 is the heading, rows 1 to 5 the standards,
  // row 6 the statistics heading, rows 7 to 23 the 17 statistics, row 24 the sample heading, and
  // the samples follow. Adding or removing a statistic shifts the later indices.
  write_host_file(dir / "check.py",
                  "import csv, sys\n"
                  "rows = [r for r in csv.reader(open(sys.argv[1], newline='')) if r]\n"
                  "assert rows[0] == ['Standard', 'Abs', 'Conc', 'Back-calc.', 'Dev. (%)'], rows[0]\n"
                  "for r in rows[2:6]: float(r[3]); float(r[4])\n"
                  "assert rows[1][4] == '', rows[1]\n"
                  "stats = {r[0]: r for r in rows[7:24]}\n"
                  "assert rows[6] == ['Statistic', 'Value', 'Unit'], rows[6]\n"
                  "for name in ['points', 'slope', 'r2', 'x_c', 'x_q', 'V(x0)', 'min r',\n"
                  "             'max deviation']: float(stats[name][1])\n"
                  "assert stats['note'][1] == '', rows[23]\n"
                  "assert stats['acceptance'][1:] == ['', 'PASS'], stats['acceptance']\n"
                  "assert rows[24] == ['Sample', 'Abs', 'Calc Conc.', '+/-', 'Flag'], rows[24]\n"
                  "samples = rows[25:]\n"
                  "assert [r[4] for r in samples] == ['<LOQ', '', '>CAL', 'ND'], samples\n"
                  "for r in samples: float(r[1]); float(r[2]); float(r[3])\n"
                  "print('ok')\n");
  // The && passes on a failed cd as well as a failed assertion, and the relative name CAL5.CSV
  // depends on that cd.
  EXPECT_EQ(std::system(("cd '" + dir.path() + "' && python3 check.py CAL5.CSV >/dev/null").c_str()),
            0);
}

// R's read.csv reads each table back, the statistics' values and the
// samples' numbers as numbers.
TEST_F(StatisticsRunTest, CommaSeparatedFileReadsBackInR) {
  if (std::system("command -v Rscript >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "Rscript is not installed (r-base-core)";
  // A copy, because the shared constant must stay as it is for the other tests.
  std::vector<std::pair<std::string, std::string>> samples = kFlagged;
  // A reading without a number leaves its numeric fields empty. R reads those as missing values
  // and keeps the column numeric, where a text such as n/a inside quotes would turn the whole
  // column into strings.
  samples.push_back({"OVER", "OVER"});
  write_host_file(dir / "CAL5.TXT", make_report(kFive, samples));
  ASSERT_EQ(run({"/C", "--stats", "cal5"}).status, 0);
  // The sample heading is at line `at` with an empty line before it, so the statistics end at at -
  // 2. R rewrites headings into valid names, "Calc Conc." into Calc.Conc., and the interval column
  // is therefore taken by position. The added OVER row is the fifth sample and is left out of the
  // flag comparison.
  write_host_file(dir / "check.R",
                  "lines <- readLines('CAL5.CSV')\n"
                  "first <- grep('^\"Statistic\"', lines)\n"
                  "at <- grep('^\"Sample\"', lines)\n"
                  "stats <- read.csv(text = lines[first:(at - 2)])\n"
                  "samples <- read.csv(text = lines[at:length(lines)])\n"
                  "stopifnot(nrow(stats) == 17, is.numeric(stats$Value),\n"
                  "          stats$Unit[stats$Statistic == 'acceptance'] == 'PASS',\n"
                  "          stats$Value[stats$Statistic == 'x_c'] == 0.04160688139063394,\n"
                  "          nrow(samples) == 5, is.numeric(samples$Abs),\n"
                  "          is.numeric(samples$Calc.Conc.), is.numeric(samples[[4]]),\n"
                  "          identical(samples$Flag[1:4], c('<LOQ', '', '>CAL', 'ND')))\n");
  EXPECT_EQ(std::system(("cd '" + dir.path() + "' && Rscript check.R >/dev/null 2>&1").c_str()),
            0);
}

// A page length of 25 puts the break inside the statistics block, after the relative deviation,
// which shows that the block is split line by line and not moved whole to the next page.
TEST_F(StatisticsRunTest, PaginatedBlockCrossesAPageBoundary) {
  write_host_file(dir / "CAL5.TXT", make_report(kFive, kFlagged));
  RunResult r = run({"/F", "/L25", "--stats", "cal5"});
  ASSERT_EQ(r.status, 0) << r.err;
  // Rebuilds the path as the page header prints it: drive letter, backslashes, upper case.
  // canonical resolves links first, since the temporary directory may itself be reached through
  // one. The cast to unsigned char is needed because toupper is undefined for negative values.
  std::string path = "C:" + [&] {
    std::string dos;
    for (char c : fs::canonical(dir.path()).string())
      dos += c == '/' ? '\\' : static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return dos;
  }() + "\\CAL5.TXT";
  // The form feed begins the line with the page's file header and is not a line of its own, except
  // at the end, where one closes the last page. The sample heading falls on the second page and so
  // carries the page number.
  EXPECT_EQ(lines_from(file("CAL5.REP"), "Calibration statistics"),
            (std::vector<std::string>{
                "Calibration statistics (alpha = 0.05, 3 degrees of freedom)",
                "Residual standard deviation  : 0.00420",
                "Method standard deviation    : 0.01486 mg/L",
                "Relative method deviation    : 2.01 %",
                "\fFILE: " + path,
                "Decision limit (x_c)         : 0.04161 mg/L",
                "Detection limit (x_d)        : 0.08321 mg/L",
                "Quantification limit (x_q)   : 0.16368 mg/L",
                "Note: the top standard is more than 10 times x_d: the limits of DIN 32645 apply to a calibration near the blank.",
                "Acceptance (r >= 0.995, standards within 10 %): PASS",
                "",
                "",
                "Sample\t\t\tAbsorbance\tCalc. Conc (mg/L)\t+/- (95 %)\tFlag\t\tPage 2",
                "======\t\t\t==========\t=================\t==========\t====",
                "LOW         \t\t     0.031\t    0.09452\t    0.05523\t<LOQ",
                "MID         \t\t     0.302\t    1.05459\t    0.05265",
                "HIGH        \t\t     0.700\t    2.46457\t    0.07276\t>CAL",
                "ZERO        \t\t     0.000\t   -0.01530\t    0.05644\tND",
                "",
                "End of report.",
                "\f"}));
}

// A calibration outside what the limits of DIN 32645 assume gets its
// notes right under the block, in both layouts: here fewer than 3 degrees
// of freedom, and a top standard far above x_d.
TEST_F(StatisticsRunTest, NotesSayWhereTheLimitsMeanLittle) {
  // Three points leave one degree of freedom. The t quantile is then so large (about 6.31) that
  // x_d comes to roughly 0.67, and the top standard of 2.0 is not more than ten times that: the
  // one note is the one about degrees of freedom.
  write_host_file(dir / "CAL3.TXT", make_report({{"BLANK", "0", "0"},
                                                 {"STANDARD 1", "1.0", "0.1"},
                                                 {"STANDARD 2", "2.0", "0.21"}},
                                                {{"S1", "0.02"}}));
  ASSERT_EQ(run({"--stats", "cal3"}).status, 0);
  std::vector<std::string> block = lines_from(file("CAL3.REP"), "Quantification limit");
  ASSERT_GE(block.size(), 3u);
  // The singular "degree" is deliberate in the expected text; the four-point case below has the
  // plural.
  EXPECT_EQ(block[1], "Note: N - 2 = 1 degree of freedom: the limits mean little.");
  EXPECT_EQ(block[2].rfind("Acceptance (", 0), 0u) << block[2];
  EXPECT_EQ(block[3], "");

  // The fourth reading is off the line by a mere 0.0001, so x_d is about 0.003 and the top
  // standard of 3.0 is far above ten times that. With N - 2 = 2 both notes are due.
  write_host_file(dir / "CAL4.TXT", make_report({{"BLANK", "0", "0"},
                                                 {"STANDARD 1", "1.0", "0.1"},
                                                 {"STANDARD 2", "2.0", "0.2"},
                                                 {"STANDARD 3", "3.0", "0.3001"}},
                                                {{"S1", "0.02"}}));
  ASSERT_EQ(run({"/C", "--stats", "cal4"}).status, 0);
  // In the comma-separated layout the notes follow the acceptance row, whereas the tabular block
  // prints them before it, so the search starts at a different line here.
  block = lines_from(file("CAL4.CSV"), "\"acceptance\"");
  ASSERT_GE(block.size(), 4u);
  EXPECT_EQ(block[1], "\"note\",,\"N - 2 = 2 degrees of freedom: the limits mean little.\"");
  EXPECT_EQ(block[2],
            "\"note\",,\"the top standard is more than 10 times x_d: the limits of DIN 32645 "
            "apply to a calibration near the blank.\"");
  EXPECT_EQ(block[3], "");
}

TEST_F(StatisticsRunTest, NotAvailableCasesSayWhy) {
  // Two points always lie on their own line, so N - 2 = 0 leaves nothing to estimate the scatter
  // from. The line itself still exists.
  write_host_file(dir / "TWO.TXT",
                  make_report({{"BLANK", "0", "0"}, {"STANDARD 1", "1.0", "0.1"}},
                              {{"IN", "0.05"}, {"ABOVE", "0.2"}}));
  // Three standards at one concentration have no spread in x, so a slope would need a division by
  // zero.
  write_host_file(dir / "FLAT.TXT",
                  make_report({{"BLANK", "1.0", "0"},
                               {"STANDARD 1", "1.0", "0.1"},
                               {"STANDARD 2", "1.0", "0.2"}},
                              {{"S1", "0.5"}}));
  RunResult two = run({"--stats", "two"});
  ASSERT_EQ(two.status, 0) << two.err;
  // Acceptance and the >CAL flag need the line but not the limits: 0.2 gives 2.0, above the top
  // standard of 1.0, and is still flagged, while the intervals read n/a.
  EXPECT_EQ(lines_from(file("TWO.REP"), "Calibration"),
            (std::vector<std::string>{
                "Calibration statistics: not available (a 2-point curve)",
                "Acceptance (r >= 0.995, standards within 10 %): PASS", "", "",
                "Sample\t\t\tAbsorbance\tCalc. Conc (mg/L)\t+/- (95 %)\tFlag",
                "======\t\t\t==========\t=================\t==========\t====",
                "IN          \t\t     0.050\t    0.50000\t        n/a",
                "ABOVE       \t\t     0.200\t    2.00000\t        n/a\t>CAL", "",
                "End of report."}));
  RunResult flat = run({"--stats", "flat"});
  // A calibration without a line is no failure of the run: the message goes to the error stream,
  // the results are written in full and the status stays 0.
  ASSERT_EQ(flat.status, 0) << flat.err;
  EXPECT_NE(flat.err.find("Insufficient data for linear regression!"), std::string::npos);
  EXPECT_EQ(lines_from(file("FLAT.REP"), "Calibration"),
            (std::vector<std::string>{
                "Calibration statistics: not available (no calibration line)",
                "Acceptance: not available (no line)", "", "",
                "Sample\t\t\tAbsorbance\tCalc. Conc (mg/L)\t+/- (95 %)\tFlag",
                "======\t\t\t==========\t=================\t==========\t====",
                "S1          \t\t     0.500\t        n/a\t        n/a\tNOCAL", "",
                "End of report."}));
  ASSERT_EQ(run({"/C", "--stats", "flat"}).status, 0);
  // Here a missing number is an empty field and not the n/a of the tabular layout, so the columns
  // stay numeric for whoever reads them.
  EXPECT_EQ(lines_from(file("FLAT.CSV"), "\"S1"),
            (std::vector<std::string>{"\"S1          \",0.500,,,\"NOCAL\""}));
}

// The reader's verdict on each field reaches the flags: a reading without a
// number is NOREAD, a decimal comma COMMA, both above every other flag and
// without an interval; a standard without a reading makes the statistics
// unavailable.
TEST_F(StatisticsRunTest, ReadingsThatCannotBeTrustedAreFlagged) {
  // The good reading comes last to show that the unusable ones before it disturb neither the curve
  // nor the rows that follow: MID gives the same 1.05459 as elsewhere. HUGE is written as a number
  // and is still refused as a reading.
  write_host_file(dir / "READ.TXT", make_report(kFive, {{"OVER", "OVER"},
                                                        {"EMPTY", ""},
                                                        {"COMMA", "0,302"},
                                                        {"HUGE", "9.999E+99"},
                                                        {"MID", "0.302"}}));
  RunResult r = run({"--stats", "read"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(lines_from(file("READ.REP"), "OVER"),
            (std::vector<std::string>{
                "OVER        \t\t       n/a\t        n/a\t        n/a\tNOREAD",
                "EMPTY       \t\t       n/a\t        n/a\t        n/a\tNOREAD",
                "COMMA       \t\t       n/a\t        n/a\t        n/a\tCOMMA",
                "HUGE        \t\t       n/a\t        n/a\t        n/a\tNOREAD",
                "MID         \t\t     0.302\t    1.05459\t    0.05265", "",
                "End of report."}));

  std::vector<Standard> unread = kFive;
  // Index 2 is STANDARD 2, in the middle of the range. Four usable points remain, enough for a
  // line, so the test shows that the gap itself prevents the fit.
  unread[2].absorbance = "";
  write_host_file(dir / "GAP.TXT", make_report(unread, {{"MID", "0.302"}}));
  r = run({"--stats", "gap"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("No absorbance for STANDARD 2!"), std::string::npos);
  // No line is fitted through a point without a reading.
  EXPECT_NE(file("GAP.REP").find(
                "\r\nCalibration statistics: not available (no calibration line)\r\n"),
            std::string::npos);
  // The sample's own reading is good and still printed; the flag blames the calibration, not the
  // reading.
  EXPECT_NE(file("GAP.REP").find("\r\nMID         \t\t     0.302\t        n/a\t        n/a\tNOCAL\r\n"),
            std::string::npos);
}

// The options stand after the report's name and in the reverse order, which must make no
// difference. The quantile for 3 degrees of freedom rises from about 2.353 to 4.541, and x_c grows
// in proportion, from 0.04161 to 0.08028.
TEST_F(StatisticsRunTest, AlphaOfOnePercent) {
  write_host_file(dir / "CAL5.TXT", make_report(kFive, kFlagged));
  RunResult r = run({"cal5", "--alpha=0.01", "--stats"});
  ASSERT_EQ(r.status, 0) << r.err;
  std::vector<std::string> block = lines_from(file("CAL5.REP"), "Calibration statistics");
  ASSERT_GE(block.size(), 13u);
  EXPECT_EQ(block[0], "Calibration statistics (alpha = 0.01, 3 degrees of freedom)");
  EXPECT_EQ(block[4], "Decision limit (x_c)         : 0.08028 mg/L");
  EXPECT_EQ(block[5], "Detection limit (x_d)        : 0.16056 mg/L");
  EXPECT_EQ(block[6], "Quantification limit (x_q)   : 0.29444 mg/L");
  // The heading is at index 11 because the note is still printed: ten times 0.16056 is 1.6, below
  // the top standard of 2.0.
  EXPECT_EQ(block[11], "Sample\t\t\tAbsorbance\tCalc. Conc (mg/L)\t+/- (99 %)\tFlag");
}

// At the smallest alpha taken, every digit asked for agrees with a
// 60-digit reference from the float points (mpmath). The quantile of
// 1 - alpha was wrong from the seventh significant digit.
TEST_F(StatisticsRunTest, TheSmallestAlphaKeepsEveryDigit) {
  write_host_file(dir / "CAL5.TXT", make_report(kFive, kFlagged));
  // /P3:10 shows readings with 3 decimals and concentrations with 10, so the limits in mg/L show
  // an error that five decimals would hide. The residual deviation is an absorbance and keeps its
  // five.
  RunResult r = run({"--stats", "--alpha=0.0000000001", "/P3:10", "cal5"});
  ASSERT_EQ(r.status, 0) << r.err;
  std::vector<std::string> block = lines_from(file("CAL5.REP"), "Calibration statistics");
  ASSERT_GE(block.size(), 13u);
  EXPECT_EQ(block[0], "Calibration statistics (alpha = 0.0000000001, 3 degrees of freedom)");
  EXPECT_EQ(block[1], "Residual standard deviation  : 0.00420");      // 0.0041959645111
  EXPECT_EQ(block[2], "Method standard deviation    : 0.0148649310 mg/L");
  EXPECT_EQ(block[4], "Decision limit (x_c)         : 39.3510484871 mg/L");
  EXPECT_EQ(block[5], "Detection limit (x_d)        : 78.7020969743 mg/L");
  EXPECT_EQ(block[6], "Quantification limit (x_q)   : not available");
  // One index earlier than in the 1 % test: with x_d at 78.7 the top standard is nowhere near ten
  // times as high, so no note line is printed. The percentage is 100 * (1 - alpha) with all its
  // digits.
  EXPECT_EQ(block[10], "Sample\t\t\tAbsorbance\tCalc. Conc (mg/L)\t+/- (99.99999999 %)\tFlag");
  // Both this sample and the next are ND, as x_c has risen to 39.35, above even the top standard.
  EXPECT_EQ(block[12], "LOW         \t\t     0.031\t0.0945249796\t48.6716049379\tND");
  // The concentration of MID begins with 1 and its reading with padding, so the first tab followed
  // by a 4 is the start of the interval column.
  EXPECT_EQ(block[13].substr(block[13].find("\t4")), "\t46.3963160418\tND");
}

// The crash that once emptied the results file: an alpha below the range
// is refused before anything is opened, on a long report too.
TEST_F(StatisticsRunTest, AnAlphaBelowTheRangeLeavesEveryFileAsItWas) {
  // At 36 bytes a row this makes about 1.4 MB of samples, so the refusal is tried on a report well
  // beyond a small buffer.
  std::vector<std::pair<std::string, std::string>> many(40000, {"S", "0.302"});
  write_host_file(dir / "LONG.TXT", make_report(kFive, many));
  // An older results file under the derived output name stands in for work that a refused run must
  // not lose.
  write_host_file(dir / "LONG.REP", "yesterday's results\r\n");
  fs::create_directory(dir / "tmp");
  RunResult r = run_calreg_in(dir.path(), {"--stats", "--alpha=0.0000000000000001", "long"},
                              {{"TMP", dir / "tmp"}});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("Invalid --alpha value \"0.0000000000000001\""), std::string::npos)
      << r.err;
  // Unchanged contents show that the output was never truncated, and the empty temporary directory
  // that no copy was left behind.
  EXPECT_EQ(file("LONG.REP"), "yesterday's results\r\n");
  EXPECT_TRUE(fs::is_empty(dir / "tmp"));
  // The same report with the smallest accepted value: the lower bound belongs to the range, and
  // this time the older results are replaced and the temporary directory ends empty as well.
  r = run_calreg_in(dir.path(), {"--stats", "--alpha=0.0000000001", "long"},
                    {{"TMP", dir / "tmp"}});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(file("LONG.REP").find("+/- (99.99999999 %)"), std::string::npos);
  EXPECT_TRUE(fs::is_empty(dir / "tmp"));
}

// Statistics whose limits would be false: an ill-conditioned calibration
// (its refit is not the line the concentrations come from) and points on
// the line (every limit 0, so 0.001 would be "quantified").
TEST_F(StatisticsRunTest, FalseLimitsAreNotAvailable) {
  write_host_file(dir / "OFFSET.TXT",
                  read_host_file(std::string(CALREG_FIXTURES) + "/offset_blank.txt"));
  RunResult r = run({"--stats", "offset"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("Ill-conditioned calibration"), std::string::npos);
  // The concentration is still reported and the acceptance still judged; what drops out is the
  // interval and any flag that rests on the limits.
  EXPECT_EQ(lines_from(file("OFFSET.REP"), "Calibration"),
            (std::vector<std::string>{
                "Calibration statistics: not available (an ill-conditioned calibration)",
                "Acceptance (r >= 0.995, standards within 10 %): PASS", "",
                "", "Sample\t\t\tAbsorbance\tCalc. Conc (mg/L)\t+/- (95 %)\tFlag",
                "======\t\t\t==========\t=================\t==========\t====",
                "S1          \t\t     0.500\t   50.02293\t        n/a", "", "End of report."}));

  // Every point satisfies y = 0.05x, so the residuals are zero but for rounding. LOW gives 0.001 /
  // 0.05 = 0.02 and stays without a flag, since there is no limit to hold it against.
  write_host_file(dir / "EXACT.TXT",
                  make_report({{"BLANK", "0", "0"},
                               {"STANDARD 1", "2", "0.100"},
                               {"STANDARD 2", "4", "0.200"}},
                              {{"LOW", "0.001"}, {"ZERO", "0"}, {"MID", "0.150"}}));
  r = run({"--stats", "exact"});
  ASSERT_EQ(r.status, 0) << r.err;
  // The minus sign in -0.00000 comes from a fitted intercept that misses zero by a rounding error;
  // a change in the order of the fit's arithmetic could turn it.
  EXPECT_EQ(lines_from(file("EXACT.REP"), "Calibration"),
            (std::vector<std::string>{
                "Calibration statistics: not available (no scatter about the line)",
                "Acceptance (r >= 0.995, standards within 10 %): PASS", "", "",
                "Sample\t\t\tAbsorbance\tCalc. Conc (mg/L)\t+/- (95 %)\tFlag",
                "======\t\t\t==========\t=================\t==========\t====",
                "LOW         \t\t     0.001\t    0.02000\t        n/a",
                "ZERO        \t\t     0.000\t   -0.00000\t        n/a",
                "MID         \t\t     0.150\t    3.00000\t        n/a", "", "End of report."}));
  ASSERT_EQ(run({"/C", "--stats", "exact"}).status, 0);
  std::vector<std::string> table = lines_from(file("EXACT.CSV"), "\"s(y)\"");
  // The rows keep their places even when empty: s(y), s(x0), V(x0), x_c, x_d, x_q, so index 3 is
  // the decision limit and a reader finds the same names in each file.
  ASSERT_GE(table.size(), 6u);
  EXPECT_EQ(table[0], "\"s(y)\",,\"abs\"");
  EXPECT_EQ(table[3], "\"x_c\",,\"mg/L\"");
}

// With /F and a page length of 25 to 31 the first page once ran to three
// lines past its length: the sample heading came after the block unchecked.
TEST_F(StatisticsRunTest, NoPageRunsPastItsLength) {
  std::vector<std::pair<std::string, std::string>> many(80, {"S", "0.302"});
  // Without the header fields, whose line ends add lines of their own.
  std::string report = make_report(kFive, many);
  // Cuts at the first SAMPLE, the start of the calibration section, which drops the operator and
  // batch lines.
  write_host_file(dir / "CAL5.TXT", report.substr(report.find("SAMPLE")));
  for (int length = 25; length <= 31; ++length) {
    SCOPED_TRACE(length);
    RunResult r = run({"/F", "/L" + std::to_string(length), "--stats", "cal5"});
    ASSERT_EQ(r.status, 0) << r.err;
    std::string results = file("CAL5.REP");
    std::size_t start = 0;
    int pages = 0;
    while (start < results.size()) {
      // From the second page on, start stands on the form feed itself; searching from start + 1
      // finds the next one, where searching from start would find the same one again and never
      // advance.
      std::size_t next = results.find('\f', start + 1);
      std::size_t end = next == std::string::npos ? results.size() : next;
      std::string page = results.substr(start, end - start);
      // One line feed more than the page length is allowed; anything beyond that fails and prints
      // the page.
      EXPECT_LE(std::count(page.begin(), page.end(), '\n'), length + 1) << page;
      start = end;
      ++pages;
    }
    // Guards against an empty proof: if the form feeds were missing, the loop would see one long
    // page or none. The piece after the last form feed counts as well.
    EXPECT_GE(pages, 3);
  }
}

// --alpha alone is told, and changes nothing else.
TEST_F(StatisticsRunTest, AlphaWithoutStatisticsOrPictureIsTold) {
  write_host_file(dir / "CAL5.TXT", make_report(kFive, kFlagged));
  const std::string warning =
      "\a\t   >>> WARNING: --alpha has no effect without --stats or --plot!\n";
  // This run is the reference: same report, same options except --alpha, its own output name.
  RunResult plain = run({"cal5", "plain"});
  RunResult alone = run({"--alpha=0.01", "cal5", "alone"});
  ASSERT_EQ(plain.status, 0) << plain.err;
  EXPECT_EQ(alone.status, 0) << alone.err;
  EXPECT_EQ(plain.err.find("--alpha"), std::string::npos);
  // Found at exactly the length of the plain run's error output, the warning comes after all that
  // the plain run says; the next check shows that what precedes it is the same text.
  EXPECT_EQ(alone.err.find(warning), plain.err.size()) << alone.err;
  EXPECT_EQ(alone.err.substr(0, plain.err.size()), plain.err);
  // The time of the run is masked because two runs may differ in it; the rest of the results must
  // match.
  EXPECT_EQ(mask_report_time(file("ALONE.REP")), mask_report_time(file("PLAIN.REP")));
  // The page's picture draws the band at that level, as --plot's does.
  for (const char* option : {"--stats", "--plot", "--html"}) {
    // Each of the three options makes use of alpha, so none of these runs may mention it on the
    // error stream.
    RunResult used = run({"--alpha=0.01", option, "cal5"});
    EXPECT_EQ(used.status, 0) << used.err;
    EXPECT_EQ(used.err.find("--alpha"), std::string::npos) << used.err;
  }
}

TEST_F(StatisticsRunTest, OptionErrorsStopBeforeAnythingIsCreated) {
  struct Case {
    std::string argument;
    std::string message;
  };
  // The range is half open: 0.5 itself is refused, as is 0. The last two arguments are a shortened
  // and a lengthened option name, which shows that names must match in full.
  const Case cases[] = {
      {"--alpha", "--alpha needs a value"},
      {"--alpha=0.5", "Invalid --alpha value \"0.5\""},
      {"--alpha=0", "Invalid --alpha value \"0\""},
      {"--alpha=abc", "Invalid --alpha value \"abc\""},
      {"--alpha=0.0000000000000001", "Invalid --alpha value \"0.0000000000000001\""},
      {"--stat", "Unknown option: --stat"},
      {"--plots", "Unknown option: --plots"},
  };
  write_host_file(dir / "CAL5.TXT", make_report(kFive, kFlagged));
  for (const Case& c : cases) {
    // The faulty option stands between two good names, so the report to read and the output to
    // create are both known and the refusal rests on the option alone.
    RunResult r = run({"cal5", c.argument, "out"});
    EXPECT_EQ(r.status, 1) << c.argument;
    EXPECT_EQ(r.out, "") << c.argument;
    EXPECT_EQ(r.err.substr(0, 2), "\n\a") << c.argument;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    // The accepted range is expected for the alpha errors, the missing value included, but not for
    // the unknown options.
    if (c.argument.rfind("--alpha", 0) == 0) {
      EXPECT_NE(r.err.find("0.0000000001 <= A < 0.5"), std::string::npos) << r.err;
    }
  }
  std::vector<std::string> left;
  for (const auto& entry : fs::directory_iterator(dir.path()))
    left.push_back(entry.path().filename().string());
  // All cases share one directory, so a single listing after the loop covers them together: an
  // OUT.REP or a temporary file left by any of the runs would show here.
  EXPECT_EQ(left, std::vector<std::string>{"CAL5.TXT"});
}

}  // namespace
}  // namespace calreg::testing
