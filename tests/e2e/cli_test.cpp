// The command line seen from outside: the real binary's console bytes,
// exit statuses and files for the usage text, the missing name, the
// wildcard output, the switches and the settings summary.
#include <gtest/gtest.h>

#include <filesystem>

#include "support/run_binary.h"

namespace calreg::testing {
namespace {

const std::string kBanner =
    "CALREG Version 1.00 - calibration results from printed AAS reports\n"
    "Free software for laboratory use, without warranty of any kind.\n";

const std::string kUsage =
    "Calculates results from a printed Atomika report file.\n"
    "\n"
    "CALREG [/C] [/F] [/Pa[:c]] [/Ln] report-file[.TXT] [output-file[.REP]]\n"
    "\n"
    "  [/C]\t\tOutput will be a comma-delimited data file.\n"
    "  [/F]\t\tForce form feeds and pagination as if output were printed.\n"
    "  [/Ln]\t\tSet page length to n lines per page.  Default is 55.\n"
    "  [/Pa[:c]]\tSpecify absorbance (a) and concentration (c) precision.\n"
    "\t\tThe default is 3 and 5 decimal places, respectively.\n"
    "  report-file\tSource report file (REQUIRED).  Extension defaults to .TXT.\n"
    "  output-file\tCalculated results file.  By default, this will be a tabular\n"
    "\t\treport file named 'report-file'.REP.  If /C was specified,\n"
    "\t\tthe output file will be in comma-separated value format and\n"
    "\t\twill be named 'report-file'.CSV.\n"
    "\n" +
    kBanner;

// `kind` is what follows "Generating ": the layout, " report file" and the
// optional page length.
std::string summary(const std::string& kind, int abs, int conc, const std::string& square = "\xFE") {
  return "\n" + square + " Generating " + kind + "\n" + square +
         " Absorbance precision    : " + std::to_string(abs) + " decimal places\n" + square +
         " Concentration precision : " + std::to_string(conc) + " decimal places\n";
}

class CliTest : public ::testing::Test {
 protected:
  RunResult run(std::vector<std::string> args) {
    RunOptions options;
    options.arguments = std::move(args);
    options.directory = dir.path();
    return run_calreg(options);
  }
  TempDir dir;
};

TEST_F(CliTest, UsageTextAlwaysShowsTheFixedDefaults) {
  const std::vector<std::vector<std::string>> cases = {
      {}, {"/?"}, {"-h"}, {"/Help"}, {"-H"},
      {"/L66", "/P4:2", "/?"}, {"b7", "out", "/h"}};
  for (const auto& args : cases) {
    RunResult r = run(args);
    std::string shown;
    for (auto& a : args) shown += a + " ";
    EXPECT_EQ(r.out, kUsage) << shown;
    EXPECT_EQ(r.err, "") << shown;
    EXPECT_EQ(r.status, 1) << shown;
  }
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

TEST_F(CliTest, HelpShowsTheUsageThenTheLongOptions) {
  for (const auto& args : std::vector<std::vector<std::string>>{
           {"--help"}, {"/L66", "/P4:2", "--help"}}) {
    RunResult r = run(args);
    ASSERT_EQ(r.out.substr(0, kUsage.size()), kUsage);
    EXPECT_EQ(r.out.substr(kUsage.size(), 16), "\nLong options:\n ");
    EXPECT_NE(r.out.find("  --stats\t"), std::string::npos);
    EXPECT_NE(r.out.find("  --alpha=A\t"), std::string::npos);
    EXPECT_NE(r.out.find("  --plot\t"), std::string::npos);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 1);
  }
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

TEST_F(CliTest, OnlySwitchesMeanTheFileNameIsMissing) {
  for (const auto& args : std::vector<std::vector<std::string>>{{"/C"}, {"/F", "/L30"}, {"d:\\data\\"}}) {
    RunResult r = run(args);
    EXPECT_EQ(r.err, "\n\aRequired filename is missing.\n\n");
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.status, 1);
  }
}

TEST_F(CliTest, WildcardInTheDerivedOutputNameStopsBeforeAnything) {
  RunResult r = run({"*.txt"});
  EXPECT_EQ(r.err, "\n\aWildcards not allowed in the output filename!\n");
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

TEST_F(CliTest, VersionGoesToStandardOutputWithSuccess) {
  RunResult r = run({"--version"});
  EXPECT_EQ(r.out, kBanner + "License: MIT\n");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);
}

TEST_F(CliTest, SummaryFollowsTheSwitches) {
  struct Case {
    std::vector<std::string> args;
    std::string summary;
  };
  const std::vector<Case> cases = {
      {{"b7"}, summary("tabular report file", 3, 5)},
      {{"/F", "b7"}, summary("tabular report file (55 lines per page)", 3, 5)},
      {{"/F", "/L66", "/P4:2", "b7"}, summary("tabular report file (66 lines per page)", 4, 2)},
      {{"/C", "/F", "b7"}, summary("comma-separated value report file", 3, 5)},
      {{"/P6", "/L24", "b7"}, summary("tabular report file", 6, 5)},
  };
  for (const auto& c : cases) {
    RunResult r = run(c.args);
    EXPECT_EQ(r.out.substr(0, c.summary.size()), c.summary) << c.args[0];
    EXPECT_EQ(r.err.substr(0, kBanner.size()), kBanner);
  }
}

TEST_F(CliTest, EveryFormOfTheCsvSwitchSelectsCommaSeparatedOutput) {
  for (const char* sw : {"-c", "/c", "-C", "/C", "/Csv"}) {
    RunResult r = run({sw, "b7"});
    EXPECT_EQ(r.out.substr(0, summary("comma-separated value report file", 3, 5).size()),
              summary("comma-separated value report file", 3, 5))
        << sw;
  }
}

TEST_F(CliTest, NoMatchingReportLeavesNoResultsFile) {
  RunResult r = run({"b7"});
  std::string dos_dir = "C:";
  for (char c : std::filesystem::canonical(dir.path()).string())
    dos_dir += c == '/' ? '\\' : static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  EXPECT_EQ(r.err, kBanner + "\n\a" + dos_dir + "\\B7.TXT: No such file or directory\n");
  EXPECT_EQ(r.out, summary("tabular report file", 3, 5) + "\nProcessing " + dos_dir + "\\B7.TXT ...\n\n");
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

TEST_F(CliTest, ALowerCaseHostFileIsFoundThroughAnUpperCaseName) {
  write_host_file(dir / "batch7.txt", "");
  RunResult r = run({"BATCH7"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("\tBATCH7.TXT   ==> "), std::string::npos) << r.out;
  EXPECT_TRUE(std::filesystem::exists(dir / "BATCH7.REP"));
}

TEST_F(CliTest, AFileNameTooLongStopsBeforeAnythingIsCreated) {
  std::string long_name(80, 'a');
  RunResult r = run({long_name});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("File name too long"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find(long_name), std::string::npos);
  EXPECT_EQ(r.out, "");
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

}  // namespace
}  // namespace calreg::testing
