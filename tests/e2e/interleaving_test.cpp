// Moments that other runs and signals meet only now and then, forced on
// the real binary by a library preloaded into it: another run removes or
// replaces the results file just before this one locks it; a break comes
// while a report's block is being written, to a file or to a pipe; a break
// comes in the program's first moments.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/numbered_report.h"
#include "support/run_binary.h"
#include "support/text_search.h"

namespace calreg::testing {
namespace {

namespace fs = std::filesystem;

const std::string kAbort = "\nUser-requested abort.  Program aborting ...\n";
const std::string kCutOff = "*** Report cut off by a user break ***\r\n";

bool ends_with(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

class InterleavingTest : public ::testing::Test {
 protected:
  // A run with the interposer preloaded and `asked` in its environment.
  RunOptions options(std::vector<std::string> arguments,
                     std::map<std::string, std::string> asked = {}) {
    RunOptions o;
    o.arguments = std::move(arguments);
    o.directory = dir.path();
    o.environment = {{"LC_ALL", "C"},
                     {"TMP", dir.path()},
                     {"LD_PRELOAD", CALREG_INTERPOSER},
                     // An address-sanitized program would refuse a library
                     // loaded before its runtime.
                     {"ASAN_OPTIONS", "verify_asan_link_order=0"}};
    for (auto& [name, value] : asked) o.environment[name] = value;
    return o;
  }
  TempDir dir;
};

// Another run takes the results file away (nothing matched for it), or
// makes a new one there, after this run opened it and before it locks it.
// The run opens the name again and writes its results where the name
// leads; a name that changes before every lock is another run's, and the
// run stops as if that run held it.
TEST_F(InterleavingTest, AResultsFileThatChangesBeforeTheLockIsOpenedAgain) {
  write_host_file(dir / "R.TXT", kSmallReport);
  struct Case {
    const char* what;
    bool written;  // else refused as another run's
  };
  const Case cases[] = {{"remove", true}, {"replace", true}, {"replace_each", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    write_host_file(dir / "OUT.REP", "an earlier run's results\r\n");
    RunResult r = run_calreg(options(
        {"R.TXT", "OUT.REP"},
        {{"CALREG_INTERPOSE_LOCK", c.what}, {"CALREG_INTERPOSE_LOCK_PATH", dir / "OUT.REP"}}));
    ASSERT_TRUE(fs::exists(dir / "OUT.REP"));
    std::string results = read_host_file(dir / "OUT.REP");
    if (c.written) {
      EXPECT_EQ(r.status, 0) << r.err;
      EXPECT_TRUE(ends_with(results, "\r\nEnd of report.\r\n")) << results;
      EXPECT_EQ(results.find("another run's"), std::string::npos);
    } else {
      EXPECT_EQ(r.status, 1);
      EXPECT_NE(r.err.find("OUT.REP is being written by another run."), std::string::npos)
          << r.err;
      EXPECT_EQ(results, "another run's results\n");
      EXPECT_EQ(r.out.find("Processing"), std::string::npos);
    }
  }
}

// Reads a FIFO to its end on a thread, while the run writes it.
class FifoReader {
 public:
  explicit FifoReader(const std::string& path) {
    fd_ = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    thread_ = std::thread([this] {
      char buffer[65536];
      for (;;) {
        pollfd wanted{fd_, POLLIN, 0};
        poll(&wanted, 1, 20);
        ssize_t got = ::read(fd_, buffer, sizeof buffer);
        if (got > 0) {
          text.append(buffer, static_cast<std::size_t>(got));
        } else if (done_) {
          return;
        }
      }
    });
  }
  // Everything the run wrote, once it has ended.
  std::string finish() {
    done_ = true;
    thread_.join();
    close(fd_);
    return text;
  }
  bool is_open() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
  std::atomic<bool> done_{false};
  std::thread thread_;
  std::string text;
};

// The break comes while the second report is being read, its copy
// complete and its rows on their way to the results. A results file is
// cut back to the first block, exactly as a run of that report alone
// writes it. A pipe cannot be cut back: while nothing of the report has
// gone to it, it gets the first block alone; once some has, a last line
// that says the report was cut off follows what it took.
TEST_F(InterleavingTest, ABreakTakesBackTheReportInProgress) {
  write_host_file(dir / "R000.TXT", numbered_report("R000", 3000));
  write_host_file(dir / "R001.TXT", numbered_report("R001", 20000));
  ASSERT_EQ(mkfifo((dir / "PIPE.REP").c_str(), 0644), 0);
  struct Case {
    std::string output;
    std::vector<std::string> switches;
    int signal;
    const char* at_row;  // the break comes when the copy's read reaches it
    bool cut_off_line;
  };
  const Case cases[] = {
      {"ALL", {}, SIGINT, "001000", false},      {"ALL", {}, SIGINT, "005000", false},
      {"ALL", {"/C"}, SIGTERM, "005000", false}, {"ALL", {"/F"}, SIGHUP, "005000", false},
      {"PIPE.REP", {}, SIGINT, "001000", false}, {"PIPE.REP", {}, SIGINT, "005000", true},
      {"PIPE.REP", {"/F"}, SIGHUP, "005000", true},
  };
  for (const Case& c : cases) {
    const bool pipe = c.output == "PIPE.REP";
    const bool csv = c.switches == std::vector<std::string>{"/C"};
    SCOPED_TRACE(::testing::Message() << c.output << (c.switches.empty() ? "" : " " + c.switches[0])
                                      << ", signal " << c.signal << " at row " << c.at_row);
    std::vector<std::string> arguments = c.switches;
    arguments.insert(arguments.end(), {"R000.TXT", "ONE"});
    RunResult alone = run_calreg(options(arguments));
    ASSERT_EQ(alone.status, 0) << alone.err;
    std::string first = mask_report_time(read_host_file(dir / (csv ? "ONE.CSV" : "ONE.REP")));
    if (!first.empty() && first.back() == '\f') first.pop_back();  // the run's last form feed

    arguments = c.switches;
    arguments.insert(arguments.end(), {"R*.TXT", c.output});
    std::optional<FifoReader> reader;
    if (pipe) reader.emplace(dir / "PIPE.REP");
    // In the copy only: the report's own lines end in a bare LF.
    RunResult r = run_calreg(
        options(arguments, {{"CALREG_INTERPOSE_BREAK_ON_READ", "\r\nR001-" + std::string(c.at_row) + " "},
                            {"CALREG_INTERPOSE_SIGNAL", std::to_string(c.signal)}}));
    std::string results = pipe ? reader->finish()
                               : read_host_file(dir / (csv ? "ALL.CSV" : "ALL.REP"));
    results = mask_report_time(results);
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(ends_with(r.out, kAbort)) << r.out;
    EXPECT_TRUE(copies_in(dir.path()).empty());
    if (!c.cut_off_line) {
      EXPECT_TRUE(results == first) << results.size() << " bytes, " << first.size() << " alone";
      continue;
    }
    ASSERT_TRUE(ends_with(results, "\r\n" + kCutOff))
        << results.substr(results.size() > 300 ? results.size() - 300 : 0);
    EXPECT_EQ(results.compare(0, first.size(), first), 0);
    EXPECT_NE(results.find("\r\nR001-000000 "), std::string::npos);
    EXPECT_EQ(results.find(kCutOff), results.size() - kCutOff.size());
  }
}

// A break that comes while the program is still setting itself up (here
// when it first asks for the locale) ends the run as any other break:
// the message and status 1, not a death by the signal, and nothing made.
TEST_F(InterleavingTest, ABreakInTheFirstMomentsEndsTheRunAsAnyBreak) {
  write_host_file(dir / "R.TXT", kSmallReport);
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(sig);
    RunResult r = run_calreg(
        options({"R.TXT", "OUT.REP"}, {{"CALREG_INTERPOSE_BREAK_AT_LOCALE", std::to_string(sig)}}));
    EXPECT_EQ(r.killed_by, 0);
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(ends_with(r.out, kAbort)) << r.out;
    EXPECT_FALSE(fs::exists(dir / "OUT.REP"));
  }
}

}  // namespace
}  // namespace calreg::testing
