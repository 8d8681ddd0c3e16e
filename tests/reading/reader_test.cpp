// The reader's record of a calibration point without a usable reading,
// which later reports of the run must not inherit.
#include "reading/reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "layouts/console_warnings.h"
#include "layouts/tabular.h"
#include "reading/normaliser.h"
#include "support/fake_host.h"
#include "support/memory_file.h"

namespace calreg {
namespace {

class ReaderTest : public ::testing::Test {
 protected:
  ReaderTest()
      : output_(std::make_unique<testing::MemoryFile>(bytes_)),
        state_(host_, settings_, output_) {}

  bool unread_after(const std::string& calibration) {
    host_.write_file(host_.c_path("WORK/R.TXT"),
                     "SAMPLE\r\n" + calibration + "SAMPLE\r\n-\r\nS1" + std::string(28, ' ') +
                         "0.1\r\n");
    state_.report_path = "C:\\WORK\\R.TXT";
    analyse_report(state_);
    return state_.calibration_unread;
  }

  testing::FakeHost host_;
  RunSettings settings_;
  std::string bytes_;
  TextWriter output_;
  AnalysisState state_;
};

TEST_F(ReaderTest, AStandardWithoutAUsableReadingIsRecordedForItsReportOnly) {
  const std::string blank = "BLANK       0.000             0.000\r\n";
  struct Case {
    std::string calibration;
    bool unread;
  };
  const std::vector<Case> cases = {
      {blank + "STANDARD 1  1.000             0.100\r\n", false},
      {blank + "STANDARD 1  1.000             OVER\r\n", true},
      {blank + "STANDARD 1  1.000\r\n", true},                 // the line ends first
      {blank + "STANDARD 1  ---               0.100\r\n", true},
      {blank + "STANDARD 1  1E39              0.100\r\n", true},
      {blank + "STANDARD 1  1.000             9.9E99\r\n", true},
      {blank + "STANDARD 1  1,000             0.100\r\n", true},  // a decimal comma
      {blank + "STANDARD 1                    0.100\r\n", true},  // only the absorbance
      // The BLANK's absorbance is never read, and its missing
      // concentration is its natural 0.
      {"BLANK\r\nSTANDARD 1  1.000             0.100\r\n", false},
      {"BLANK       ERROR             OVER\r\nSTANDARD 1  1.000             0.100\r\n", false},
      {blank + "STANDARD 1  1.000             0.100\r\n", false},  // after one that had it
  };
  for (const Case& c : cases) EXPECT_EQ(unread_after(c.calibration), c.unread) << c.calibration;
}

// Not a std::exception, nor any kind the analysis names.
struct Unforeseen {};

class UnforeseenClockHost : public testing::FakeHost {
 public:
  LocalTime local_time() override { throw Unforeseen{}; }
};

// Whatever kind of exception leaves the analysis of a long report, whose
// copy a thread makes while it is read, the copy lets go of the report's
// speculation first: the console lines held are dropped, the rows taken
// back, and nothing points into the analysis's finished frame.
TEST(ReaderFailures, AnyExceptionLetsALongReportsSpeculationGoFirst) {
  UnforeseenClockHost host;
  std::string long_report = "SAMPLE\r\nBLANK       0.000             0.000\r\n"
                            "STANDARD 1  1.000             0.100\r\nSAMPLE\r\n-\r\n";
  for (int i = 0; i < 100000; ++i) long_report += "S1" + std::string(28, ' ') + "0.1\r\n";
  host.write_file(host.c_path("WORK/LONG.TXT"), long_report);
  RunSettings settings;
  CountryInfo country;
  TextWriter output(host.create("C:\\WORK\\OUT.REP"));
  output.write("before\n");
  AnalysisState state(host, settings, output);
  ConsoleWarnings console(host);
  TabularLayout tabular(host, settings, country, output);
  const ReceiverList receivers{&console, &tabular};
  state.receivers = &receivers;
  ASSERT_TRUE(output.can_roll_back());
  WorkingCopy copy(host);
  state.working_copy = &copy;
  state.report_path = "C:\\WORK\\LONG.TXT";

  EXPECT_THROW(analyse_report(state), Unforeseen);
  EXPECT_FALSE(copy.unconfirmed());
  console.warning(WarningRecord{WarningKind::reading, "after\n"});
  EXPECT_EQ(host.err, "after\n");  // no longer held
  copy.remove();
  EXPECT_TRUE(output.close());
  EXPECT_EQ(host.read_file(host.c_path("WORK/OUT.REP")), "before\r\n");
  EXPECT_FALSE(host.exists(host.c_path("WORK/CALRE0.$$$")));
}

}  // namespace
}  // namespace calreg
