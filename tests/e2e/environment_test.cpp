// The process environment a careful operator may hand CALREG: a umask that
// takes everything away, a working directory moved during the run, two
// runs at once on one results file, outputs nobody may write, and another
// run's temporary copies beside the reports. Each run either gives the
// whole results or stops with a clear message and status 1.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <thread>

#include "support/as_user.h"
#include "support/run_binary.h"
#include "support/text_search.h"

namespace calreg::testing {
namespace {

namespace fs = std::filesystem;

class EnvironmentTest : public ::testing::Test {
 protected:
  RunResult run(std::vector<std::string> args) {
    return run_calreg_in(dir.path(), std::move(args));
  }
  TempDir dir;
};

// Under a umask of 0777 the copy is created without any permission; it is
// read back through the descriptor that wrote it, so every block is whole.
TEST_F(EnvironmentTest, AUmaskThatTakesEverythingAwayStillGivesTheWholeBlock) {
  if (!can_run_as_nobody())
    GTEST_SKIP() << "needs root, setpriv, and a build tree and TMPDIR that nobody can reach";
  write_host_file(dir / "PB1003.TXT", read_example("PB1003.TXT"));
  open_to_everyone(dir.path());
  RunOptions options;
  options.directory = dir.path();
  options.arguments = {"PB1003", "u"};

  RunResult r = run_calreg_as_nobody(options, "umask 0777");

  EXPECT_EQ(r.status, 0) << r.err;
  const std::string results = read_host_file(dir / "U.REP");
  EXPECT_NE(results.find("S-1003-04   \t\t     0.188\t    3.54921\r\n"),
            std::string::npos)
      << results;
  EXPECT_EQ(count_of(results, "End of report."), 1u);
  EXPECT_FALSE(fs::exists(dir / "CALRE0.$$$"));
}

// Another run's temporary copies (half made or whole) sit beside the
// reports: a search never delivers a name of that form. Names that only
// look alike are reports as any other.
TEST_F(EnvironmentTest, ASearchNeverDeliversTemporaryCopies) {
  write_host_file(dir / "A.TXT", kSmallReport);
  write_host_file(dir / "CALRE0.$$$", kSmallReport.substr(0, 40));
  write_host_file(dir / "CALRE12.$$$", kSmallReport);
  write_host_file(dir / "calre65534.$$$", kSmallReport);
  write_host_file(dir / "CALRE7A.$$$", kSmallReport);

  RunResult r = run({"*.*", "out.lst"});

  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(count_of(r.out, " ==> "), 2u) << r.out;
  EXPECT_NE(r.out.find("\tA.TXT        ==> "), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\tCALRE7A.$$$  ==> "), std::string::npos) << r.out;
  EXPECT_EQ(count_of(read_host_file(dir / "OUT.LST"), "End of report."), 2u);
}

// A results file that another run holds (its lock stands for that run) is
// not touched: the second run stops before the "Processing" line. Once the
// lock is gone the name is usable again.
TEST_F(EnvironmentTest, ASecondRunOnAResultsFileInUseStopsBeforeTouchingIt) {
  write_host_file(dir / "A.TXT", kSmallReport);
  write_host_file(dir / "SAME.REP", "the other run's blocks\r\n");
  int held = open((dir / "SAME.REP").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(held, 0);
  ASSERT_EQ(flock(held, LOCK_EX), 0);

  RunResult r = run({"A", "same"});
  close(held);

  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("\n\a" + dos_name(dir / "SAME.REP") +
                       " is being written by another run.\n"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(r.out.find("Processing"), std::string::npos) << r.out;
  EXPECT_EQ(read_host_file(dir / "SAME.REP"), "the other run's blocks\r\n");

  r = run({"A", "same"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(count_of(read_host_file(dir / "SAME.REP"), "End of report."), 1u);
}

// An existing output that no one may write is refused, also when CALREG
// runs as root (as these tests do), who could write it all the same.
TEST_F(EnvironmentTest, AnOutputWithoutAnyWriteBitIsRefusedWhoeverRuns) {
  write_host_file(dir / "PB1003.TXT", read_example("PB1003.TXT"));
  for (fs::perms mode : {fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read,
                         fs::perms::none, fs::perms::owner_exec}) {
    SCOPED_TRACE(static_cast<int>(mode));
    write_host_file(dir / "KEEP.REP", "keep\n");
    fs::permissions(dir / "KEEP.REP", mode);

    RunResult r = run({"PB1003", "keep"});

    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("\n\a" + dos_name(dir / "KEEP.REP") + ": Permission denied\n"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(r.out.find("Processing"), std::string::npos) << r.out;
    EXPECT_EQ(read_host_file(dir / "KEEP.REP"), "keep\n");
    fs::remove(dir / "KEEP.REP");
  }
  // One write bit, anybody's, is enough for the owner's word.
  write_host_file(dir / "KEEP.REP", "keep\n");
  fs::permissions(dir / "KEEP.REP", fs::perms::group_write);
  EXPECT_EQ(run({"PB1003", "keep"}).status, 0);
  EXPECT_EQ(count_of(read_host_file(dir / "KEEP.REP"), "End of report."), 1u);
}

// The working directory is renamed while the run goes through thousands of
// reports in it (more than one search batch), with the temporary copies
// made there too: every name still resolves against the directory as it
// is, so every block is whole. The run's standard output is a FIFO read
// through a small pipe, so that the rename comes early in the run.
TEST_F(EnvironmentTest, AWorkingDirectoryRenamedDuringTheRunLosesNothing) {
  constexpr int kReports = 3000;
  fs::create_directory(dir / "work");
  for (int i = 0; i < kReports; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "R%04d.TXT", i);
    write_host_file(dir / ("work/" + std::string(name)), kSmallReport);
  }
  const std::string fifo = dir / "console";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  std::string console;
  std::thread reader([&] {
    int fd = open(fifo.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    fcntl(fd, F_SETPIPE_SZ, 4096);
    bool moved = false;
    char buffer[4096];
    for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) {
      console.append(buffer, static_cast<std::size_t>(n));
      if (!moved && console.find("R0010.TXT") != std::string::npos) {
        fs::rename(dir / "work", dir / "elsewhere");
        moved = true;
      }
    }
    close(fd);
  });
  RunOptions options;
  options.directory = dir / "work";
  options.arguments = {"*.TXT", "all"};
  options.stdout_file = fifo;

  RunResult r = run_calreg(options);
  reader.join();

  EXPECT_EQ(r.status, 0) << r.err.substr(0, 300);
  ASSERT_TRUE(fs::exists(dir / "elsewhere"));
  EXPECT_EQ(count_of(console, " ==> "), static_cast<std::size_t>(kReports));
  const std::string results = read_host_file(dir / "elsewhere/ALL.REP");
  EXPECT_EQ(count_of(results, "End of report."), static_cast<std::size_t>(kReports));
  EXPECT_EQ(count_of(results, "S1          "), static_cast<std::size_t>(kReports));
  for (const auto& entry : fs::directory_iterator(dir / "elsewhere"))
    EXPECT_NE(entry.path().filename().string().rfind("CALRE", 0), 0u);
}

}  // namespace
}  // namespace calreg::testing
