// The results file written behind the analysis, on the real binary: over
// many reports of very different sizes the blocks come in search order,
// each whole and each its own report's; a break or a fatal error with
// many blocks still on their way leaves the finished blocks before it, in
// order, and no temporary copy; a disk that fills with blocks in flight
// is told after the report it filled in, and before the next one starts.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "support/numbered_report.h"
#include "support/run_binary.h"
#include "support/text_search.h"

namespace calreg::testing {
namespace {

namespace fs = std::filesystem;

const std::string kAbort = "\nUser-requested abort.  Program aborting ...\n";
const std::string kEnd = "\r\nEnd of report.\r\n";

std::string report_name(int i) {
  char name[16];
  std::snprintf(name, sizeof name, "R%03d.TXT", i);
  return name;
}

// The finished blocks of a results file, each with its heading and up to
// its end line; what follows the last end line is dropped.
std::vector<std::string> blocks_of(const std::string& results) {
  std::vector<std::string> blocks;
  std::size_t start = 0;
  for (std::size_t end = results.find(kEnd); end != std::string::npos;
       end = results.find(kEnd, start)) {
    blocks.push_back(results.substr(start, end + kEnd.size() - start));
    start = end + kEnd.size();
  }
  return blocks;
}

// A block without its "REPORT FILE:" line, which names the report's path.
std::string without_report_path(const std::string& block) {
  std::size_t at = block.find("REPORT FILE: ");
  if (at == std::string::npos) return block;
  return block.substr(0, at) + block.substr(block.find("\r\n", at) + 2);
}

// How many of a block's sample lines carry the report's id.
std::size_t samples_of(const std::string& block, const std::string& id) {
  return count_of(block, "\r\n" + id + "-");
}

class ResultsWritingTest : public ::testing::Test {
 protected:
  RunOptions options(std::vector<std::string> arguments) {
    RunOptions o;
    o.arguments = std::move(arguments);
    o.directory = dir.path();
    o.environment = {{"LC_ALL", "C"}, {"TMP", dir / "tmp"}};
    fs::create_directories(dir / "tmp");
    return o;
  }
  // `sizes[i]` samples in report i, the files made in a shuffled order.
  void make_reports(const std::vector<int>& sizes) {
    std::vector<int> order(sizes.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = static_cast<int>(i);
    std::shuffle(order.begin(), order.end(), std::mt19937(11));
    for (int i : order) {
      std::string name = report_name(i);
      write_host_file(dir / name, numbered_report(name.substr(0, 4), sizes[i]));
    }
  }
  std::string complete_results(const std::string& output) {
    RunResult r = run_calreg(options({"*.TXT", output}));
    EXPECT_EQ(r.status, 0) << r.err;
    return mask_report_time(read_host_file(dir / (output + ".REP")));
  }
  TempDir dir;
};

TEST_F(ResultsWritingTest, BlocksComeInSearchOrderEachWholeAndItsOwn) {
  // Small blocks many to a buffer, and blocks of many buffers each.
  std::vector<int> sizes;
  for (int i = 0; i < 240; ++i) sizes.push_back(i % 40 == 7 ? 40000 + 517 * i : i % 9);
  make_reports(sizes);
  fs::create_directories(dir / "out");
  RunResult r = run_calreg(options({"*.TXT", "out/ALL"}));
  ASSERT_EQ(r.status, 0) << r.err.substr(0, 2000);

  std::string results = read_host_file(dir / "out/ALL.REP");
  std::vector<std::string> blocks = blocks_of(results);
  ASSERT_EQ(blocks.size(), sizes.size());
  std::size_t progress = 0;
  for (std::size_t i = 0; i < sizes.size(); ++i) {
    std::string id = report_name(static_cast<int>(i)).substr(0, 4);
    SCOPED_TRACE(id);
    const std::string& block = blocks[i];
    EXPECT_NE(block.find("\\" + report_name(static_cast<int>(i)) + "\r\n"), std::string::npos);
    EXPECT_EQ(samples_of(block, id), static_cast<std::size_t>(sizes[i]));
    EXPECT_EQ(block.substr(block.size() - kEnd.size()), kEnd);
    // The progress lines in the same order.
    std::size_t line = r.out.find("\t" + report_name(static_cast<int>(i)), progress);
    ASSERT_NE(line, std::string::npos);
    progress = line + 1;
  }
  EXPECT_TRUE(copies_in(dir / "tmp").empty());

  // A block is the same as the report's results on its own.
  for (int i : {7, 8, 47}) {
    RunResult alone = run_calreg(options({report_name(i), "out/ONE"}));
    ASSERT_EQ(alone.status, 0) << alone.err;
    std::string one = mask_report_time(read_host_file(dir / "out/ONE.REP"));
    EXPECT_EQ(one, mask_report_time(blocks[static_cast<std::size_t>(i)]));
  }
}

// The old content of a results file is emptied behind the run's start,
// before the first block: run again over fewer reports, the file holds
// the new results and nothing of the old, no tail, no hole.
TEST_F(ResultsWritingTest, AnOlderLongerResultsFileEndsUpExactlyTheNewResults) {
  make_reports(std::vector<int>(3, 30000));
  const std::string all = complete_results("ALL");
  RunResult r = run_calreg(options({"R000.TXT", "ONE"}));
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string one = mask_report_time(read_host_file(dir / "ONE.REP"));
  ASSERT_GT(all.size(), one.size() + 8 * (1 << 16));  // old blocks well past the new

  r = run_calreg(options({"R000.TXT", "ALL"}));
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(mask_report_time(read_host_file(dir / "ALL.REP")) == one);
}

TEST_F(ResultsWritingTest, ABreakWithBlocksInFlightKeepsTheFinishedOnesInOrder) {
  make_reports(std::vector<int>(12, 30000));  // about 1.5 MiB of results each
  const std::string complete = complete_results("ALL");
  for (int sig : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(sig);
    RunOptions o = options({"*.TXT", "ALL"});
    o.signals = {sig};
    o.signal_when_output_has = "\tR006.TXT";
    RunResult r = run_calreg(o);
    EXPECT_EQ(r.status, 1);
    ASSERT_GE(r.out.size(), kAbort.size());
    EXPECT_EQ(r.out.substr(r.out.size() - kAbort.size()), kAbort);
    std::string cut = mask_report_time(read_host_file(dir / "ALL.REP"));
    EXPECT_EQ(complete.compare(0, cut.size(), cut), 0) << "not a prefix of a whole run";
    // R000 to R005 were finished before the signal was even sent.
    EXPECT_GE(count_of(cut, kEnd), 6u);
    EXPECT_LT(count_of(cut, kEnd), 12u);
    EXPECT_TRUE(copies_in(dir / "tmp").empty());
    EXPECT_TRUE(copies_in(dir.path()).empty());
  }
}

// A break while a report is copied, and while its copy is read: the copy
// goes either way.
TEST_F(ResultsWritingTest, ABreakRemovesTheCopyOfTheReportInProgress) {
  make_reports({10, 10, 1000000});
  // A report with a hole of some GiB: its copy takes seconds to make.
  write_host_file(dir / "R001.TXT", numbered_report("R001", 10));
  std::filesystem::resize_file(dir / "R001.TXT", 4LL << 30);
  for (bool while_copied : {true, false}) {
    SCOPED_TRACE(while_copied ? "while copied" : "while read");
    RunOptions o = options({"*.TXT", "ALL"});
    o.signals = {SIGINT};
    if (while_copied) {
      o.signal_when_output_has = "\tR001.TXT";
      o.signal_delay_ms = 100;
    } else {
      fs::remove(dir / "R001.TXT");
      o.signal_when_file_has = {dir / "ALL.REP", "R002-001000"};
    }
    RunResult r = run_calreg(o);
    EXPECT_EQ(r.status, 1);
    ASSERT_GE(r.out.size(), kAbort.size());
    EXPECT_EQ(r.out.substr(r.out.size() - kAbort.size()), kAbort);
    EXPECT_TRUE(copies_in(dir / "tmp").empty());
    // While its copy was still being made, the report had shown nothing
    // for certain: its rows, already read from the copy's beginning, are
    // taken back.
    if (while_copied) {
      EXPECT_EQ(read_host_file(dir / "ALL.REP").find("R001"), std::string::npos);
    }
  }
}

TEST_F(ResultsWritingTest, AFatalErrorWithBlocksInFlightKeepsTheBlocksBeforeIt) {
  // Six blocks of about 200 KiB, then a report whose copy no longer fits.
  std::vector<int> sizes(6, 4000);
  sizes.push_back(80000);
  make_reports(sizes);
  // Its first rows raise a warning, read while the copy is still made.
  std::string last = numbered_report("R006", 80000);
  last.insert(last.find("R006-000000"), "R006-NONE                     OVER\n");
  write_host_file(dir / report_name(6), last);
  fs::create_directories(dir / "first");
  for (int i = 0; i < 6; ++i) fs::copy(dir / report_name(i), dir / ("first/" + report_name(i)));
  RunResult first = run_calreg(options({"first/*.TXT", "FIRST"}));
  ASSERT_EQ(first.status, 0) << first.err;
  std::string expected = mask_report_time(read_host_file(dir / "FIRST.REP"));
  ASSERT_LT(expected.size(), 2u << 20);

  RunOptions o = options({"*.TXT", "ALL"});
  o.file_size_limit = 2 << 20;
  o.ignored_signals = {SIGXFSZ};
  RunResult r = run_calreg(o);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("\n\aError writing temporary file!\n"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("R006-NONE"), std::string::npos) << r.err;
  std::string results = mask_report_time(read_host_file(dir / "ALL.REP"));
  // The same blocks as a run of the six alone, but for the report names.
  std::vector<std::string> got = blocks_of(results);
  std::vector<std::string> want = blocks_of(expected);
  ASSERT_EQ(got.size(), 6u);
  for (std::size_t i = 0; i < 6; ++i)
    EXPECT_EQ(without_report_path(got[i]), without_report_path(want[i])) << i;
  EXPECT_EQ(results.size(), expected.size() - got.size() * std::string("FIRST\\").size());
  EXPECT_EQ(results.find("R006-"), std::string::npos);
  EXPECT_TRUE(copies_in(dir / "tmp").empty());
  EXPECT_TRUE(copies_in(dir.path()).empty());
}

TEST_F(ResultsWritingTest, AFullDiskWithBlocksInFlightIsToldBeforeTheNextReport) {
  make_reports(std::vector<int>(8, 30000));
  complete_results("ALL");
  const std::string complete = read_host_file(dir / "ALL.REP");
  std::vector<std::string> blocks = blocks_of(complete);
  ASSERT_EQ(blocks.size(), 8u);
  // The limit lies well inside the fourth block: the disk fills while it
  // is made, whatever is still on its way to the file.
  std::size_t limit = complete.size() - blocks[3].size() / 2;
  for (std::size_t i = 4; i < 8; ++i) limit -= blocks[i].size();

  RunOptions o = options({"*.TXT", "ALL"});
  o.file_size_limit = static_cast<long>(limit);
  o.ignored_signals = {SIGXFSZ};
  o.stderr_to_stdout = true;
  RunResult r = run_calreg(o);
  EXPECT_EQ(r.status, 1);
  std::size_t message = r.out.find("Insufficient disk space!");
  ASSERT_NE(message, std::string::npos) << r.out;
  EXPECT_LT(r.out.find("\tR003.TXT"), message);
  EXPECT_EQ(r.out.find("\tR004.TXT"), std::string::npos) << r.out;
  EXPECT_FALSE(fs::exists(dir / "ALL.REP"));
  EXPECT_TRUE(copies_in(dir / "tmp").empty());
}

}  // namespace
}  // namespace calreg::testing
