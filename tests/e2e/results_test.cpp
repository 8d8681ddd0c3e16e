// Whole runs of the real binary over report files: the results file byte
// for byte (the time stamp masked), the console, the exit status, and what
// is left on disk.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>

#include "support/run_binary.h"
#include "support/text_search.h"

namespace calreg::testing {
namespace {

namespace fs = std::filesystem;

// The time stamp differs from run to run, so it is masked before any byte-for-byte comparison; the
// expected text then holds "REPORT TIME: *".
std::string mask_time(const std::string& results) { return mask_report_time(results); }

// Lines joined with CR LF, as the results file holds them.
std::string crlf(const std::vector<std::string>& lines) {
  // The last line gets its CR LF too, so an empty string in the list stands for one blank line and
  // the expected text ends with a line end.
  std::string s;
  for (const auto& l : lines) s += l + "\r\n";
  return s;
}

// The padding centres both heading lines on 80 columns: 22 characters leave 58, half of which is
// 29, and the 41 of the notice leave 39, rounded up to 20 in front.
const std::string kTitle = std::string(29, ' ') + "Calreg Curve Fit v1.00";
const std::string kNotice = std::string(20, ' ') + "Least-squares results from an AAS report.";

// GoogleTest builds a new fixture for each test, so files and results of one test are not seen by
// another. Relative names in the arguments are looked up in the fixture's directory.
class ResultsTest : public ::testing::Test {
 protected:
  RunResult run(std::vector<std::string> args, std::map<std::string, std::string> env = {}) {
    return run_calreg_in(dir.path(), std::move(args), std::move(env));
  }
  std::string results(const std::string& name) { return mask_time(read_host_file(dir / name)); }
  TempDir dir;
};

TEST_F(ResultsTest, ThreePointExampleGivesTheWholeTabularBlock) {
  write_host_file(dir / "PB1003.TXT", read_example("PB1003.TXT"));
  RunResult r = run({"pb1003"});
  ASSERT_EQ(r.status, 0) << r.err;
  // Skips the first two lines of stderr and compares all the rest, so any further message fails
  // the test as well as a missing warning.
  EXPECT_EQ(r.err.substr(r.err.find('\n', r.err.find('\n') + 1) + 1),
            "\a\t   >>> WARNING: Less than 5 standards!\n");
  // The fit keeps full precision and only the printout is rounded. The intercept is 0.0016667,
  // shown as 0.002, so absorbance 0.150 gives (0.150 - 0.0016667) / 0.0525 = 2.82540; the rounded
  // 0.002 would give 2.81905. A reading below the intercept stays negative: 0.000 gives -0.03175.
  EXPECT_EQ(results("PB1003.REP"),
            crlf({kTitle, kNotice, "", "",
                  "REPORT FILE: " + dos_form(dir.path()) + "\\PB1003.TXT",
                  "REPORT TIME: *",
                  "OPERATOR   : J. Brandt   ",
                  "BATCH DATE : 10/03/97",
                  "BATCH      : SOIL-1003   ",
                  "", "",
                  "Standard\t\tAbsorbance\tConc (mg/L)",
                  "========\t\t==========\t===========",
                  "BLANK     \t\t     0.000\t    0.00000",
                  "STANDARD 1\t\t     0.110\t    2.00000",
                  "STANDARD 2\t\t     0.210\t    4.00000",
                  "",
                  "The equation for the 3-point curve is y = 0.05250x + 0.002 (r = 0.99962)",
                  "", "",
                  "Sample\t\t\tAbsorbance\tCalc. Conc (mg/L)",
                  "======\t\t\t==========\t=================",
                  "S-1003-01   \t\t     0.150\t    2.82540",
                  "S-1003-02   \t\t     0.050\t    0.92063",
                  "S-1003-03   \t\t     0.000\t   -0.03175",
                  "S-1003-04   \t\t     0.188\t    3.54921",
                  "",
                  "End of report."}));
}

TEST_F(ResultsTest, FivePointExampleInCommaSeparatedLayout) {
  write_host_file(dir / "CU0924.TXT", read_example("CU0924.TXT"));
  RunResult r = run({"/C", "cu0924"});
  ASSERT_EQ(r.status, 0) << r.err;
  // Five standards, the blank included, are enough to keep the warning away.
  EXPECT_EQ(r.err.find("WARNING"), std::string::npos) << r.err;
  // This layout has no heading and no time stamp, so the file is compared unmasked.
  EXPECT_EQ(read_host_file(dir / "CU0924.CSV"),
            crlf({"\"Standard\",\"Abs\",\"Conc\"",
                  "\"BLANK     \",0.000,0.00000",
                  "\"STANDARD 1\",0.052,1.00000",
                  "\"STANDARD 2\",0.101,2.00000",
                  "\"STANDARD 3\",0.248,5.00000",
                  "\"STANDARD 4\",0.490,10.00000",
                  "",
                  "\"Sample\",\"Abs\",\"Calc Conc.\"",
                  "\"W-0924-01   \",0.150,3.02297",
                  "\"W-0924-02   \",0.300,6.09227",
                  "\"W-0924-03   \",0.010,0.15830",
                  "\"W-0924-04   \",0.000,-0.04632",
                  "\"W-0924-05   \",0.412,8.38401",
                  "\"W-0924-06   \",0.087,1.73387"}));
}

TEST_F(ResultsTest, SeveralReportsGoIntoOneFileInNameOrderWithOneFinalFormFeed) {
  write_host_file(dir / "in/ZN1105.TXT", read_example("ZN1105.TXT"));
  // The lower-case name tests the order: compared by raw bytes, cu0924.txt would come after both
  // upper-case names, yet it must come first.
  write_host_file(dir / "in/cu0924.txt", read_example("CU0924.TXT"));
  write_host_file(dir / "in/PB1003.TXT", read_example("PB1003.TXT"));
  write_host_file(dir / "in/.hidden.txt", read_example("PB1003.TXT"));
  // A directory whose name matches the pattern must be passed over. It would sort between PB1003
  // and ZN1105 and so break the unbroken run of progress lines expected below.
  fs::create_directory(dir / "in/sub.txt");
  RunResult r = run({"/F", "in/*.txt", "all"});
  ASSERT_EQ(r.status, 0) << r.err;
  // The results land in the directory of the run, not beside the reports in "in", and the name is
  // upper-cased with .REP added.
  std::string out_name = dos_form(dir.path()) + "\\ALL.REP";
  EXPECT_NE(r.out.find("\tCU0924.TXT   ==> " + out_name + "\n\tPB1003.TXT   ==> " + out_name +
                       "\n\tZN1105.TXT   ==> " + out_name + "\n"),
            std::string::npos)
      << r.out;
  std::string all = read_host_file(dir / "ALL.REP");
  std::size_t cu = all.find("\\IN\\CU0924.TXT"), pb = all.find("\\IN\\PB1003.TXT"),
              zn = all.find("\\IN\\ZN1105.TXT");
  EXPECT_LT(cu, pb);
  EXPECT_LT(pb, zn);
  EXPECT_EQ(all.find("HIDDEN"), std::string::npos);
  // The expected tail is 19 bytes: CR LF, the 14 characters of the end line, CR LF and the form
  // feed.
  EXPECT_EQ(all.substr(all.size() - 19), "\r\nEnd of report.\r\n\f");
  EXPECT_EQ(all[0], '\f');
  // A form feed opens each block, ZN1105's 30 samples leave no room for
  // the end line on its first page, and one ends the file.
  EXPECT_EQ(std::count(all.begin(), all.end(), '\f'), 5);
}

TEST_F(ResultsTest, TheExamplesGiveTheirResults) {
  for (const char* name : {"CU0924.TXT", "PB1003.TXT", "ZN1105.TXT"})
    write_host_file(dir / name, read_example(name));
  RunResult r = run({"*.TXT", "examples"});
  ASSERT_EQ(r.status, 0) << r.err;
  std::string all = results("EXAMPLES.REP");
  EXPECT_NE(all.find("y = 0.04887x + 0.002 (r = 0.99997)"), std::string::npos);
  EXPECT_NE(all.find("y = 0.05250x + 0.002 (r = 0.99962)"), std::string::npos);
  // Without /F no form feed is written, not even between blocks.
  EXPECT_EQ(std::count(all.begin(), all.end(), '\f'), 0);
  // The first LF must be the one that follows the first CR.
  EXPECT_EQ(all.find('\n'), all.find("\r\n") + 1);
}

TEST_F(ResultsTest, AReportNamedAsTheOutputIsNeverEmptied) {
  // What an unquoted *.TXT becomes: the shell passes two report names.
  const std::string pb = read_example("PB1003.TXT");
  write_host_file(dir / "CU0924.TXT", read_example("CU0924.TXT"));
  write_host_file(dir / "PB1003.TXT", pb);
  RunResult r = run({"CU0924.TXT", "PB1003.TXT"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(read_host_file(dir / "PB1003.TXT"), pb);
  EXPECT_NE(r.err.find("\\PB1003.TXT is a report file: it is left untouched."), std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("Quote wildcard patterns"), std::string::npos);
  // The refusal comes before any report is processed, so CU0924 is not started either.
  EXPECT_EQ(r.out.find("Processing"), std::string::npos);

  // An older results file, or any other file that holds no report, is
  // emptied and rewritten as before.
  write_host_file(dir / "OLD.REP", "yesterday's results\r\n SAMPLES were fine\r\n");
  r = run({"CU0924.TXT", "old"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(read_host_file(dir / "OLD.REP").find("yesterday"), std::string::npos);
}

}  // namespace
}  // namespace calreg::testing
