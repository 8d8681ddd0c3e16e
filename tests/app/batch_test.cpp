// Whole runs in-process on the test host: report files in, the results
// file, the console and the exit status out. These pin the arithmetic to
// the last digit from report text, the failure paths of one report inside
// a batch, and the page logic as a report drives it.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <stdexcept>

#include "app/program.h"
#include "platform/text_streams.h"
#include "support/fake_host.h"
#include "support/filling_copy.h"

namespace calreg::testing {
namespace {

// The values are kept as text so that the digits reach the report exactly as a test spells them.
// The tests fill the members by position: name, concentration, absorbance.
struct Standard {
  std::string name, concentration, absorbance;
};

// Lays out one report line by fixed columns: the name from 0, the second field from 12, the third
// from 30. The resize that pads with blanks also cuts, so a name over 12 characters or a second
// field over 18 would lose its end.
std::string column_line(const std::string& name, const std::string& at12,
                        const std::string& at30) {
  std::string line = name;
  line.resize(12, ' ');
  line += at12;
  line.resize(30, ' ');
  return line + at30 + "\r\n";
}

// Builds a whole report: an operator line, the standards under the first SAMPLE line and the
// samples under the second. Samples are named S1, S2 and so on in the order of their absorbances,
// each with "1" in the DIL column.
std::string report(const std::vector<Standard>& standards,
                   const std::vector<std::string>& absorbances) {
  std::string s = "OPERATOR             A. Tester    \r\n"
                  "SAMPLE      CONC              ABS\r\n";
  for (const auto& st : standards) s += column_line(st.name, st.concentration, st.absorbance);
  s += "SAMPLE      DIL               ABS\r\n";
  s += "------------------------------------\r\n";
  int n = 0;
  for (const auto& a : absorbances) s += column_line("S" + std::to_string(++n), "1", a);
  return s;
}

// A blank and four standards, enough for a run without calibration warnings. Their fitted line is
// y = 0.04887x + 0.002, on which an absorbance of 0.300 gives 6.09227.
const std::vector<Standard> kFive = {{"BLANK", "0.000", "0.000"},
                                     {"STANDARD 1", "1.000", "0.052"},
                                     {"STANDARD 2", "2.000", "0.101"},
                                     {"STANDARD 3", "5.000", "0.248"},
                                     {"STANDARD 4", "10.000", "0.490"}};

class BatchTest : public ::testing::Test {
 protected:
  // Puts the program's name in front, as a command line would carry it, and returns the exit
  // status. The host stays the same between runs of one test, so files and console text carry
  // over.
  int run(std::vector<std::string> args) {
    args.insert(args.begin(), "calreg");
    return run_program(host, args);
  }
  std::string results(const std::string& name = "B7.REP") {
    return host.read_file(host.c_path("WORK/" + name));
  }
  void put(const std::string& name, const std::string& text) {
    host.write_file(host.c_path("WORK/" + name), text);
  }
  // Spells a tabular sample row as the writer lays it out: the name with the blanks of its 12
  // report columns, the absorbance right-aligned in 10 and the concentration in 11. "0.150" gets
  // five blanks before it and "2.82540" four.
  static std::string sample_row(const std::string& name, const std::string& abs,
                                const std::string& conc) {
    std::string n = name;
    n.resize(12, ' ');
    // The min keeps the unsigned subtraction from wrapping when a number is wider than its field:
    // "0.150000006" has 11 characters and gets no blanks.
    std::string a(10 - std::min<std::size_t>(10, abs.size()), ' ');
    std::string c(11 - std::min<std::size_t>(11, conc.size()), ' ');
    return n + "\t\t" + a + abs + "\t" + c + conc + "\r\n";
  }
  FakeHost host;
};

TEST_F(BatchTest, EquationLinesToTheLastDigit) {
  struct Case {
    std::vector<Standard> standards;
    std::vector<std::string> switches;
    std::string sample, equation, row;
  };
  // In the first case the slope is 0.42 / 8 = 0.0525 and the intercept 0.106667 - 0.105 =
  // 0.001667, printed as 0.002. The sample gives (0.150 - 0.001667) / 0.0525 = 2.82540; the
  // printed intercept would give 2.81905, so the row shows that unrounded values are used. The
  // fourth case pins the minus sign of an intercept that prints as zero, the fifth a falling line.
  // In the last, /P9 widens the absorbance and the intercept and leaves the slope and the
  // concentration at five decimals.
  const std::vector<Case> cases = {
      {{{"BLANK", "0.000", "0.000"}, {"STANDARD 1", "2.000", "0.110"}, {"STANDARD 2", "4.000", "0.210"}},
       {}, "0.150", "y = 0.05250x + 0.002 (r = 0.99962)", sample_row("S1", "0.150", "2.82540")},
      {kFive, {}, "0.300", "y = 0.04887x + 0.002 (r = 0.99997)", sample_row("S1", "0.300", "6.09227")},
      {{{"BLANK", "0.000", "0.000"}, {"STANDARD 1", "1.000", "0.100"}},
       {}, "0.050", "y = 0.10000x + 0.000 (r = 1.00000)", sample_row("S1", "0.050", "0.50000")},
      {{{"BLANK", "0.000", "0.000"}, {"STANDARD 1", "7.000", "0.333"}},
       {}, "0.100", "y = 0.04757x - 0.000 (r = 1.00000)", sample_row("S1", "0.100", "2.10210")},
      {{{"BLANK", "1.000", "0.000"}, {"STANDARD 1", "2.000", "-0.100"}},
       {}, "-0.050", "y = -0.10000x + 0.100 (r = -1.00000)", sample_row("S1", "-0.050", "1.50000")},
      {kFive, {"/P9"}, "0.150", "y = 0.04887x + 0.002263805 (r = 0.99997)",
       sample_row("S1", "0.150000006", "3.02297")},
  };
  for (const auto& c : cases) {
    put("B7.TXT", report(c.standards, {c.sample}));
    std::vector<std::string> args = c.switches;
    args.push_back("b7");
    ASSERT_EQ(run(args), 0) << host.err;
    std::string r = results();
    // The line ends around the text pin the whole line and the empty line after it, so nothing may
    // follow the correlation.
    EXPECT_NE(r.find("\r\nThe equation for the " + std::to_string(c.standards.size()) +
                     "-point curve is " + c.equation + "\r\n\r\n"),
              std::string::npos)
        << c.equation << "\n" << r;
    EXPECT_NE(r.find(c.row), std::string::npos) << c.row << "\n" << r;
  }
}

TEST_F(BatchTest, MissingCalibrationLinesWarnAndTheRunGoesOn) {
  struct Case {
    std::vector<Standard> standards;
    std::string warnings, equation;
  };
  const std::string few = "\a\t   >>> WARNING: Less than 5 standards!\n";
  const std::string none = "\a\t   >>> WARNING: Insufficient data for linear regression!\n";
  const std::vector<Case> cases = {
      {kFive, "", "5-point curve is y = 0.04887x"},
      {{kFive[0], kFive[1], kFive[2], kFive[4]}, few, "3-point curve is y = 0.05050x"},
      {{kFive[0]}, few + none, "No line could be fitted through the 1-point calibration."},
      {{kFive[1], kFive[2]}, few + none, "No line could be fitted through the 0-point calibration."},
  };
  for (const auto& c : cases) {
    host.err.clear();
    put("B7.TXT", report(c.standards, {"0.100"}));
    ASSERT_EQ(run({"b7"}), 0);
    EXPECT_EQ(host.err.substr(host.err.find("kind.\n") + 6), c.warnings);
    EXPECT_NE(results().find(c.equation), std::string::npos) << c.equation;
    EXPECT_NE(results().find("\r\nEnd of report.\r\n"), std::string::npos);
  }
}

TEST_F(BatchTest, SectionLinesDecideWhatIsRead) {
  // One SAMPLE line: the calibration is read, there is no sample table.
  put("B7.TXT", "SAMPLE\r\nBLANK       0.000\r\nSTANDARD 1  1.000             0.100\r\nS1 0.1\r\n");
  ASSERT_EQ(run({"b7"}), 0);
  std::string r = results();
  EXPECT_NE(r.find("2-point curve"), std::string::npos);
  EXPECT_EQ(r.find("Sample\t"), std::string::npos);
  EXPECT_EQ(r.substr(r.size() - 18), "\r\nEnd of report.\r\n");

  // No SAMPLE line: the header may come from anywhere, no calibration.
  put("B7.TXT", "BLANK       0.000\r\nwhere BATCH was      LOT-9       \r\n");
  host.err.clear();
  ASSERT_EQ(run({"b7"}), 0);
  r = results();
  EXPECT_NE(r.find("BATCH      : LOT-9       \r\n"), std::string::npos) << r;
  EXPECT_NE(r.find("No line could be fitted through the 0-point calibration."), std::string::npos);
  EXPECT_EQ(r.find("Sample\t"), std::string::npos);
  EXPECT_NE(host.err.find("Insufficient data"), std::string::npos);
}

TEST_F(BatchTest, LineEndsAndStrayBytesDoNotChangeTheResults) {
  std::string clean = report(kFive, {"0.150", "0.300", "0.010"});
  put("B7.TXT", clean);
  ASSERT_EQ(run({"b7"}), 0);
  // The later comparisons take in the whole file, the REPORT TIME line included, so they rely on
  // the host's clock giving the same time in each run.
  const std::string expected = results();

  auto replace_all = [](std::string s, const std::string& from, const std::string& to) {
    // The search goes on after the inserted text, so a replacement that contains what it replaces
    // is not found again.
    for (std::size_t p = 0; (p = s.find(from, p)) != std::string::npos; p += to.size())
      s.replace(p, from.size(), to);
    return s;
  };
  std::string bare_lf = replace_all(clean, "\r\n", "\n");
  // The string with the stray bytes is given its length, 18, because it holds a NUL that would
  // otherwise end it: one ESC, 15 characters of text, the NUL and Ctrl-Z. "S\x7f" and "2" are
  // separate literals because the 2 would otherwise be read as part of the hexadecimal escape.
  const std::vector<std::string> variants = {
      bare_lf,
      replace_all(clean, "\r\n", "\n\r"),
      "\n" + bare_lf,  // a leading LF: an empty first line
      // NUL, Ctrl-Z, DEL, a printer escape's ESC.
      replace_all(replace_all(clean, "SAMPLE      DIL", std::string("\x1bSAMPLE      DIL\x00\x1a", 18)),
                  "S2", "S\x7f" "2"),
  };
  for (const auto& text : variants) {
    put("B7.TXT", text);
    ASSERT_EQ(run({"b7"}), 0);
    EXPECT_EQ(results(), expected);
  }
}

// A character outside ASCII keeps its column, shown as "?": the results
// change only where it stood.
TEST_F(BatchTest, BytesAboveAsciiChangeOnlyWhereTheyStand) {
  std::string clean = report(kFive, {"0.150", "0.300", "0.010"});
  put("B7.TXT", clean);
  ASSERT_EQ(run({"b7"}), 0);
  std::string expected = results();
  const std::string row = sample_row("S2", "0.300", "6.09227");
  expected.replace(expected.find(row), row.size(), sample_row("S\?\?", "0.300", "6.09227"));

  std::string odd = clean;
  // Four bytes replace four, the digit and one blank making way for the two odd ones, so the
  // dilution and the absorbance stay in their columns.
  odd.replace(odd.find("S2  "), 4, "S\x80\xff ");  // two bytes that are no UTF-8
  put("B7.TXT", odd);
  ASSERT_EQ(run({"b7"}), 0);
  EXPECT_EQ(results(), expected);
}

TEST_F(BatchTest, AnEmptyReportStillGetsItsBlock) {
  put("B7.TXT", "");
  ASSERT_EQ(run({"b7"}), 0);
  std::string r = results();
  EXPECT_NE(r.find("OPERATOR   : \r\n"), std::string::npos);
  EXPECT_NE(r.find("No line could be fitted through the 0-point calibration."), std::string::npos);
  EXPECT_EQ(r.substr(r.size() - 18), "\r\nEnd of report.\r\n");
}

TEST_F(BatchTest, PagesFollowTheCountedLines) {
  std::vector<std::string> sixty(60, "0.100");
  put("B7.TXT", report(kFive, sixty));
  ASSERT_EQ(run({"/F", "b7"}), 0);
  std::string r = results();
  // The search starts at 1 because a paginated report opens with a form feed of its own.
  std::size_t second_page = r.find("\f", 1);
  ASSERT_NE(second_page, std::string::npos);
  std::string first = r.substr(0, second_page), rest = r.substr(second_page);
  // Counts lines that begin with S and a digit. The digit test leaves out the headings "Sample"
  // and "Standard" and the STANDARD rows.
  auto rows = [](const std::string& s) {
    std::size_t n = 0;
    for (std::size_t p = 0; (p = s.find("\r\nS", p)) != std::string::npos; ++p)
      n += std::isdigit(static_cast<unsigned char>(s[p + 3])) ? 1 : 0;
    return n;
  };
  // The heading, the standards and the lines between them and the samples use up part of the first
  // page, which leaves room for 32 rows; the other 28 of the 60 go on the second.
  EXPECT_EQ(rows(first), 32u);
  EXPECT_EQ(rest.substr(0, rest.find("\r\n") + 2), "\fFILE: C:\\WORK\\B7.TXT\r\n");
  EXPECT_NE(rest.find("Calc. Conc (mg/L)\t\tPage 2\r\n"), std::string::npos);
  EXPECT_EQ(rows(rest), 28u);
  // One character more than the 18 of the end line: a paginated results file closes with a form
  // feed.
  EXPECT_EQ(rest.substr(rest.size() - 19), "\r\nEnd of report.\r\n\f");
}

// A host whose open of one name fails as an unreadable file would.
class UnreadableHost : public FakeHost {
 public:
  std::string refused;
  std::unique_ptr<File> open_read(std::string_view name) override {
    if (name == refused) {
      // The error number must be set before the null return, since the message on the console
      // takes its "Permission denied" from it.
      set_error_number(EACCES);
      return nullptr;
    }
    return FakeHost::open_read(name);
  }
};

TEST(BatchFailures, AnUnreadableReportEndsTheRunAndEarlierBlocksSurvive) {
  UnreadableHost host;
  host.write_file(host.c_path("WORK/A.TXT"), report(kFive, {"0.100"}));
  host.write_file(host.c_path("WORK/B.TXT"), report(kFive, {"0.100"}));
  host.refused = "C:\\WORK\\B.TXT";
  EXPECT_EQ(run_program(host, {"calreg", "*.txt", "all"}), 1);
  const std::string message = "\n\aC:\\WORK\\B.TXT: Permission denied\n";
  EXPECT_EQ(host.err.substr(host.err.size() - message.size()), message);
  std::string r = host.read_file(host.c_path("WORK/ALL.REP"));
  // A report that cannot be opened must not leave even its heading in the results.
  EXPECT_EQ(r.find("B.TXT"), std::string::npos);
  EXPECT_EQ(r.substr(r.size() - 18), "\r\nEnd of report.\r\n");
  // No copy left behind.
  EXPECT_FALSE(host.exists(host.c_path("WORK/CALRE0.$$$")));
}

// A host on which no directory can hold a temporary copy.
class NoTemporaryHost : public FakeHost {
 public:
  NameStatus query_name(std::string_view name) override {
    // Matches the temporary files' names in whatever directory they are tried, so no candidate can
    // be used.
    if (name.find("CALRE") != std::string_view::npos) return NameStatus::path_missing;
    return FakeHost::query_name(name);
  }
};

TEST(BatchFailures, NoTemporaryNameSkipsTheContentButNotTheEndLine) {
  NoTemporaryHost host;
  host.write_file(host.c_path("WORK/B7.TXT"), report(kFive, {"0.100"}));
  EXPECT_EQ(run_program(host, {"calreg", "b7"}), 0);
  EXPECT_EQ(host.read_file(host.c_path("WORK/B7.REP")), "\r\nEnd of report.\r\n");
  // The calibration was not read at all, so its warnings must not appear either.
  EXPECT_EQ(host.err.find("WARNING"), std::string::npos);
}

TEST(BatchFailures, TemporaryDirectoriesAreTriedInOrder) {
  FakeHost host;
  host.write_file(host.c_path("WORK/B7.TXT"), report(kFive, {"0.100"}));
  host.make_directory(host.c_path("TEMPDIR"));
  // TMP names a directory that does not exist, so the run has to move on to TEMP.
  host.env["TMP"] = "C:\\MISSING";
  host.env["TEMP"] = "C:\\TEMPDIR";
  // A planted link at the first name is never written through.
  host.write_file(host.c_path("victim"), "precious");
  std::filesystem::create_symlink(host.c_path("victim"), host.c_path("TEMPDIR/CALRE0.$$$"));
  EXPECT_EQ(run_program(host, {"calreg", "b7"}), 0) << host.err;
  EXPECT_EQ(host.read_file(host.c_path("victim")), "precious");
  EXPECT_NE(host.read_file(host.c_path("WORK/B7.REP")).find("5-point curve"), std::string::npos);
  // The run must remove its own temporary copy but leave the planted link, which it did not
  // create.
  EXPECT_FALSE(host.exists(host.c_path("TEMPDIR/CALRE1.$$$")));
  EXPECT_TRUE(std::filesystem::is_symlink(host.c_path("TEMPDIR/CALRE0.$$$")));
}

// A host whose clock fails, as a library may, from the `fail_at`th reading
// of it on (the heading of that report).
class FailingClockHost : public FakeHost {
 public:
  int fail_at = 2;
  LocalTime local_time() override {
    if (++readings_ >= fail_at) throw std::length_error("clock: no time to tell");
    return FakeHost::local_time();
  }

 private:
  int readings_ = 0;
};

// A library's exception in a long report, whose copy a thread still makes
// while the analysis reads it, ends the run as any fatal error does: its
// name and the library's text, status 1, the blocks before it whole, none
// of its own, and no copy left. It once left the copy pointing at the
// analysis's finished frame and ended in an abort or a crash.
TEST(BatchFailures, ALibraryErrorInALongReportEndsTheRunLikeAFatalError) {
  FailingClockHost host;
  host.write_file(host.c_path("WORK/A.TXT"), report(kFive, {"0.100"}));
  host.write_file(host.c_path("WORK/B.TXT"),
                  report(kFive, std::vector<std::string>(100000, "0.100")));
  EXPECT_EQ(run_program(host, {"calreg", "--stats", "*.txt", "all"}), 1);
  const std::string message = "\n\aC:\\WORK\\B.TXT: clock: no time to tell\n";
  ASSERT_GE(host.err.size(), message.size());
  EXPECT_EQ(host.err.substr(host.err.size() - message.size()), message);
  std::string r = host.read_file(host.c_path("WORK/ALL.REP"));
  EXPECT_NE(r.find("A.TXT"), std::string::npos);
  EXPECT_EQ(r.find("B.TXT"), std::string::npos);
  EXPECT_EQ(r.substr(r.size() - 18), "\r\nEnd of report.\r\n");
  EXPECT_FALSE(host.exists(host.c_path("WORK/CALRE0.$$$")));
}

// A results file whose old content cannot be emptied (as a failing disk
// would refuse it): written through a descriptor of its own, written by a
// writer thread or in place, as asked.
class UnemptiableFile : public File {
 public:
  // Takes over the descriptor and closes it at the end. The host is held by reference and must
  // outlive the file.
  UnemptiableFile(int fd, Host& host, bool detached) : fd_(fd), host_(host), detached_(detached) {}
  ~UnemptiableFile() override { close(); }
  long read(void*, std::size_t) override { return -1; }
  bool write(const void* data, std::size_t size) override {
    return write_detached(data, size) == 0;
  }
  bool write_at_exit(const void* data, std::size_t size) override { return write(data, size); }
  bool rewind() override { return false; }
  // Cutting back works, as it may when the emptying failed for a while.
  bool cut(std::uint64_t size) override {
    const off_t at = static_cast<off_t>(size);
    // Cutting alone would leave the write position beyond the new end, and the next write would
    // then leave a gap of zeros; the seek moves it back.
    return ::ftruncate(fd_, at) == 0 && ::lseek(fd_, at, SEEK_SET) == at;
  }
  bool writes_detached() const override { return detached_; }
  // Returns the error instead of setting it on the host, because a writer thread may be the
  // caller; note_detached_error passes it on later. A short write counts as EIO.
  int write_detached(const void* data, std::size_t size) override {
    return ::write(fd_, data, size) == static_cast<ssize_t>(size) ? 0 : EIO;
  }
  void note_detached_error(int error) override { host_.set_error_number(error); }
  int empty_claimed() override { return EIO; }
  bool close() override {
    if (fd_ >= 0) ::close(fd_);
    // Makes a second close do nothing, as when the destructor follows an explicit one.
    fd_ = -1;
    return true;
  }
  FileIdentity identity() const override {
    struct stat status;
    if (fstat(fd_, &status) != 0) return {};
    return {static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino)};
  }

 private:
  int fd_;
  Host& host_;
  bool detached_;
};

// The results file comes from there; a report can be made unreadable, or
// its opening can meet a user's break.
class UnemptiableHost : public FakeHost {
 public:
  bool detached = true;
  bool copy_fills = false;  // a long report's copy fills its disk
  std::string refused;
  std::string broken_at;
  std::unique_ptr<File> create_new(std::string_view name) override {
    std::unique_ptr<File> file = FakeHost::create_new(name);
    return copy_fills ? filling_copy(std::move(file), 1u << 20) : std::move(file);
  }
  std::unique_ptr<File> create(std::string_view name) override {
    // Opens without O_CREAT or O_TRUNC: an existing file keeps its content, and a missing one
    // falls through to the ordinary create.
    int fd = ::open(host_path(name).c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) return FakeHost::create(name);
    return std::make_unique<UnemptiableFile>(fd, *this, detached);
  }
  std::unique_ptr<File> open_read(std::string_view name) override {
    if (name == refused) {
      set_error_number(EACCES);
      return nullptr;
    }
    // The break is raised while the report is being opened, and the open itself still succeeds, so
    // the run has to notice the flag by itself.
    if (name == broken_at) break_flag = true;
    return FakeHost::open_read(name);
  }
};

// An old results file that cannot be emptied is told as a results file
// that cannot be opened, once the run writes into it: status 1, nothing
// written, the old content whole and the file kept, whatever else ends the
// run. A run that writes nothing into it never tries, and tells only what
// ended it.
TEST(BatchFailures, AResultsFileThatCannotBeEmptiedKeepsItsOldContent) {
  struct Case {
    const char* what;
    bool detached;
    std::string pattern, refused, broken_at;
    std::string before;  // told before the emptying's message, or alone
    bool emptying_tried;
    bool long_report = false;  // copied by a thread while read; its copy fails
  };
  const std::string a = "C:\\WORK\\A.TXT";
  const Case cases[] = {
      {"one report", true, "a", "", "", "", true},
      {"emptied in place", false, "a", "", "", "", true},
      {"nothing matched", true, "none*.txt", "", "",
       "\n\aC:\\WORK\\NONE*.TXT: No such file or directory\n", false},
      {"a fatal error", true, "a", a, "", "\n\aC:\\WORK\\A.TXT: Permission denied\n", false},
      {"a break", true, "a", "", a, "", false},
      {"a long report whose copy fails", true, "a", "", "",
       "\n\aError writing temporary file!\n\n", true, true},
  };
  const std::string old = "yesterday's results\r\n" + std::string(200000, 'x');
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    UnemptiableHost host;
    host.detached = c.detached;
    host.refused = c.refused;
    host.broken_at = c.broken_at;
    host.copy_fills = c.long_report;
    std::vector<std::string> samples(c.long_report ? 100000 : 1, "0.100");
    host.write_file(host.c_path("WORK/A.TXT"), report(kFive, samples));
    host.write_file(host.c_path("WORK/OLD.REP"), old);
    EXPECT_EQ(run_program(host, {"calreg", c.pattern, "old"}), 1);
    const std::string told = "\n\aC:\\WORK\\OLD.REP: " + host.error_text(EIO) + "\n";
    EXPECT_NE(host.err.find(c.before + (c.emptying_tried ? told : "")), std::string::npos)
        << host.err;
    EXPECT_EQ(host.err.find(told) != std::string::npos, c.emptying_tried) << host.err;
    EXPECT_EQ(host.err.find("Insufficient disk space!"), std::string::npos) << host.err;
    EXPECT_NE(host.out.find("Processing"), std::string::npos) << host.out;
    EXPECT_EQ(host.out.find("User-requested abort.") != std::string::npos,
              !c.broken_at.empty())
        << host.out;
    ASSERT_TRUE(host.exists(host.c_path("WORK/OLD.REP")));
    EXPECT_TRUE(host.read_file(host.c_path("WORK/OLD.REP")) == old);
  }
}

// A results file on a disk with room for `room` bytes: a write that does
// not fit writes what does, then fails, as a full disk does. Cutting is the
// real file's own.
class FillingResults final : public ForwardingFile {
 public:
  FillingResults(std::unique_ptr<File> file, std::size_t room)
      : ForwardingFile(std::move(file)), room_(room) {}
  bool write(const void* data, std::size_t size) override {
    return write_detached(data, size) == 0;
  }
  bool write_at_exit(const void* data, std::size_t size) override { return write(data, size); }
  int write_detached(const void* data, std::size_t size) override {
    std::size_t fits = written_ < room_ ? room_ - written_ : 0;
    std::size_t part = size < fits ? size : fits;
    if (part > 0 && ForwardingFile::write_detached(data, part) != 0) return EIO;
    written_ += part;
    return part == size ? 0 : ENOSPC;
  }
  bool cut(std::uint64_t size) override {
    if (!ForwardingFile::cut(size)) return false;
    written_ = size;
    return true;
  }

 private:
  std::size_t room_;
  std::size_t written_ = 0;
};

// The results disk fills while a long report's copy is still being made,
// and then that copy fails too. Where the disk filled before the report's
// block began, the blocks before it are not all there: the full disk is
// told and the file goes, never padded with zeros. Where it filled inside
// the report's block, taking the report back leaves exactly the blocks
// before it.
TEST(BatchFailures, AResultsDiskThatFillsBeforeALongReportIsTakenBackIsNeverPadded) {
  class FillingHost : public FakeHost {
   public:
    std::size_t results_room = 0;
    std::unique_ptr<File> create(std::string_view name) override {
      std::unique_ptr<File> file = FakeHost::create(name);
      if (!file || results_room == 0) return file;
      return std::make_unique<FillingResults>(std::move(file), results_room);
    }
    std::unique_ptr<File> create_new(std::string_view name) override {
      return filling_copy(FakeHost::create_new(name), 1u << 20);
    }
  };
  const std::vector<std::string> rows(2000, "0.100");
  const std::vector<std::string> long_rows(100000, "0.100");
  auto make_reports = [&](FillingHost& host, bool with_long_report) {
    for (const char* name : {"A.TXT", "B.TXT", "C.TXT"})
      host.write_file(host.c_path(std::string("WORK/") + name), report(kFive, rows));
    if (with_long_report) host.write_file(host.c_path("WORK/Z.TXT"), report(kFive, long_rows));
  };
  FillingHost first;
  make_reports(first, false);
  ASSERT_EQ(run_program(first, {"calreg", "*.TXT", "all"}), 0) << first.err;
  const std::string before = first.read_file(first.c_path("WORK/ALL.REP"));
  ASSERT_GT(before.size() % kTextBlockSize, 10u);  // the last block of them is in the buffer

  struct Case {
    const char* what;
    std::size_t room;
    bool disk_full;
  };
  const Case cases[] = {
      {"filled before the long report", before.size() - 10, true},
      {"filled inside the long report", before.size() + 200000, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FillingHost host;
    make_reports(host, true);
    host.results_room = c.room;
    EXPECT_EQ(run_program(host, {"calreg", "*.TXT", "all"}), 1);
    EXPECT_NE(host.err.find("\n\aError writing temporary file!\n"), std::string::npos) << host.err;
    EXPECT_EQ(host.err.find("Insufficient disk space!") != std::string::npos, c.disk_full)
        << host.err;
    const std::string results = host.c_path("WORK/ALL.REP");
    if (c.disk_full) {
      EXPECT_FALSE(host.exists(results));
      if (host.exists(results)) {
        EXPECT_EQ(host.read_file(results).find('\0'), std::string::npos);
      }
    } else {
      ASSERT_TRUE(host.exists(results));
      EXPECT_TRUE(host.read_file(results) == before);
    }
  }
}

}  // namespace
}  // namespace calreg::testing
