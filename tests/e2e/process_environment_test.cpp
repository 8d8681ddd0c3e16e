// What the process's surroundings can do to a run, seen from outside: a
// file-size limit, a results pipe whose reader stalls while a break comes,
// and a full disk at the moment of a break. Each ends with a message and
// status 1, and never with a results file cut without a word.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

#include "support/run_binary.h"
#include "support/text_search.h"

namespace calreg::testing {
namespace {

namespace fs = std::filesystem;

const std::string kAbort = "\nUser-requested abort.  Program aborting ...\n";
const std::string kDiskFull = "\n\aInsufficient disk space!\n";

bool ends_with(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

std::string report_name(int i) {
  char name[16];
  std::snprintf(name, sizeof name, "R%03d.TXT", i);
  return name;
}

// A report with a hole of several GiB: copying it takes seconds, so a
// break sent while it is read lands there, with the blocks before it
// still in the results buffer.
void write_slow_report(const std::string& path) {
  write_host_file(path, kSmallReport);
  int fd = open(path.c_str(), O_WRONLY);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(ftruncate(fd, 8LL << 30), 0);
  close(fd);
}

class ProcessEnvironmentTest : public ::testing::Test {
 protected:
  RunOptions options(std::vector<std::string> args) {
    RunOptions o;
    o.arguments = std::move(args);
    o.directory = dir.path();
    o.environment = {{"LC_ALL", "C"}, {"TMP", dir.path()}};
    return o;
  }
  // A hundred copies of the example report, and their whole run's results
  // (time masked), for runs short of memory.
  std::string hundred_reports() {
    const std::string report =
        read_host_file(std::string(CALREG_SOURCE_DIR) + "/examples/PB1003.TXT");
    for (int i = 0; i < 100; ++i) write_host_file(dir / report_name(i), report);
    RunResult whole = run_calreg(options({"*.TXT", "ALL.REP"}));
    EXPECT_EQ(whole.status, 0);
    return mask_report_time(read_host_file(dir / "ALL.REP"));
  }
  TempDir dir;
};

// A file-size limit with SIGXFSZ at its default: the write fails instead
// of the process dying. On the results file that is a full disk; on the
// copy it is the copy's write error. Either way no copy is left.
TEST_F(ProcessEnvironmentTest, AFileSizeLimitIsAWriteErrorNotADeath) {
  const std::string report = read_host_file(std::string(CALREG_SOURCE_DIR) + "/examples/PB1003.TXT");
  for (int i = 0; i < 100; ++i) write_host_file(dir / report_name(i), report);

  RunOptions results = options({"*.TXT", "ALL.REP"});
  results.file_size_limit = 16 * 1024;
  RunResult r = run_calreg(results);
  EXPECT_EQ(r.killed_by, 0);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find(kDiskFull), std::string::npos);
  EXPECT_FALSE(fs::exists(dir / "ALL.REP"));
  EXPECT_TRUE(copies_in(dir.path()).empty());

  std::string big = report;
  while (big.size() < 64 * 1024) big += "S-FILLER    1    1            0.150\n";
  write_host_file(dir / "BIG.TXT", big);
  RunOptions copy = options({"BIG", "BIG.REP"});
  copy.file_size_limit = 16 * 1024;
  r = run_calreg(copy);
  EXPECT_EQ(r.killed_by, 0);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("\n\aError writing temporary file!\n"), std::string::npos) << r.err;
  EXPECT_TRUE(copies_in(dir.path()).empty());
}

// The reading end of a FIFO held open but never read: writes to it wait.
// Closed when the test says so, or after a while, so that a run that does
// not hear the break still ends.
class StalledReader {
 public:
  StalledReader(const std::string& path, int capacity) {
    fd_ = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (capacity > 0) fcntl(fd_, F_SETPIPE_SZ, capacity);
    guard_ = std::thread([this] {
      auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
      while (!done_ && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      close(fd_);
    });
  }
  ~StalledReader() {
    done_ = true;
    guard_.join();
  }
  bool is_open() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
  std::atomic<bool> done_{false};
  std::thread guard_;
};

// A break while the results write waits for a reader that does not read
// ends the run at once, with the break's message and status.
TEST_F(ProcessEnvironmentTest, ABreakEndsAWriteThatWaits) {
  for (int i = 0; i < 300; ++i) write_host_file(dir / report_name(i), kSmallReport);
  ASSERT_EQ(mkfifo((dir / "OUT.REP").c_str(), 0644), 0);
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(sig);
    StalledReader reader(dir / "OUT.REP", 4096);
    ASSERT_TRUE(reader.is_open());
    RunOptions o = options({"*.TXT", "OUT.REP"});
    o.signals = {sig};
    o.signal_when_output_has = "==>";
    o.signal_delay_ms = 500;  // long enough for the pipe to fill
    RunResult r = run_calreg(o);
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(ends_with(r.out, kAbort)) << r.out.substr(r.out.size() > 200 ? r.out.size() - 200 : 0);
    EXPECT_LT(r.signal_to_exit_seconds, 2.0);
  }
}

// The break comes while a report is read; the exit path's last write of the
// blocks before it then waits for the stalled reader. A second break ends
// that wait.
TEST_F(ProcessEnvironmentTest, TheLastWriteGivesUpOnASecondBreak) {
  for (int i = 0; i < 20; ++i) write_host_file(dir / report_name(i), kSmallReport);
  write_slow_report(dir / "Z.TXT");
  ASSERT_EQ(mkfifo((dir / "OUT.REP").c_str(), 0644), 0);
  StalledReader reader(dir / "OUT.REP", 4096);
  ASSERT_TRUE(reader.is_open());
  RunOptions o = options({"*.TXT", "OUT.REP"});
  o.signals = {SIGINT, SIGINT};
  o.signal_when_output_has = "\tZ.TXT";
  o.signal_delay_ms = 200;
  o.signal_interval_ms = 500;
  RunResult r = run_calreg(o);
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(ends_with(r.out, kAbort)) << r.out.substr(r.out.size() > 200 ? r.out.size() - 200 : 0);
  EXPECT_LT(r.signal_to_exit_seconds, 2.0);
}

// The disk is full at the moment of a break: the blocks still buffered no
// longer fit. The results file is not left cut without a word: it is
// removed and the user told, as on any full disk.
TEST_F(ProcessEnvironmentTest, AFullDiskAtABreakLeavesNoCutResults) {
  for (int i = 0; i < 20; ++i) write_host_file(dir / report_name(i), kSmallReport);
  write_slow_report(dir / "Z.TXT");
  RunOptions o = options({"*.TXT", "ALL.REP"});
  o.file_size_limit = 2048;  // less than the twenty blocks, more than a copy
  o.signals = {SIGINT};
  o.signal_when_output_has = "\tZ.TXT";
  o.signal_delay_ms = 200;
  RunResult r = run_calreg(o);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find(kDiskFull), std::string::npos) << r.err;
  EXPECT_TRUE(ends_with(r.out, kAbort));
  EXPECT_FALSE(fs::exists(dir / "ALL.REP"));
}

// Address-space limits around the point where the run no longer fits: each
// run either completes, or ends with "Not enough memory!" and status 1,
// its finished blocks whole and no copy left; never an abort. (The dynamic
// loader's own failure below that point is status 127.)
TEST_F(ProcessEnvironmentTest, LackOfMemoryIsAFatalErrorNeverAnAbort) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer needs more address space than any limit here";
#else
  const std::string reference = hundred_reports();

  int short_of_memory = 0;
  for (long kib = 5000; kib <= 9000; kib += 64) {
    SCOPED_TRACE(std::to_string(kib) + " KiB");
    fs::remove(dir / "ALL.REP");
    RunOptions o = options({"*.TXT", "ALL.REP"});
    o.address_space_limit = kib * 1024;
    RunResult r = run_calreg(o);
    ASSERT_EQ(r.killed_by, 0) << r.err.substr(r.err.size() > 300 ? r.err.size() - 300 : 0);
    EXPECT_TRUE(copies_in(dir.path()).empty());
    if (r.status == 127) continue;
    std::string results = mask_report_time(read_host_file(dir / "ALL.REP"));
    if (r.status == 0) {
      EXPECT_TRUE(results == reference);
      continue;
    }
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("\n\aNot enough memory!\n"), std::string::npos) << r.err;
    EXPECT_EQ(reference.compare(0, results.size(), results), 0) << "not a prefix of the whole run";
    EXPECT_TRUE(results.empty() || ends_with(results, "\r\nEnd of report.\r\n"));
    ++short_of_memory;
  }
  std::printf("[ memory ] %d of the limits ran short of memory\n", short_of_memory);
#endif
}

// Limits where memory runs out as the results first go to the writer
// thread: "Not enough memory!" alone, the finished blocks whole, never a
// full disk that there was not.
TEST_F(ProcessEnvironmentTest, LackOfMemoryNeverTellsAFullDisk) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "a sanitizer needs more address space than any limit here";
#else
  const std::string reference = hundred_reports();
  for (long kib = 7168; kib <= 10240; kib += 32) {
    SCOPED_TRACE(std::to_string(kib) + " KiB");
    fs::remove(dir / "ALL.REP");
    RunOptions o = options({"*.TXT", "ALL.REP"});
    o.address_space_limit = kib * 1024;
    RunResult r = run_calreg(o);
    if (r.status == 127) continue;
    EXPECT_EQ(r.err.find("Insufficient disk space!"), std::string::npos) << r.err;
    if (r.status == 0 || !fs::exists(dir / "ALL.REP")) continue;
    std::string results = mask_report_time(read_host_file(dir / "ALL.REP"));
    EXPECT_EQ(reference.compare(0, results.size(), results), 0) << "not a prefix of the whole run";
    EXPECT_TRUE(results.empty() || ends_with(results, "\r\nEnd of report.\r\n"));
  }
#endif
}

}  // namespace
}  // namespace calreg::testing
