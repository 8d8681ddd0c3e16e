// The console streams seen from outside when nobody reads them to the end:
// a reader that stops early, a stream closed before the start, a full
// device, a non-blocking pipe read slowly. The results file is the job;
// none of these may change a byte of it, leave a copy behind or change the
// exit status. A results file on a pipe whose reader stops is a full disk.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>

#include "support/run_binary.h"
#include "support/text_search.h"

namespace calreg::testing {
namespace {

namespace fs = std::filesystem;

constexpr int kReports = 300;

// Many reports, most of which raise warnings, and results of several
// buffers' worth.
class ConsoleStreamsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string full = read_host_file(std::string(CALREG_SOURCE_DIR) + "/examples/PB1003.TXT");
    for (int i = 0; i < kReports; ++i) {
      char name[16];
      std::snprintf(name, sizeof name, "R%03d.TXT", i);
      write_host_file(dir / name, i % 3 == 0 ? kSmallReport : full);
    }
    undisturbed_ = run({"*.TXT", "ALL.REP"});
    ASSERT_EQ(undisturbed_.status, 0) << undisturbed_.err.substr(0, 500);
    reference_ = mask_report_time(read_host_file(dir / "ALL.REP"));
    ASSERT_GT(reference_.size(), 3u * 65536);
    ASSERT_GT(count_of(undisturbed_.err, "WARNING"), 100u);
  }
  RunResult run(std::vector<std::string> args, RunOptions options = {}) {
    options.arguments = std::move(args);
    options.directory = dir.path();
    options.environment = {{"LC_ALL", "C"}, {"TMP", dir.path()}};
    return run_calreg(options);
  }
  TempDir dir;
  RunResult undisturbed_;
  std::string reference_;
};

TEST_F(ConsoleStreamsTest, AConsoleThatGoesAwayNeverCostsTheResults) {
  struct Case {
    const char* what;
    std::function<void(RunOptions&)> arrange;
  };
  const std::vector<Case> cases = {
      {"standard output read for a few bytes", [](RunOptions& o) { o.stdout_read_limit = 16; }},
      {"both streams read together for a few bytes",
       [](RunOptions& o) {
         o.stderr_to_stdout = true;
         o.stdout_read_limit = 16;
       }},
      {"standard error read for a few bytes", [](RunOptions& o) { o.stderr_read_limit = 16; }},
      {"standard output closed", [](RunOptions& o) { o.close_stdout = true; }},
      {"both closed",
       [](RunOptions& o) {
         o.close_stdout = true;
         o.close_stderr = true;
       }},
      {"standard output on /dev/full", [](RunOptions& o) { o.stdout_file = "/dev/full"; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(dir / "ALL.REP");
    RunOptions options;
    c.arrange(options);
    RunResult r = run({"*.TXT", "ALL.REP"}, options);
    EXPECT_EQ(r.killed_by, 0);
    EXPECT_EQ(r.status, 0) << r.err.substr(0, 500);
    EXPECT_TRUE(mask_report_time(read_host_file(dir / "ALL.REP")) == reference_)
        << "the results differ from an undisturbed run's";
    EXPECT_TRUE(copies_in(dir.path()).empty());
  }
}

// The stream that still has a reader goes on whole when the other one's
// reader is gone.
TEST_F(ConsoleStreamsTest, TheOtherStreamGoesOnWhenOneReaderStops) {
  RunOptions options;
  options.stdout_read_limit = 16;
  RunResult r = run({"*.TXT", "ALL.REP"}, options);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, undisturbed_.err);
}

// A pipe set non-blocking by whoever shares it, read late: every line still
// arrives, in order, once the reader catches up.
TEST_F(ConsoleStreamsTest, ANonBlockingConsoleReadSlowlyLosesNoLine) {
  RunOptions options;
  options.nonblocking_console = true;
  options.console_pipe_bytes = 4096;
  options.read_delay_ms = 300;
  RunResult r = run({"*.TXT", "ALL.REP"}, options);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(count_of(r.out, "==>"), static_cast<std::size_t>(kReports));
  EXPECT_TRUE(r.out == undisturbed_.out) << "standard output differs";
  EXPECT_TRUE(r.err == undisturbed_.err) << "standard error differs";
  EXPECT_TRUE(mask_report_time(read_host_file(dir / "ALL.REP")) == reference_);
}

// Reads `limit` bytes from the pipe, then goes away; gives up after a while
// if nothing comes.
void read_then_stop(int fd, std::size_t limit) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  std::size_t got = 0;
  while (got < limit && std::chrono::steady_clock::now() < deadline) {
    pollfd wanted{fd, POLLIN, 0};
    if (poll(&wanted, 1, 20) <= 0) continue;
    char buffer[16];
    ssize_t n = read(fd, buffer, std::min(sizeof buffer, limit - got));
    if (n > 0) got += static_cast<std::size_t>(n);
  }
  close(fd);
}

TEST_F(ConsoleStreamsTest, AResultsPipeWhoseReaderStopsIsAFullDisk) {
  ASSERT_EQ(mkfifo((dir / "OUT.REP").c_str(), 0644), 0);
  int fd = open((dir / "OUT.REP").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  std::thread reader(read_then_stop, fd, 100);
  RunResult r = run({"*.TXT", "OUT.REP"});
  reader.join();
  EXPECT_EQ(r.killed_by, 0);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("\n\aInsufficient disk space!\n"), std::string::npos)
      << r.err.substr(r.err.size() > 300 ? r.err.size() - 300 : 0);
  EXPECT_TRUE(copies_in(dir.path()).empty());
  EXPECT_TRUE(fs::is_fifo(dir / "OUT.REP"));
}

}  // namespace
}  // namespace calreg::testing
