// The calibration's acceptance on the real binary: the worked examples'
// back-calculated concentrations, deviations and verdicts in the tabular
// and comma-separated layouts, the limits and their errors, a report
// without a line, and the table kept aligned on its tab stops.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/run_binary.h"
#include "support/text_search.h"

namespace calreg::testing {
namespace {

namespace fs = std::filesystem;

// `count` lines from the first that begins with `first`.
std::vector<std::string> lines_from(const std::string& text, const std::string& first,
                                    std::size_t count) {
  // The text is split at CRLF before the search, so the lines compared carry no line ends, and a
  // blank line of the file shows up as an empty string in the expected lists.
  std::vector<std::string> all = crlf_lines(text);
  for (std::size_t i = 0; i < all.size(); ++i) {
    // Searching backwards from position 0 can match only at the line's start. The match is
    // case-sensitive: "Standard" finds the table's heading and passes over "STANDARD 1".
    if (all[i].rfind(first, 0) != 0) continue;
    std::vector<std::string> some(all.begin() + static_cast<long>(i), all.end());
    // Near the end of the text the result may be shorter than `count`. A whole-list comparison
    // then fails with both lists printed, but a caller that indexes the result has to check its
    // size first.
    if (some.size() > count) some.resize(count);
    return some;
  }
  return {};
}

// The line that begins with `start`, or empty.
std::string line_beginning(const std::string& text, const std::string& start) {
  // Only the first match counts, so in a file holding several reports this gives the first
  // report's line. A missing line and an empty result look the same to the caller.
  for (const std::string& line : crlf_lines(text))
    if (line.rfind(start, 0) == 0) return line;
  return {};
}

// A line with its tabs expanded to stops every 8 columns, as a printer
// or a terminal shows it.
std::string expanded(const std::string& line) {
  std::string out;
  for (char c : line) {
    // A tab moves on by at least one column: after 10 characters it adds 6 and reaches 16, and at
    // 16 it adds a full 8 and reaches 24. "BLANK" padded to 10 and the 8-character "Standard"
    // therefore both arrive at column 24 after two tabs.
    if (c == '\t')
      out.append(8 - out.size() % 8, ' ');
    else
      out += c;
  }
  return out;
}

// GoogleTest builds a new fixture for each test, so every test starts with its own directory
// holding just these two reports, and no results file carries over from one test to another.
class AcceptanceRunTest : public ::testing::Test {
 protected:
  // `dir` is declared last but is already constructed when this body runs, since members are
  // initialised before the constructor's body.
  AcceptanceRunTest() {
    write_host_file(dir / "CU0924.TXT", read_example("CU0924.TXT"));
    // The fixture is stored under a short name because the results file takes its name from the
    // report: "fe" on the command line leads to FE.REP, FE.CSV or FE.JSON.
    write_host_file(dir / "FE.TXT",
                    read_host_file(std::string(CALREG_FIXTURES) + "/iron_curvature.txt"));
  }
  // The binary runs inside the temporary directory, so bare names in the arguments resolve there.
  // A second run with the same output name replaces the first file, which is why tests read a file
  // before the next run.
  RunResult run(std::vector<std::string> args) { return run_calreg_in(dir.path(), std::move(args)); }
  std::string file(const std::string& name) { return read_host_file(dir / name); }
  TempDir dir;
};

// Deviation is (back-calculated - nominal) / nominal in percent: for STANDARD 3, (5.02824 - 5) / 5
// gives +0.56. The blank's nominal value is zero, so it has no relative deviation and shows n/a.
// The back-calculated values come from the unrounded line; working from the printed 0.04887 and
// 0.002 would give about 5.034 for the same standard.
const std::vector<std::string> kCopperTable = {
    "Standard\t\tAbsorbance\tConc (mg/L)\tBack-calc.\tDev. (%)",
    "========\t\t==========\t===========\t==========\t========",
    "BLANK     \t\t     0.000\t    0.00000\t  -0.04632\t     n/a",
    "STANDARD 1\t\t     0.052\t    1.00000\t   1.01770\t   +1.77",
    "STANDARD 2\t\t     0.101\t    2.00000\t   2.02034\t   +1.02",
    "STANDARD 3\t\t     0.248\t    5.00000\t   5.02824\t   +0.56",
    "STANDARD 4\t\t     0.490\t   10.00000\t   9.98004\t   -0.20",
    "",
    "The equation for the 5-point curve is y = 0.04887x + 0.002 (r = 0.99997, r^2 = 0.99994)"};

// This curve misses both default limits: r is 0.99077, below 0.995, and STANDARD 3 is off by
// (15.46966 - 14) / 14 = 10.50 %, above 10 %. The limit tests below rest on these two figures.
const std::vector<std::string> kIronTable = {
    "Standard\t\tAbsorbance\tConc (mg/L)\tBack-calc.\tDev. (%)",
    "========\t\t==========\t===========\t==========\t========",
    "BLANK     \t\t     0.000\t    0.00000\t  -0.76449\t     n/a",
    "STANDARD 1\t\t     0.399\t    4.00000\t   3.93952\t   -1.51",
    "STANDARD 2\t\t     0.796\t    8.00000\t   8.61996\t   +7.75",
    "STANDARD 3\t\t     1.377\t   14.00000\t  15.46966\t  +10.50",
    "STANDARD 4\t\t     1.654\t   20.00000\t  18.73535\t   -6.32",
    "",
    "The equation for the 5-point curve is y = 0.08482x + 0.065 (r = 0.99077, r^2 = 0.98163)"};

TEST_F(AcceptanceRunTest, WorkedExamplesInTheTabularLayout) {
  RunResult r = run({"--stats", "cu0924"});
  ASSERT_EQ(r.status, 0) << r.err;
  // Nine lines cover the heading, its rule, the blank, four standards, an empty line and the
  // equation.
  EXPECT_EQ(lines_from(file("CU0924.REP"), "Standard", 9), kCopperTable);
  // Copper meets both limits: r is 0.99997 and the largest deviation is 1.77 %.
  EXPECT_EQ(line_beginning(file("CU0924.REP"), "Acceptance"),
            "Acceptance (r >= 0.995, standards within 10 %): PASS");

  r = run({"--stats", "fe"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(lines_from(file("FE.REP"), "Standard", 9), kIronTable);
  // The acceptance is the block's last line, under the limits.
  EXPECT_EQ(lines_from(file("FE.REP"), "Quantification limit", 3),
            (std::vector<std::string>{
                "Quantification limit (x_q)   : 13.53550 mg/L",
                "Acceptance (r >= 0.995, standards within 10 %): FAIL (r = 0.99077; STANDARD 3 "
                "off by 10.50 %)",
                ""}));
}

// The rows carry the same rounded figures as the printed table, but a positive deviation has no
// plus sign and the blank's missing one is an empty field, which leaves a trailing comma.
TEST_F(AcceptanceRunTest, WorkedExamplesInTheCommaSeparatedLayout) {
  ASSERT_EQ(run({"/C", "--stats", "cu0924"}).status, 0);
  ASSERT_EQ(run({"/C", "--stats", "fe"}).status, 0);
  EXPECT_EQ(lines_from(file("CU0924.CSV"), "\"Standard\"", 6),
            (std::vector<std::string>{"\"Standard\",\"Abs\",\"Conc\",\"Back-calc.\",\"Dev. (%)\"",
                                      "\"BLANK     \",0.000,0.00000,-0.04632,",
                                      "\"STANDARD 1\",0.052,1.00000,1.01770,1.77",
                                      "\"STANDARD 2\",0.101,2.00000,2.02034,1.02",
                                      "\"STANDARD 3\",0.248,5.00000,5.02824,0.56",
                                      "\"STANDARD 4\",0.490,10.00000,9.98004,-0.20"}));
  // Statistics are written here at full precision, where the printed equation rounds the same
  // value to 0.99994.
  EXPECT_EQ(line_beginning(file("CU0924.CSV"), "\"r2\""), "\"r2\",0.9999376545133352,\"\"");
  // The second field is kept for numbers, so the verdict goes into the third, where other rows
  // have their unit, and the second stays empty.
  EXPECT_EQ(line_beginning(file("CU0924.CSV"), "\"acceptance\""), "\"acceptance\",,\"PASS\"");

  EXPECT_EQ(lines_from(file("FE.CSV"), "\"Standard\"", 6),
            (std::vector<std::string>{"\"Standard\",\"Abs\",\"Conc\",\"Back-calc.\",\"Dev. (%)\"",
                                      "\"BLANK     \",0.000,0.00000,-0.76449,",
                                      "\"STANDARD 1\",0.399,4.00000,3.93952,-1.51",
                                      "\"STANDARD 2\",0.796,8.00000,8.61996,7.75",
                                      "\"STANDARD 3\",1.377,14.00000,15.46966,10.50",
                                      "\"STANDARD 4\",1.654,20.00000,18.73535,-6.32"}));
  // The closing quote in the search text matters: without it the prefix would also fit the "r2"
  // row.
  EXPECT_EQ(lines_from(file("FE.CSV"), "\"r\"", 2),
            (std::vector<std::string>{"\"r\",0.9907706379890442,\"\"",
                                      "\"r2\",0.9816264571012177,\"\""}));
  // The limits appear as plain numbers, 0.995 and 10, without padding to a fixed number of places,
  // and the acceptance row closes the block after them.
  EXPECT_EQ(lines_from(file("FE.CSV"), "\"x_q\"", 5),
            (std::vector<std::string>{
                "\"x_q\",13.535498048420576,\"mg/L\"", "\"min r\",0.995,\"\"",
                "\"max deviation\",10,\"%\"",
                "\"acceptance\",,\"FAIL (r = 0.99077; STANDARD 3 off by 10.50 %)\"", ""}));
}

// Each limit moves the verdict; the line states the limits as given.
TEST_F(AcceptanceRunTest, TheLimitsDecideTheVerdict) {
  struct Case {
    std::vector<std::string> limits;
    const char* line;
  };
  // With r = 0.99077 and a worst deviation of 10.50 %, the first two cases each relax one limit,
  // so only the other reason remains in the verdict; the third relaxes both and passes. It also
  // shows that 0.990 is printed as 0.99. In the last case 7.75, 10.50 and -6.32 all exceed 6 %,
  // yet only the largest, STANDARD 3, is named.
  const Case cases[] = {
      {{"--min-r=0.99"},
       "Acceptance (r >= 0.99, standards within 10 %): FAIL (STANDARD 3 off by 10.50 %)"},
      {{"--max-deviation=11"}, "Acceptance (r >= 0.995, standards within 11 %): FAIL (r = 0.99077)"},
      {{"--min-r=0.990", "--max-deviation=10.6"},
       "Acceptance (r >= 0.99, standards within 10.6 %): PASS"},
      {{"--max-deviation=6", "--min-r=0.9"},
       "Acceptance (r >= 0.9, standards within 6 %): FAIL (STANDARD 3 off by 10.50 %)"},
  };
  for (const Case& c : cases) {
    // The case is constant, so its limits are copied before the common arguments are added behind
    // them.
    std::vector<std::string> args = c.limits;
    args.insert(args.end(), {"--stats", "fe"});
    RunResult r = run(args);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(line_beginning(file("FE.REP"), "Acceptance"), c.line);
    // The warning about limits without effect belongs to runs without --stats and must not appear
    // here.
    EXPECT_EQ(r.err.find("no effect"), std::string::npos) << r.err;
  }
  // A tighter deviation limit still passes for copper, because its worst standard is off by 1.77
  // %, under 2.5 %.
  RunResult r = run({"/C", "--stats", "--min-r=0.99", "--max-deviation=2.5", "cu0924"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(lines_from(file("CU0924.CSV"), "\"min r\"", 3),
            (std::vector<std::string>{"\"min r\",0.99,\"\"", "\"max deviation\",2.5,\"%\"",
                                      "\"acceptance\",,\"PASS\""}));
}

// A point without a reading leaves no line: the rows have no
// back-calculated value, and there is no verdict.
TEST_F(AcceptanceRunTest, WithoutALineThereIsNoVerdict) {
  std::string report = read_example("CU0924.TXT");
  // Five characters replace five, so the columns after the reading stay where they were. Were the
  // reading not found, `replace` would throw and the test would fail instead of running on an
  // unchanged report.
  report.replace(report.find("0.101"), 5, "OVER ");
  write_host_file(dir / "GAP.TXT", report);
  RunResult r = run({"--stats", "gap"});
  // A missing line is a result to report, not an error: the status stays 0.
  ASSERT_EQ(r.status, 0) << r.err;
  // The nominal concentration is still known and printed; only the reading and what depends on it
  // become n/a.
  EXPECT_EQ(lines_from(file("GAP.REP"), "STANDARD 2", 1),
            (std::vector<std::string>{"STANDARD 2\t\t       n/a\t    2.00000\t       n/a\t     n/a"}));
  EXPECT_EQ(lines_from(file("GAP.REP"), "Calibration statistics", 2),
            (std::vector<std::string>{
                "Calibration statistics: not available (no calibration line)",
                "Acceptance: not available (no line)"}));
  ASSERT_EQ(run({"/C", "--stats", "gap"}).status, 0);
  // STANDARD 1 has a reading of its own but still no back-calculated value, because that needs the
  // line. Both fields stay empty and their commas remain, so the row keeps its five fields.
  EXPECT_EQ(line_beginning(file("GAP.CSV"), "\"STANDARD 1\""), "\"STANDARD 1\",0.052,1.00000,,");
  EXPECT_EQ(line_beginning(file("GAP.CSV"), "\"r2\""), "\"r2\",,\"\"");
  EXPECT_EQ(line_beginning(file("GAP.CSV"), "\"acceptance\""),
            "\"acceptance\",,\"not available (no line)\"");
}

// Each report of a run is judged on its own line: nothing of one block
// reaches the next.
TEST_F(AcceptanceRunTest, EachReportOfARunIsJudgedOnItsOwn) {
  // A pattern needs an explicit output name; here both reports go into the one file ALL.REP.
  RunResult r = run({"--stats", "*.TXT", "all"});
  ASSERT_EQ(r.status, 0) << r.err;
  std::vector<std::string> verdicts;
  // The first ": " of the line comes after the bracketed limits, so the text beyond it is the bare
  // verdict, including any reasons.
  for (const std::string& line : crlf_lines(file("ALL.REP")))
    if (line.rfind("Acceptance", 0) == 0) verdicts.push_back(line.substr(line.find(": ") + 2));
  std::vector<std::string> expected = {"PASS",
                                       "FAIL (r = 0.99077; STANDARD 3 off by 10.50 %)"};
  // The test does not depend on the order in which the pattern's files are taken: the first REPORT
  // FILE line tells which came first, and the expected verdicts are swapped to match.
  if (line_beginning(file("ALL.REP"), "REPORT FILE").find("FE.TXT") != std::string::npos)
    std::swap(expected[0], expected[1]);
  // Comparing whole lists also checks the count: one verdict for each of the two reports, no more.
  EXPECT_EQ(verdicts, expected);
}

// The two new columns keep to the tab stops of their neighbours: on a
// printer every value of a column ends where its heading's rule does.
TEST_F(AcceptanceRunTest, TheWiderTableStaysAlignedOnItsTabStops) {
  ASSERT_EQ(run({"--stats", "fe"}).status, 0);
  std::vector<std::string> table = lines_from(file("FE.REP"), "Standard", 7);
  // The lines are indexed below, so a short table has to end the test here.
  ASSERT_EQ(table.size(), 7u);
  const std::string rule = expanded(table[1]);
  // The columns begin at 0, 24, 40, 56 and 72 once the tabs are expanded, and the last heading is
  // 8 wide, which makes 80.
  EXPECT_EQ(expanded(table[0]).size(), 80u);
  EXPECT_EQ(rule.size(), 80u);
  for (std::size_t i = 2; i < table.size(); ++i) {
    const std::string row = expanded(table[i]);
    EXPECT_EQ(row.size(), rule.size()) << row;
    // Where a rule ends, a value ends.
    for (std::size_t at = 1; at <= rule.size(); ++at) {
      // The names' column is left-aligned; the numbers' columns are not.
      const bool rule_ends = at > 8 && rule[at - 1] == '=' && (at == rule.size() || rule[at] == ' ');
      // `at` counts columns from 1. The rules that qualify end at 34, 51, 66 and 80; the last has
      // no space after it, hence the separate test for the end of the line. The names' rule ends
      // at 8 and is left out, since a short name such as BLANK is padded with spaces there.
      if (rule_ends) {
        EXPECT_NE(row[at - 1], ' ') << row;
      }
    }
  }
}

// Without --stats the limits change nothing, with a warning; a value out
// of range stops the run before any file is made.
TEST_F(AcceptanceRunTest, TheLimitsWithoutStatisticsWarnAndChangeNothing) {
  RunResult plain = run({"fe", "out"});
  ASSERT_EQ(plain.status, 0) << plain.err;
  // Both runs write OUT.REP, so the first result is kept in memory before the second run replaces
  // it. The report time is masked because it may differ between runs.
  const std::string plain_results = mask_report_time(file("OUT.REP"));
  RunResult limits = run({"--min-r=0.99", "--max-deviation=5", "fe", "out"});
  ASSERT_EQ(limits.status, 0) << limits.err;
  EXPECT_EQ(mask_report_time(file("OUT.REP")), plain_results);
  EXPECT_EQ(limits.out, plain.out);
  const std::string warning =
      "\a\t   >>> WARNING: --min-r and --max-deviation have no effect without --stats!\n";
  EXPECT_NE(limits.err.find(warning), std::string::npos) << limits.err;
  // With one copy of the warning cut out, the rest must equal the plain run's messages, so the
  // warning appears once and nothing else is added.
  std::string without = limits.err;
  without.erase(without.find(warning), warning.size());
  EXPECT_EQ(without, plain.err);
  EXPECT_EQ(plain_results.find("Back-calc."), std::string::npos);

  // The arguments cover values too high, zero for either limit, an option without its value, and
  // text that is no number.
  for (const char* argument : {"--min-r=1.5", "--min-r=0", "--max-deviation=0",
                               "--max-deviation=101", "--max-deviation", "--min-r=high"}) {
    RunResult r = run({"--stats", argument, "fe", "bad"});
    EXPECT_EQ(r.status, 1) << argument;
    EXPECT_EQ(r.out, "") << argument;
    // The message comes first on the standard error, with no banner ahead of it, so the refusal
    // precedes the normal start of a run.
    EXPECT_EQ(r.err.substr(0, 2), "\n\a") << argument;
    // For "--max-deviation" without a value, `find` returns npos and the whole argument is the
    // option's name.
    const std::string option = std::string(argument).substr(0, std::string(argument).find('='));
    EXPECT_NE(r.err.find(option), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(dir / "BAD.REP")) << argument;
  }
}

// Python's csv module reads the standards' new fields as numbers, and
// the acceptance as text beside an empty value.
TEST_F(AcceptanceRunTest, CommaSeparatedAcceptanceReadsBackInPython) {
  // The shell returns a nonzero status when python3 is missing or cannot import the module; the
  // test is then skipped, not failed.
  if (std::system("python3 -c 'import csv' >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "python3 is not installed";
  ASSERT_EQ(run({"/C", "--stats", "fe"}).status, 0);
  // Empty rows are dropped first, so row 0 is the heading, row 1 the blank and rows 2 to 5 the
  // standards. Rows with three fields are the statistics, keyed by name. The tolerance for r,
  // 5e-6, is half a unit in the fifth decimal place.
  write_host_file(dir / "check.py",
                  "import csv, sys\n"
                  "rows = [r for r in csv.reader(open(sys.argv[1], newline='')) if r]\n"
                  "assert rows[0][3:] == ['Back-calc.', 'Dev. (%)'], rows[0]\n"
                  "dev = [float(r[4]) for r in rows[2:6]]\n"
                  "assert dev == [-1.51, 7.75, 10.5, -6.32], dev\n"
                  "assert rows[1][4] == '', rows[1]\n"
                  "stats = {r[0]: r[1:] for r in rows if len(r) == 3}\n"
                  "assert abs(float(stats['r'][0]) - 0.99077) < 5e-6, stats['r']\n"
                  "assert float(stats['min r'][0]) == 0.995\n"
                  "assert stats['acceptance'][0] == ''\n"
                  "assert stats['acceptance'][1].startswith('FAIL (r = 0.99077'), stats\n");
  // A failed assertion makes Python exit with a nonzero status, which the shell passes on, so any
  // mismatch in the script fails this check.
  EXPECT_EQ(std::system(("cd '" + dir.path() + "' && python3 check.py FE.CSV").c_str()), 0);
}

// The same verdicts and deviations reach the JSON document and the long
// table: what a LIMS takes in is what the print shows.
TEST_F(AcceptanceRunTest, WorkedExamplesInTheJsonDocumentAndTheLongTable) {
  struct Worked {
    const char* report;
    const char* verdict;
    double r;
    std::vector<double> deviations;  // STANDARD 1 to 4, percent
  };
  // The JSON verdict is the bare word, without the reasons the printed line adds. Copper's
  // deviations have a third decimal, as 0.565 for the printed +0.56, because the document is
  // compared within 0.005 and not as text.
  const Worked worked[] = {
      {"cu0924", "PASS", 0.99997, {1.770, 1.017, 0.565, -0.200}},
      {"fe", "FAIL", 0.99077, {-1.51, 7.75, 10.50, -6.32}},
  };
  for (const Worked& w : worked) {
    SCOPED_TRACE(w.report);
    const std::string name = std::string(w.report) == "fe" ? "FE" : "CU0924";
    ASSERT_EQ(run({"--stats", "--json", w.report}).status, 0);
    const nlohmann::json document = nlohmann::json::parse(file(name + ".JSON"));
    // One report was given, so its entry is the first in the list.
    const nlohmann::json& acceptance = document["reports"][0]["acceptance"];
    EXPECT_EQ(acceptance["verdict"], w.verdict);
    EXPECT_NEAR(acceptance["r"].get<double>(), w.r, 0.000005);
    EXPECT_TRUE(acceptance["standards"][0]["deviation"].is_null());  // the BLANK
    // Entry 0 is the blank, so the deviation at index i belongs to the standard at i + 1.
    for (std::size_t i = 0; i < w.deviations.size(); ++i)
      EXPECT_NEAR(acceptance["standards"][i + 1]["deviation"].get<double>(), w.deviations[i],
                  0.005)
          << "STANDARD " << i + 1;

    // The long table goes to a .CSV file without /C being given.
    ASSERT_EQ(run({"--stats", "--long", w.report}).status, 0);
    const std::vector<std::string> rows = crlf_lines(file(name + ".CSV"));
    // Without at least one row after the heading, the loop below would check nothing and still
    // pass.
    ASSERT_GT(rows.size(), 1u);
    for (std::size_t i = 1; i < rows.size(); ++i) {
      if (rows[i].empty()) continue;
      const std::string& row = rows[i];
      // The verdict is the last field of each row and is not quoted, so the text after the last
      // comma is compared with the bare word.
      EXPECT_EQ(row.substr(row.rfind(',') + 1), w.verdict) << row;
    }
  }
}

}  // namespace
}  // namespace calreg::testing
