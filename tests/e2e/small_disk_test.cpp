// The results on a disk that fills, on the real binary: a small tmpfs of
// its own (as root; skipped with a word otherwise) or a file-size limit.
// The disk fills under blocks that are still on their way when a break
// takes a long report back: the file is never padded with zeros, and the
// full disk is told. A temporary directory on a read-only disk is named
// with the system's reason, and the empty results file does not stay.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "platform/text_streams.h"
#include "support/numbered_report.h"
#include "support/run_binary.h"
#include "support/text_search.h"

namespace calreg::testing {
namespace {

namespace fs = std::filesystem;

const std::string kAbort = "\nUser-requested abort.  Program aborting ...\n";
const std::string kDiskFull = "\n\aInsufficient disk space!\n";

// A tmpfs of `bytes` mounted on `path` for the test's life; nothing when
// the test cannot mount one.
class SmallDisk {
 public:
  SmallDisk(const std::string& path, std::size_t bytes, bool read_only = false) : path_(path) {
    fs::create_directories(path);
    if (geteuid() != 0) return;
    std::string size = "size=" + std::to_string(bytes);
    mounted_ = mount("tmpfs", path.c_str(), "tmpfs", read_only ? MS_RDONLY : 0, size.c_str()) == 0;
  }
  ~SmallDisk() {
    if (mounted_) umount(path_.c_str());
  }
  bool mounted() const { return mounted_; }

 private:
  std::string path_;
  bool mounted_ = false;
};

class SmallDiskTest : public ::testing::Test {
 protected:
  RunOptions options(std::vector<std::string> arguments, const std::string& directory) {
    RunOptions o;
    o.arguments = std::move(arguments);
    o.directory = directory;
    o.environment = {{"LC_ALL", "C"}, {"TMP", dir / "tmp"}};
    fs::create_directories(dir / "tmp");
    return o;
  }
  TempDir dir;
};

// Blocks whose last one no longer fits reach the writer thread only with
// the long report's first rows; a break while that report's copy is made
// takes the report back. Cutting the file back to where the report began
// would lengthen it past what the full disk let through.
TEST_F(SmallDiskTest, ABreakAfterTheDiskFilledNeverPadsTheResults) {
  fs::create_directories(dir / "reports");
  // Six blocks of about 420 KB: the last 30 KB or so of them are still in
  // the buffer, not yet with the writer thread, when the long report
  // begins.
  for (int i = 0; i < 6; ++i)
    write_host_file(dir / ("reports/R" + std::to_string(i) + ".TXT"),
                    numbered_report("R" + std::to_string(i), i < 5 ? 1700 : 2250));
  fs::create_directories(dir / "whole");
  RunResult whole = run_calreg(options({dir / "reports/*.TXT", "ALL"}, dir / "whole"));
  ASSERT_EQ(whole.status, 0) << whole.err;
  const std::size_t before = fs::file_size(dir / "whole/ALL.REP");
  // Room for all but the last few KiB of those blocks, in whole pages.
  const std::size_t room = (before - 1) / 4096 * 4096;

  // The long report: many rows first, then a hole of some GiB whose copy
  // takes seconds.
  std::string last = numbered_report("Z", 4000);
  write_host_file(dir / "reports/Z.TXT", last);
  fs::resize_file(dir / "reports/Z.TXT", 6LL << 30);

  for (bool tmpfs : {false, true}) {
    SCOPED_TRACE(tmpfs ? "a small tmpfs" : "a file-size limit");
    const std::string out = dir / (tmpfs ? "disk" : "limited");
    SmallDisk disk(out, room);
    if (tmpfs && !disk.mounted()) {
      std::printf("[ skipped ] no tmpfs of its own: needs root and mount(2)\n");
      continue;
    }
    fs::create_directories(out);
    RunOptions o = options({dir / "reports/*.TXT", "ALL"}, out);
    if (!tmpfs) {
      o.file_size_limit = static_cast<long>(room);
      o.ignored_signals = {SIGXFSZ};
    }
    o.signals = {SIGTERM};
    o.signal_when_output_has = "\tZ.TXT";
    o.signal_delay_ms = 700;
    RunResult r = run_calreg(o);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(kDiskFull), std::string::npos) << r.err;
    EXPECT_TRUE(r.out.size() >= kAbort.size() &&
                r.out.compare(r.out.size() - kAbort.size(), kAbort.size(), kAbort) == 0)
        << r.out;
    EXPECT_FALSE(fs::exists(out + "/ALL.REP"));
    if (fs::exists(out + "/ALL.REP")) {
      EXPECT_EQ(read_host_file(out + "/ALL.REP").find('\0'), std::string::npos);
    }
    EXPECT_TRUE(copies_in(dir / "tmp").empty());
  }
}

// TMP on a read-only disk: the copy cannot be made. The message stays as
// it is, the line under it names the directory and the reason, and the
// results file this run made, with no block in it, does not stay.
TEST_F(SmallDiskTest, ATemporaryDirectoryOnAReadOnlyDiskIsNamedWithTheReason) {
  SmallDisk disk(dir / "ro", 1 << 20, true);
  if (!disk.mounted()) GTEST_SKIP() << "no read-only tmpfs of its own: needs root and mount(2)";
  write_host_file(dir / "R.TXT", read_example("PB1003.TXT"));
  RunOptions o = options({"R.TXT"}, dir.path());
  o.environment["TMP"] = dir / "ro";
  RunResult r = run_calreg(o);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("\n\aError opening temporary file!\n" + dir / "ro" +
                       ": Read-only file system\n\n"),
            std::string::npos)
      << r.err;
  EXPECT_FALSE(fs::exists(dir / "R.REP"));
}

}  // namespace
}  // namespace calreg::testing
