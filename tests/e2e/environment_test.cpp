// The process environment a careful operator may hand CALREG: a umask that
// takes everything away, a working directory moved during the run, two
// runs at once on one results file, outputs nobody may write, and another
// run's temporary copies beside the reports. Each run either gives the
// whole results or stops with a clear message and status 1.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "support/as_user.h"
#include "support/run_binary.h"

namespace calreg::testing {
namespace {

namespace fs = std::filesystem;

std::string example(const std::string& name) {
  return read_host_file(std::string(CALREG_SOURCE_DIR) + "/examples/" + name);
}

std::size_t count(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
    ++n;
  return n;
}

class EnvironmentTest : public ::testing::Test {
 protected:
  RunResult run(std::vector<std::string> args) { return run_calreg_in(dir.path(), std::move(args)); }
  TempDir dir;
};

// Under a umask of 0777 the copy is created without any permission; it is
// read back through the descriptor that wrote it, so every block is whole.
TEST_F(EnvironmentTest, AUmaskThatTakesEverythingAwayStillGivesTheWholeBlock) {
  if (!can_run_as_nobody()) GTEST_SKIP() << "needs root and setpriv to run as nobody";
  write_host_file(dir / "PB1003.TXT", example("PB1003.TXT"));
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
  EXPECT_EQ(count(results, "End of report."), 1u);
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
  EXPECT_EQ(count(r.out, " ==> "), 2u) << r.out;
  EXPECT_NE(r.out.find("\tA.TXT        ==> "), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\tCALRE7A.$$$  ==> "), std::string::npos) << r.out;
  EXPECT_EQ(count(read_host_file(dir / "OUT.LST"), "End of report."), 2u);
}

}  // namespace
}  // namespace calreg::testing
