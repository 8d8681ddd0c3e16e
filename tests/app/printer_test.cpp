// Output to a printer, with the host's device directory pointed at a
// directory of the test: each printer name reaches its device, the output
// is paginated, a missing printer is an error and never a new file, and a
// printer is never removed.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <filesystem>

#include "app/program.h"
#include "support/fake_host.h"

namespace calreg::testing {
namespace {

namespace fs = std::filesystem;

const std::string kReport =
    "SAMPLE\nBLANK       0.0\nSTANDARD 1  1.0               0.1\n"
    "STANDARD 2  2.0               0.2\nSAMPLE\n-\nS1                            0.15\n";

std::size_t entries(const std::string& directory) {
  std::size_t n = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(directory)) ++n;
  return n;
}

TEST(Printer, EachNameReachesItsDeviceWithPagination) {
  struct Case {
    const char* output;
    const char* device;
  } cases[] = {{"LPT1", "lp0"}, {"prn", "lp0"},          {"LPT2", "lp1"},
               {"lpt3.rep", "lp2"}, {"C:\\TMP\\LPT2.REP", "lp1"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.output);
    FakeHost host;
    host.write_file(host.c_path("WORK/B7.TXT"), kReport);
    for (const char* device : {"lp0", "lp1", "lp2"}) host.write_file(host.device_path(device), "");

    EXPECT_EQ(run_program(host, {"calreg", "b7", c.output}), 0) << host.err;

    std::string printed = host.read_file(host.device_path(c.device));
    ASSERT_GT(printed.size(), 2u);
    EXPECT_EQ(printed.front(), '\f');  // a paginated block starts a page
    EXPECT_EQ(printed.back(), '\f');   // and the run ends with one
    EXPECT_NE(printed.find("S1          \t\t"), std::string::npos);
    for (const char* device : {"lp0", "lp1", "lp2"}) {
      if (std::string(device) != c.device) {
        EXPECT_EQ(host.read_file(host.device_path(device)), "");
      }
    }
    EXPECT_EQ(entries(host.root() + "/dev"), 3u);
    EXPECT_FALSE(host.exists(host.c_path("WORK/LPT1")));
  }
}

TEST(Printer, AMissingPrinterIsAnErrorNeverANewFile) {
  FakeHost host;
  host.write_file(host.c_path("WORK/B7.TXT"), kReport);
  EXPECT_EQ(run_program(host, {"calreg", "b7", "LPT2"}), 1);
  EXPECT_NE(host.err.find("\n\aLPT2: No such file or directory\n"), std::string::npos) << host.err;
  EXPECT_EQ(host.out.find("Processing"), std::string::npos);
  EXPECT_EQ(entries(host.root() + "/dev"), 0u);
}

// No report found: the printer still gets the final form feed, and the
// failed removal of a device name is the error the user sees.
TEST(Printer, WithoutAReportThePrinterGetsTheFormFeedAndStays) {
  FakeHost host;
  host.write_file(host.device_path("lp0"), "");
  EXPECT_EQ(run_program(host, {"calreg", "none", "LPT1"}), 1);
  EXPECT_EQ(host.read_file(host.device_path("lp0")), "\f");
  EXPECT_NE(host.err.find("\n\aC:\\WORK\\NONE.TXT: Permission denied\n"), std::string::npos)
      << host.err;
}

// A printer is shared by nature: a lock on its device, such as another
// program's, does not keep a run from printing.
TEST(Printer, IsNeverLockedAgainstAnotherRun) {
  FakeHost host;
  host.write_file(host.c_path("WORK/B7.TXT"), kReport);
  host.write_file(host.device_path("lp0"), "");
  int held = open(host.device_path("lp0").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(held, 0);
  ASSERT_EQ(flock(held, LOCK_EX), 0);

  EXPECT_EQ(run_program(host, {"calreg", "b7", "LPT1"}), 0) << host.err;
  close(held);

  EXPECT_NE(host.read_file(host.device_path("lp0")).find("S1          \t\t"), std::string::npos);
}

}  // namespace
}  // namespace calreg::testing
