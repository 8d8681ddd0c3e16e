// The console seen from outside: a user's break (SIGINT, SIGTERM, SIGHUP)
// mid-run, signals ignored by the caller, centring for the terminal's
// width, and the summary's square in each character set.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <filesystem>

#include "support/run_binary.h"

namespace calreg::testing {
namespace {

namespace fs = std::filesystem;

// Runs the binary with signals sent at chosen moments and with terminals of chosen widths, then
// checks the console text and the results file. The break tests share a fixture of many long
// reports: a signal goes out once a given report shows up, and what is left in the results file is
// compared with an uninterrupted run of the same input. The remaining tests use directories of
// their own and look at the title line and at the first bytes of the summary.
const std::string kAbort = "\nUser-requested abort.  Program aborting ...\n";

std::string report_text(int samples) {
  std::string s =
      "OPERATOR             Night shift \n"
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
    // The absorbance repeats every thousand samples: number 1234 gets 0.234.
    std::snprintf(line, sizeof line, "S%010d                  0.%03d\n", i, i % 1000);
    s += line;
  }
  return s;
}

// Everything up to the last complete line, time stamps masked.
std::string whole_lines(const std::string& results) {
  // A break can stop the output in the middle of a line, so that tail is dropped; the time stamps
  // differ between runs and could not be compared.
  std::string s = results.substr(0, results.rfind("\r\n") + 2);
  return mask_report_time(s);
}

class BreakTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Forty reports of 20000 samples keep the run busy long enough for a signal to land in the
    // middle of it.
    std::string text = report_text(20000);
    for (int i = 0; i < 40; ++i) {
      char name[16];
      std::snprintf(name, sizeof name, "R%02d.TXT", i);
      write_host_file(dir / name, text);
    }
  }
  RunOptions options() {
    RunOptions o;
    o.arguments = {"*.TXT", "out/all"};
    o.directory = dir.path();
    o.environment = {{"LC_ALL", "C"}, {"TMP", dir.path()}};
    // The output name points into this directory, so it has to exist before the run; creating it
    // again does nothing.
    fs::create_directories(dir / "out");
    return o;
  }
  // Runs once per test and keeps the text for later calls. That first run overwrites out/ALL.REP,
  // so a caller must have read the cut results before asking for the complete ones.
  std::string complete_run() {
    if (complete_.empty()) {
      RunResult r = run_calreg(options());
      EXPECT_EQ(r.status, 0) << r.err;
      complete_ = whole_lines(read_host_file(dir / "out/ALL.REP"));
    }
    return complete_;
  }
  // The results a break left: finished blocks whole, the block in progress
  // cut but otherwise what an uninterrupted run writes.
  void expect_cut_results(const std::string& cut) {
    std::string full = complete_run();
    std::string kept = whole_lines(cut);
    EXPECT_EQ(full.compare(0, kept.size(), kept), 0) << "not a prefix of a whole run";
    std::size_t ends = 0;
    for (std::size_t p = 0; (p = kept.find("End of report.\r\n", p)) != std::string::npos; ++p)
      ++ends;
    // The signals wait for R03 on the console or R02 in the results file, by which time R00 and
    // R01 are finished. Forty blocks would mean that the break came too late to cut anything.
    EXPECT_GE(ends, 2u);
    EXPECT_LT(ends, 40u);
  }
  TempDir dir;
  std::string complete_;
};

TEST_F(BreakTest, InterruptAndTerminateEndTheRunKeepingFinishedBlocks) {
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
    RunOptions o = options();
    o.signals = {sig};
    o.signal_when_output_has = "\tR03.TXT";
    RunResult r = run_calreg(o);
    EXPECT_EQ(r.status, 1) << sig;
    ASSERT_GE(r.out.size(), kAbort.size());
    EXPECT_EQ(r.out.substr(r.out.size() - kAbort.size()), kAbort) << sig;
    // The first match from the front is also the one at the very end, so the message was printed
    // once.
    EXPECT_EQ(r.out.find(kAbort), r.out.size() - kAbort.size()) << "message once";
    expect_cut_results(read_host_file(dir / "out/ALL.REP"));
  }
}

TEST_F(BreakTest, TheMessageGoesIntoARedirectedStandardOutput) {
  RunOptions o = options();
  o.signals = {SIGINT};
  // Standard output goes to a file here, so the signal waits for text in the results file instead:
  // the end of the line that names the third report.
  o.signal_when_file_has = {dir / "out/ALL.REP", "\\R02.TXT\r\n"};
  o.stdout_file = dir / "out/console.txt";
  RunResult r = run_calreg(o);
  EXPECT_EQ(r.status, 1);
  std::string console = read_host_file(dir / "out/console.txt");
  ASSERT_GE(console.size(), kAbort.size());
  EXPECT_EQ(console.substr(console.size() - kAbort.size()), kAbort);
  expect_cut_results(read_host_file(dir / "out/ALL.REP"));
}

TEST_F(BreakTest, SignalsIgnoredByTheCallerStayIgnored) {
  RunOptions o = options();
  // A signal ignored at the start, as nohup does with SIGHUP, must not be given a handler, or the
  // run would end early.
  o.ignored_signals = {SIGINT, SIGHUP};
  o.signals = {SIGINT, SIGHUP};
  o.signal_when_output_has = "\tR03.TXT";
  RunResult r = run_calreg(o);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out.find("abort"), std::string::npos);
  EXPECT_EQ(whole_lines(read_host_file(dir / "out/ALL.REP")), complete_run());
}

TEST(BreakWhileReading, ALongReportIsInterruptedPromptly) {
  TempDir dir;
  // A report with a multi-GiB hole: the copy reads it for seconds, and the
  // break must not wait for the end of it.
  std::string head = report_text(10);
  write_host_file(dir / "BIG.TXT", head);
  int fd = open((dir / "BIG.TXT").c_str(), O_WRONLY);
  // Extends the file to 8 GiB without writing data; the hole reads as zeros. The LL suffix
  // matters, since 8 << 30 does not fit in a 32-bit int.
  ASSERT_EQ(ftruncate(fd, 8LL << 30), 0);
  close(fd);
  RunOptions o;
  o.arguments = {"big"};
  o.directory = dir.path();
  o.environment = {{"LC_ALL", "C"}};
  o.signals = {SIGINT};
  o.signal_when_output_has = "==>";
  // The pause after the report is announced lets the reading get under way before the signal
  // arrives.
  o.signal_delay_ms = 200;
  RunResult r = run_calreg(o);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out.substr(r.out.size() - kAbort.size()), kAbort);
  EXPECT_LT(r.signal_to_exit_seconds, 1.0);
}

std::string title_line(const std::string& results) {
  return results.substr(0, results.find("\r\n"));
}

TEST(Centring, FollowsTheTerminalWidthAndIs80WithoutOne) {
  TempDir dir;
  write_host_file(dir / "B7.TXT", report_text(3));
  struct Case {
    int columns;
    std::vector<std::string> extra;
    std::string title;
  };
  const std::string t = "Calreg Curve Fit v1.00";
  // The title has 22 characters, so the left margin is (width - 22) / 2: 29 for 80 columns, 39 for
  // 100 and 9 for 40. At 20 columns this gives -1, and a single blank is expected.
  const std::vector<Case> cases = {
      {0, {}, std::string(29, ' ') + t},
      {100, {}, std::string(39, ' ') + t},
      {40, {}, std::string(9, ' ') + t},
      {20, {}, " " + t},       // a negative width: one blank, left-justified
      {100, {"/F"}, "\f" + std::string(29, ' ') + t},  // paginated: always 80
  };
  for (const auto& c : cases) {
    RunOptions o;
    o.arguments = c.extra;
    o.arguments.push_back("b7");
    o.directory = dir.path();
    o.terminal_columns = c.columns;
    RunResult r = run_calreg(o);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(title_line(read_host_file(dir / "B7.REP")), c.title) << c.columns;
    // These sequences show the cursor and reset its shape. They must come last on a terminal,
    // while output that goes elsewhere must hold no escape byte at all.
    const std::string cursor = "\x1b[?25h\x1b[0 q";
    if (c.columns > 0) {
      ASSERT_GE(r.out.size(), cursor.size());
      EXPECT_EQ(r.out.substr(r.out.size() - cursor.size()), cursor);
    } else {
      EXPECT_EQ(r.out.find('\x1b'), std::string::npos);
    }
  }
}

TEST(SummarySquare, IsTheByteFEOrUtf8ByCharacterSet) {
  TempDir dir;
  for (auto [locale, square] : {std::pair{"C", "\xFE"}, std::pair{"C.UTF-8", "\xE2\x96\xA0"}}) {
    RunOptions o;
    o.arguments = {"b7"};
    o.directory = dir.path();
    o.environment = {{"LC_ALL", locale}};
    RunResult r = run_calreg(o);
    std::string s = square;
    // Both sides are cut to 60 bytes, which takes in the first two squares whether a square is one
    // byte or three. No report b7 exists, so the status is not checked.
    EXPECT_EQ(r.out.substr(0, 60), ("\n" + s + " Generating tabular report file\n" + s +
                                    " Absorbance precision    : 3 decimal places\n" + s +
                                    " Concentration precision : 5 decimal places\n")
                                       .substr(0, 60))
        << locale;
  }
}

}  // namespace
}  // namespace calreg::testing
