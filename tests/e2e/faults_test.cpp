// Bad luck on the real binary: a full disk under the results file or the
// temporary copy, awkward temporary directories, reports that are no
// regular files, odd host names, a report of several GiB and a run over
// 10,000 reports. Each case checks what the user sees and what is left on
// disk.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "support/run_binary.h"
#include "support/text_search.h"

namespace calreg::testing {
namespace {

namespace fs = std::filesystem;

const std::string kDiskFull = "Insufficient disk space!";

class FaultTest : public ::testing::Test {
 protected:
  RunResult run(std::vector<std::string> args, RunOptions options = {}) {
    options.arguments = std::move(args);
    options.directory = dir.path();
    options.environment["LC_ALL"] = "C";
    return run_calreg(options);
  }
  TempDir dir;
};

// The disk fills at different points of a long run: at the first block,
// in the middle, and within the last bytes that only the final close
// writes. Each time the results file is removed and the user told.
TEST_F(FaultTest, FullDiskUnderTheResultsFileRemovesItAtEveryPoint) {
  const std::string report = read_example("PB1003.TXT");
  for (int i = 0; i < 300; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "R%03d.TXT", i);
    write_host_file(dir / name, report);
  }
  RunResult whole = run({"*.TXT", "ALL.REP"});
  ASSERT_EQ(whole.status, 0) << whole.err;
  const long size = static_cast<long>(fs::file_size(dir / "ALL.REP"));
  ASSERT_GT(size, 3 * 65536);  // several buffers' worth

  for (long limit : {2048L, size / 2, size - 64}) {
    SCOPED_TRACE("limit " + std::to_string(limit));
    fs::remove(dir / "ALL.REP");
    RunOptions options;
    options.file_size_limit = limit;
    options.ignored_signals = {SIGXFSZ};
    RunResult r = run({"*.TXT", "ALL.REP"}, options);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("\n\a" + kDiskFull + "\n"), std::string::npos) << r.err;
    EXPECT_NE(r.out.find("Processing"), std::string::npos);
    EXPECT_FALSE(fs::exists(dir / "ALL.REP"));
    EXPECT_TRUE(copies_in(dir.path()).empty());
    EXPECT_EQ(read_host_file(dir / "R000.TXT"), report);
  }
}

// The temporary directory fills up while a report is copied: the run
// stops with a clear message, the half copy is gone, and the block of
// the report before it survives in the results file.
TEST_F(FaultTest, FullTemporaryDirectoryStopsTheRunAndRemovesTheCopy) {
  write_host_file(dir / "A.TXT", read_example("PB1003.TXT"));
  std::string big = read_example("PB1003.TXT");
  while (big.size() < 16384) big += "S-FILLER    1    1            0.150\n";
  write_host_file(dir / "B.TXT", big);
  fs::create_directory(dir / "tmp");

  RunOptions options;
  options.file_size_limit = 8192;
  options.ignored_signals = {SIGXFSZ};
  options.environment["TMP"] = dir / "tmp";
  RunResult r = run({"*.TXT", "ALL.REP"}, options);

  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("\n\aError writing temporary file!\n"), std::string::npos) << r.err;
  EXPECT_TRUE(copies_in(dir / "tmp").empty());
  EXPECT_TRUE(copies_in(dir.path()).empty());
  std::string results = read_host_file(dir / "ALL.REP");
  EXPECT_EQ(count_of(results, "REPORT FILE: "), 1u);
  EXPECT_NE(results.find("A.TXT\r\n"), std::string::npos);
  EXPECT_EQ(results.substr(results.size() - 18), "\r\nEnd of report.\r\n");
  EXPECT_EQ(read_host_file(dir / "B.TXT"), big);
}

// The same stop when the blocks before it no longer fit on the disk
// either: the results file is not left cut in the middle of a block
// without a word, it is removed as on any full disk.
TEST_F(FaultTest, BlocksThatNoLongerFitWhenTheRunStopsAreNotLeftCut) {
  const std::string report = read_example("PB1003.TXT");
  for (int i = 0; i < 10; ++i) write_host_file(dir / ("R" + std::to_string(i) + ".TXT"), report);
  std::string big = report;
  while (big.size() < 16384) big += "S-FILLER    1    1            0.150\n";
  write_host_file(dir / "Z.TXT", big);

  RunOptions options;
  options.file_size_limit = 5120;  // less than the ten blocks, more than a copy
  options.ignored_signals = {SIGXFSZ};
  RunResult r = run({"*.TXT", "ALL.REP"}, options);

  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("\n\aError writing temporary file!\n"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("\n\a" + kDiskFull + "\n"), std::string::npos) << r.err;
  EXPECT_FALSE(fs::exists(dir / "ALL.REP"));
  EXPECT_TRUE(copies_in(dir.path()).empty());
}

TEST_F(FaultTest, TmpNamingAFileFallsBackToTheCurrentDirectory) {
  write_host_file(dir / "A.TXT", read_example("PB1003.TXT"));
  write_host_file(dir / "plain", "not a directory");
  RunOptions options;
  options.environment["TMP"] = dir / "plain";
  RunResult r = run({"A"}, options);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(read_host_file(dir / "plain"), "not a directory");
  EXPECT_NE(read_host_file(dir / "A.REP").find("End of report."), std::string::npos);
  EXPECT_TRUE(copies_in(dir.path()).empty());
}

// /proc/self exists and holds no CALRE0.$$$, so the name is free, but
// nothing can be created there: the copy cannot be opened.
TEST_F(FaultTest, UnwritableTmpStopsWithTheTemporaryFileMessage) {
  write_host_file(dir / "A.TXT", read_example("PB1003.TXT"));
  RunOptions options;
  options.environment["TMP"] = "/proc/self";
  RunResult r = run({"A"}, options);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("\n\aError opening temporary file!\n"), std::string::npos) << r.err;
  EXPECT_TRUE(copies_in(dir.path()).empty());
}

TEST_F(FaultTest, TakenEarlyNumbersAreSkippedAndLeftUntouched) {
  write_host_file(dir / "A.TXT", read_example("PB1003.TXT"));
  fs::create_directory(dir / "tmp");
  for (int i = 0; i < 10; ++i)
    write_host_file(dir / ("tmp/CALRE" + std::to_string(i) + ".$$$"), "keep " + std::to_string(i));
  RunOptions options;
  options.environment["TMP"] = dir / "tmp";
  RunResult r = run({"A"}, options);
  EXPECT_EQ(r.status, 0) << r.err;
  for (int i = 0; i < 10; ++i)
    EXPECT_EQ(read_host_file(dir / ("tmp/CALRE" + std::to_string(i) + ".$$$")),
              "keep " + std::to_string(i));
  EXPECT_EQ(copies_in(dir / "tmp").size(), 10u);  // CALRE10.$$$ came and went
  EXPECT_NE(read_host_file(dir / "A.REP").find("S-1003-04"), std::string::npos);
}

// Entries that are no regular files are never delivered by the search:
// named alone they match nothing; among reports they are passed over.
TEST_F(FaultTest, FifosDevicesAndBrokenLinksAreNeverReadAsReports) {
  write_host_file(dir / "A.TXT", read_example("PB1003.TXT"));
  ASSERT_EQ(mkfifo((dir / "FIFO.TXT").c_str(), 0644), 0);
  fs::create_symlink("/dev/null", dir / "DEV.TXT");
  fs::create_symlink(dir / "missing", dir / "DANGLING.TXT");
  fs::create_symlink("LOOP.TXT", dir / "LOOP.TXT");

  RunResult all = run({"*.TXT", "ALL.REP"});
  EXPECT_EQ(all.status, 0) << all.err;
  EXPECT_EQ(count_of(all.out, "==>"), 1u) << all.out;
  EXPECT_NE(all.out.find("\tA.TXT        ==> "), std::string::npos);

  for (const char* name : {"FIFO.TXT", "DEV.TXT", "DANGLING.TXT", "LOOP.TXT"}) {
    SCOPED_TRACE(name);
    RunResult r = run({name, "ONE.REP"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(count_of(r.out, "==>"), 0u);
    EXPECT_NE(r.err.find(": No such file or directory\n"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(dir / "ONE.REP"));
  }
  EXPECT_TRUE(fs::is_fifo(dir / "FIFO.TXT"));
  EXPECT_TRUE(copies_in(dir.path()).empty());
}

// Host names that are no DOS names: blanks, bytes beyond ASCII, and a
// backslash, which a DOS name reads as a separator.
TEST_F(FaultTest, OddHostNamesGiveAResultOrAClearMessage) {
  const std::string report = read_example("PB1003.TXT");
  write_host_file(dir / "MY REPORT.TXT", report);
  write_host_file(dir / "CAF\xC3\x89.TXT", report);
  write_host_file(dir / "Z.TXT", report);

  RunResult r = run({"*.TXT", "ALL.REP"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(count_of(r.out, "==>"), 3u) << r.out;
  std::string results = read_host_file(dir / "ALL.REP");
  EXPECT_EQ(count_of(results, "End of report."), 3u);
  EXPECT_NE(results.find("MY REPORT.TXT\r\n"), std::string::npos);
  EXPECT_NE(results.find("CAF\xC3\x89.TXT\r\n"), std::string::npos);

  // A backslash in a host name: a DOS name cannot reach it (it reads as a
  // separator), so the search passes it over, and the decoy that its DOS
  // reading would name is never taken for it.
  write_host_file(dir / "A\\B.TXT", report);
  fs::create_directory(dir / "A");
  write_host_file(dir / "A/B.TXT", "decoy, not a report\n");
  RunResult b = run({"*.TXT", "ALL2.REP"});
  EXPECT_EQ(b.status, 0) << b.err;
  EXPECT_EQ(count_of(b.out, "==>"), 3u) << b.out;
  EXPECT_EQ(b.out.find("B.TXT "), std::string::npos);
  EXPECT_TRUE(copies_in(dir.path()).empty());
  EXPECT_EQ(read_host_file(dir / "A\\B.TXT"), report);
}

// A sparse report of 3 GiB: its holes are NUL bytes, which the copy drops.
// The last sample stands after the hole, so the whole file was read; the
// peak memory stays that of a small report (a few MiB; both are printed).
TEST_F(FaultTest, ASparseReportOfSeveralGiBKeepsMemoryConstant) {
  write_host_file(dir / "SMALL.TXT", read_example("PB1003.TXT"));
  RunResult small = run({"SMALL"});
  ASSERT_EQ(small.status, 0) << small.err;

  const off_t kSize = 3LL << 30;
  {
    int fd = open((dir / "BIG.TXT").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    std::string head = read_example("PB1003.TXT");
    ASSERT_EQ(write(fd, head.data(), head.size()), static_cast<ssize_t>(head.size()));
    const std::string tail = "\nS-LAST      1    1            0.150\n";
    ASSERT_EQ(pwrite(fd, tail.data(), tail.size(), kSize),
              static_cast<ssize_t>(tail.size()));
    close(fd);
  }
  RunResult big = run({"BIG"});
  ASSERT_EQ(big.status, 0) << big.err;
  std::string results = read_host_file(dir / "BIG.REP");
  EXPECT_NE(results.find("S-LAST"), std::string::npos);
  EXPECT_TRUE(copies_in(dir.path()).empty());
  std::printf("[ peak RSS ] small report %ld KiB, 3 GiB sparse report %ld KiB, %.1f s\n",
              small.max_rss_kb, big.max_rss_kb, big.seconds);
  EXPECT_GT(big.max_rss_kb, 0);  // sampled while it ran
  EXPECT_LT(big.max_rss_kb, 64 * 1024);
}

TEST_F(FaultTest, TenThousandReportsInOneRun) {
  const std::string report =
      "SAMPLE\nBLANK       0.0\nSTANDARD 1  1.0               0.1\n"
      "STANDARD 2  2.0               0.2\nSAMPLE\n-\nS1                            0.15\n";
  fs::create_directory(dir / "DATA");
  constexpr int kReports = 10000;
  for (int i = 0; i < kReports; ++i) {
    char name[24];
    std::snprintf(name, sizeof name, "DATA/R%05d.TXT", i);
    write_host_file(dir / name, report);
  }
  RunResult r = run({"/C", "DATA/*.TXT", "ALL"});
  ASSERT_EQ(r.status, 0) << r.err.substr(0, 2000);
  EXPECT_EQ(count_of(r.out, "==>"), static_cast<std::size_t>(kReports));
  std::string results = read_host_file(dir / "ALL.CSV");
  EXPECT_EQ(count_of(results, "\"Standard\",\"Abs\",\"Conc\"\r\n"),
            static_cast<std::size_t>(kReports));
  EXPECT_EQ(count_of(results, "\"S1          \","), static_cast<std::size_t>(kReports));
  EXPECT_TRUE(copies_in(dir.path()).empty());
  std::printf("[ 10000 reports ] %.1f s, peak RSS %ld KiB\n", r.seconds, r.max_rss_kb);
}

}  // namespace
}  // namespace calreg::testing
