// --long on the real binary: the bundled examples as one table that
// Python's csv and R's read.csv read back with one call, the same digits
// as the comma-separated layout, the unit of the calibration heading, the
// flags that need no statistics, a run without samples, /F without effect.
#include <gtest/gtest.h>

#include <signal.h>

#include <cstdlib>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "support/run_binary.h"

namespace calreg::testing {
namespace {

const char kHeaderRow[] =
    "file,batch,batch_date,operator,report_time,sample,absorbance,concentration,unit,u,flag,"
    "slope,intercept,r,points,acceptance\r\n";

bool has_python() { return std::system("python3 -c 'import csv' >/dev/null 2>&1") == 0; }

std::string padded(std::string text, std::size_t width) {
  if (text.size() < width) text.append(width - text.size(), ' ');
  return text;
}

// A report with a calibration heading, the given standards (name,
// concentration, absorbance) and sample readings.
std::string make_report(const std::string& heading,
                        const std::vector<std::vector<std::string>>& standards,
                        const std::vector<std::pair<std::string, std::string>>& samples) {
  std::string text = "OPERATOR             Ann\nBATCH                B-7\n" + heading + "\n";
  for (const std::vector<std::string>& s : standards)
    text += padded(s[0], 12) + padded(s[1], 18) + s[2] + "\n";
  text += "SAMPLE  ABS\n--------\n";
  for (const auto& [name, reading] : samples) text += padded(name, 30) + reading + "\n";
  return text;
}

const std::vector<std::vector<std::string>> kFive = {{"BLANK", "0", "0"},
                                                     {"STANDARD 1", "0.2", "0.061"},
                                                     {"STANDARD 2", "0.5", "0.148"},
                                                     {"STANDARD 3", "1.0", "0.291"},
                                                     {"STANDARD 4", "2.0", "0.566"}};

class LongTableRunTest : public ::testing::Test {
 protected:
  LongTableRunTest() {
    for (const char* name : {"CU0924.TXT", "PB1003.TXT", "ZN1105.TXT"})
      write_host_file(dir / name, read_example(name));
  }
  RunResult run(std::vector<std::string> args) { return run_calreg_in(dir.path(), std::move(args)); }
  std::string file(const std::string& name) { return read_host_file(dir / name); }
  int python(const std::string& script, const std::string& args) {
    write_host_file(dir / "check.py", script);
    return std::system(("cd '" + dir.path() + "' && python3 check.py " + args + " >/dev/null").c_str());
  }
  TempDir dir;
};

// The three examples in one table: one header row, one row per sample, CR
// LF throughout, every number a number; each report's absorbances,
// concentrations, intervals and flags as the comma-separated layout gives
// them for that report alone, its line's values the floats it shows
// rounded.
const char kCompareScript[] = R"(import csv, sys
raw = open(sys.argv[1], 'rb').read()
assert raw.count(b'\n') == raw.count(b'\r\n') and raw.endswith(b'\r\n'), 'CR LF'
names = ('file,batch,batch_date,operator,report_time,sample,absorbance,concentration,unit,u,'
         'flag,slope,intercept,r,points,acceptance').split(',')
with open(sys.argv[1], newline='') as f:
    reader = csv.reader(f)
    assert next(reader) == names
    rows = [dict(zip(names, r)) for r in reader]
assert all(len(r) == len(names) for r in rows)
assert not any(r['file'] == 'file' for r in rows), 'one header row'
stats = len(sys.argv) > 3 and sys.argv[3] == 'stats'
expected = []
for report in sys.argv[2].split(','):
    with open(report + '.CSV', newline='') as f:
        block = [r for r in csv.reader(f) if r]
    at = [r[0] for r in block].index('Sample')
    for r in block[at + 1:]:
        expected.append((report, r))
assert len(rows) == len(expected), (len(rows), len(expected))
for row, (report, r) in zip(rows, expected):
    assert row['file'].endswith('\\' + report + '.TXT'), row['file']
    assert row['sample'] == r[0].rstrip(), (row['sample'], r[0])
    assert (row['absorbance'], row['concentration']) == (r[1], r[2]), (row, r)
    if stats:
        assert (row['u'], row['flag']) == (r[3], r[4]), (row, r)
    else:
        assert row['u'] == '' and row['flag'] == '', row
    assert row['unit'] == 'mg/L' and int(row['points']) == 5 or report == 'PB1003'
    for name in ['absorbance', 'concentration', 'slope', 'intercept', 'r']:
        float(row[name])
    assert row['report_time'][4] == '-' and row['report_time'][10] == ' ', row
cu = [r for r in rows if r['file'].endswith('CU0924.TXT')][0]
assert (cu['batch'], cu['batch_date'], cu['operator']) == ('WATER-0924', '09/24/97', 'M. Keller'), cu
assert '%.5f' % float(cu['intercept']) == '0.00226' and float(cu['intercept']) != 0.00226, cu
print('ok')
)";

TEST_F(LongTableRunTest, ExamplesReadBackInPythonWithTheCommaSeparatedDigits) {
  if (!has_python()) GTEST_SKIP() << "python3 is not installed";
  for (const char* report : {"CU0924", "PB1003", "ZN1105"}) {
    ASSERT_EQ(run({"/C", report}).status, 0);
  }
  RunResult r = run({"--long", "*.TXT", "all"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("Generating comma-separated value report file (one long table)"),
            std::string::npos)
      << r.out;
  EXPECT_EQ(r.err.find("WARNING: /F"), std::string::npos);
  EXPECT_EQ(file("ALL.CSV").find(kHeaderRow), 0u);
  EXPECT_EQ(python(kCompareScript, "ALL.CSV CU0924,PB1003,ZN1105"), 0);

  // With --stats the intervals and flags too, and the precisions of /P.
  for (const char* report : {"CU0924", "PB1003", "ZN1105"}) {
    ASSERT_EQ(run({"/C", "/P9:9", "--stats", report}).status, 0);
  }
  ASSERT_EQ(run({"--stats", "/P9:9", "--long", "*.TXT", "all"}).status, 0);
  EXPECT_EQ(python(kCompareScript, "ALL.CSV CU0924,PB1003,ZN1105 stats"), 0);
}

// R's read.csv takes the table with one call: its numeric columns numeric,
// the names without their padding.
TEST_F(LongTableRunTest, ExamplesReadBackInR) {
  if (std::system("command -v Rscript >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "Rscript is not installed (r-base-core): R's read.csv not checked";
  ASSERT_EQ(run({"--long", "--stats", "*.TXT", "all"}).status, 0);
  write_host_file(dir / "check.R",
                  "d <- read.csv('ALL.CSV')\n"
                  "stopifnot(nrow(d) == 40, ncol(d) == 16,\n"
                  "          is.numeric(d$absorbance), is.numeric(d$concentration),\n"
                  "          is.numeric(d$u), is.numeric(d$slope), is.numeric(d$intercept),\n"
                  "          is.numeric(d$r), is.numeric(d$points),\n"
                  "          sum(d$sample == 'W-0924-01') == 1,\n"
                  "          d$concentration[d$sample == 'W-0924-01'] == 3.02297,\n"
                  "          all(d$unit == 'mg/L'))\n");
  EXPECT_EQ(std::system(("cd '" + dir.path() + "' && Rscript check.R >/dev/null 2>&1").c_str()),
            0);
}

// The unit of the calibration heading; without a line, NOCAL and the
// line's fields empty; a reading that is no number NOREAD, a decimal
// comma COMMA; all without --stats. A quote in a name is doubled.
TEST_F(LongTableRunTest, UnitAndTheFlagsThatNeedNoStatistics) {
  write_host_file(dir / "UG.TXT", make_report("SAMPLE  CONC (ug/L)  ABS", kFive,
                                              {{"A\"1", "0.100"}, {"B", "OVER"}, {"C", "0,25"}}));
  write_host_file(dir / "NOLINE.TXT",
                  make_report("SAMPLE  CONC  ABS", {{"BLANK", "0", "0"}}, {{"D", "0.1"}}));
  RunResult r = run({"--long", "ug", "ug.csv"});
  ASSERT_EQ(r.status, 0) << r.err;
  std::string text = file("UG.CSV");
  EXPECT_NE(text.find(",\"A\"\"1\",0.100,0.33897,ug/L,,,"), std::string::npos) << text;
  EXPECT_NE(text.find(",B,,,ug/L,,NOREAD,"), std::string::npos) << text;
  EXPECT_NE(text.find(",C,,,ug/L,,COMMA,"), std::string::npos) << text;

  ASSERT_EQ(run({"--long", "noline"}).status, 0);
  text = file("NOLINE.CSV");
  EXPECT_NE(text.find(",D,0.100,,mg/L,,NOCAL,,,,1,\r\n"), std::string::npos) << text;
}

// Reports without samples give a table of its header row alone; /F has
// no effect (no form feed), and says so.
TEST_F(LongTableRunTest, ARunWithoutSamplesAndWithF) {
  write_host_file(dir / "EMPTY.TXT", make_report("SAMPLE  CONC  ABS", kFive, {}));
  RunResult r = run({"--long", "/F", "empty"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("\a\t   >>> WARNING: /F has no effect with --long!\n"), std::string::npos)
      << r.err;
  EXPECT_EQ(file("EMPTY.CSV"), kHeaderRow);

  ASSERT_EQ(run({"--long", "/F", "/L30", "*.TXT", "all"}).status, 0);
  const std::string all = file("ALL.CSV");
  EXPECT_EQ(all.find('\f'), std::string::npos);
  EXPECT_EQ(all.find(kHeaderRow), 0u);
  EXPECT_EQ(all.find(kHeaderRow, 1), std::string::npos);
}

// --plot draws the same picture beside the long table as beside the
// tabular report.
TEST_F(LongTableRunTest, ThePictureIsTheSameWithTheLongTable) {
  ASSERT_EQ(run({"--plot", "--stats", "cu0924"}).status, 0);
  const std::string picture = file("CU0924.SVG");
  ASSERT_NE(picture.find("<svg"), std::string::npos);
  ASSERT_EQ(run({"--long", "--plot", "--stats", "cu0924"}).status, 0);
  EXPECT_EQ(file("CU0924.SVG"), picture);
  EXPECT_EQ(file("CU0924.CSV").find(kHeaderRow), 0u);
}

// A break mid-run keeps the header row and every finished report's rows,
// whole; the report in progress is taken back.
TEST_F(LongTableRunTest, ABreakKeepsTheHeaderRowAndWholeReports) {
  std::vector<std::pair<std::string, std::string>> samples;
  for (int i = 0; i < 20000; ++i)
    samples.push_back({"S" + std::to_string(i), "0." + std::to_string(100 + i % 900)});
  const std::string text = make_report("SAMPLE  CONC  ABS", kFive, samples);
  TempDir many;
  for (int i = 0; i < 40; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "R%02d.TXT", i);
    write_host_file(many / name, text);
  }
  RunOptions o;
  o.arguments = {"--long", "*.TXT", "all"};
  o.directory = many.path();
  o.environment = {{"LC_ALL", "C"}, {"TMP", dir.path()}};
  o.signals = {SIGINT};
  o.signal_when_output_has = "\tR03.TXT";
  RunResult r = run_calreg(o);
  EXPECT_EQ(r.status, 1);
  const std::string table = read_host_file(many / "ALL.CSV");
  ASSERT_EQ(table.find(kHeaderRow), 0u);
  EXPECT_EQ(table.find(kHeaderRow, 1), std::string::npos);
  ASSERT_EQ(table.substr(table.size() - 2), "\r\n");
  std::map<std::string, int> rows;
  for (std::size_t from = table.find("\r\n") + 2; from < table.size();) {
    std::size_t end = table.find("\r\n", from);
    const std::string row = table.substr(from, end - from);
    ++rows[row.substr(0, row.find(','))];
    from = end + 2;
  }
  EXPECT_GE(rows.size(), 2u);
  EXPECT_LT(rows.size(), 40u);
  for (const auto& [file, count] : rows) EXPECT_EQ(count, 20000) << file;
}

}  // namespace
}  // namespace calreg::testing
