// The command line against a fake host: switches, the number rule of /P
// and /L, usage text and banner bytes, file-name arguments, the summary.
#include "app/command_line.h"
#include "app/long_options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/process_exit.h"
#include "support/exit_status.h"
#include "support/fake_host.h"
#include "support/parse_test.h"

namespace calreg {
namespace {

// Compared byte for byte, tabs included. It ends with an empty line, so a test can append kBanner
// directly; the --help test has to take that last newline off first.
const char kUsage[] =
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
    "\n";

const char kBanner[] =
    "CALREG Version 1.00 - calibration results from printed AAS reports\n"
    "Free software for laboratory use, without warranty of any kind.\n";

// Ends in a colon and a space because the refused name follows on the same line, then a newline.
const char kTooLong[] =
    "\n\aFile name too long (at most 79 characters, 65 for the directory): ";

class CommandLineTest : public testing::ParseTest {};

TEST_F(CommandLineTest, BannerNamesProgramAndVersion) {
  EXPECT_EQ(banner(), kBanner);
}

TEST(IsSwitch, ComparesOnlyTheFirstTwoCharactersWithoutCase) {
  struct Case {
    const char* argument;
    char letter;
    int expected;
  };
  // "/Csv" matches 'c' because nothing after the second character is looked at. "//c" does not,
  // since its second character is a slash, and an empty or one-character argument gives 0.
  const Case cases[] = {
      {"/c", 'c', 1},    {"-c", 'c', 1},  {"/C", 'c', 1},  {"-C", 'c', 1},
      {"/Csv", 'c', 1},  {"/Help", 'h', 1}, {"-?", '?', 1}, {"/?x", '?', 1},
      {"c", 'c', 0},     {"/", 'c', 0},   {"-", 'c', 0},   {"", 'c', 0},
      {"/x", 'c', 0},    {"x/c", 'c', 0}, {"\\c", 'c', 0}, {"//c", 'c', 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(is_switch(c.argument, c.letter), c.expected)
        << c.argument << " " << c.letter;
}

TEST(ReadSwitchNumber, PlusDigitsAndTheLimit) {
  struct Case {
    const char* text;
    unsigned limit;
    unsigned value;
    std::size_t end;
  };
  // The end position matters as much as the value. In "/L+66x" reading starts at 2, takes the plus
  // and two digits and stops at 5, on the x. A plus with no digit after it is not consumed, so
  // "/L+" stays at 2. A number over the limit yields the limit, yet all its digits are consumed:
  // "/P32768:" stops at 7, on the colon.
  const Case cases[] = {
      {"/L66", 65535, 66, 4},       {"/L+66x", 65535, 66, 5},
      {"/L", 65535, 0, 2},          {"/Lx", 65535, 0, 2},
      {"/L-5", 65535, 0, 2},        {"/L+", 65535, 0, 2},
      {"/L65535", 65535, 65535, 7}, {"/L65536", 65535, 65535, 7},
      {"/L999999999999", 65535, 65535, 14},
      {"/P32768:", 32767, 32767, 7},
  };
  for (const Case& c : cases) {
    // Index 2 is just past the switch character and its letter.
    std::size_t position = 2;
    EXPECT_EQ(read_switch_number(c.text, position, c.limit), c.value) << c.text;
    EXPECT_EQ(position, c.end) << c.text;
  }
}

TEST_F(CommandLineTest, PrecisionTable) {
  struct Case {
    std::vector<std::string> switches;
    int abs_precision;
    int conc_precision;
  };
  // Colon and comma both separate the two numbers, and text after a number is ignored. Zero ends
  // up as the default, so "/P0:0" gives 3 and 5. A later switch changes only the part it names:
  // "/P4:2" followed by "/P6" gives 6 and 2.
  const Case cases[] = {
      {{}, 3, 5},
      {{"/P"}, 3, 5},
      {{"/P4"}, 4, 5},
      {{"/P4:2"}, 4, 2},
      {{"/p4,2"}, 4, 2},
      {{"/P:2"}, 3, 2},
      {{"/P4x"}, 4, 5},
      {{"/P4:2mm"}, 4, 2},
      {{"/P0:0"}, 3, 5},
      {{"/P4:2", "/P6"}, 6, 2},
      {{"/P99999:70000"}, 32767, 32767},
  };
  for (const Case& c : cases) {
    // Each row starts from the defaults, so a value set by an earlier row cannot decide this one.
    settings = RunSettings{};
    std::vector<std::string> args = c.switches;
    // A report name has to be present, because parse() returns 0 without one. It also keeps
    // args[0] valid for the row with no switches.
    args.push_back("batch7");
    EXPECT_EQ(parse(args), 1);
    EXPECT_EQ(settings.abs_precision, c.abs_precision) << args[0];
    EXPECT_EQ(settings.conc_precision, c.conc_precision) << args[0];
  }
}

TEST_F(CommandLineTest, PageLengthTable) {
  struct Case {
    std::vector<std::string> switches;
    unsigned page_length;
  };
  // The smallest length accepted here is 25; "/L24" leaves 55. Unlike /P, trailing text spoils the
  // number, so "/L60x" also leaves 55. The last valid switch wins, and 65536 is held at 65535.
  const Case cases[] = {
      {{}, 55},        {{"/L"}, 55},     {{"/L24"}, 55},
      {{"/L25"}, 25},  {{"/L66"}, 66},   {{"/L60x"}, 55},
      {{"/L-5"}, 55},  {{"/L66", "/L30"}, 30},
      {{"/L65536"}, 65535},
  };
  for (const Case& c : cases) {
    settings = RunSettings{};
    std::vector<std::string> args = c.switches;
    args.push_back("batch7");
    EXPECT_EQ(parse(args), 1);
    EXPECT_EQ(settings.page_length, c.page_length) << args[0];
  }
}

TEST_F(CommandLineTest, UsageTextAlwaysShowsTheDefaults) {
  // The request for help works in any position, even after two file names, and no arguments at all
  // counts as one. The text keeps saying 55, 3 and 5 after "/L66" and "/P4:2", because it is fixed
  // and not built from the settings.
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"/?"},
      {"-h"},
      {"/Help"},
      {"/L66", "/P4:2", "/?"},
      {"batch7", "out", "-H"},
      {"/?", "/P4:2", "batch7"},
  };
  for (const auto& args : cases) {
    host.out.clear();
    host.err.clear();
    EXPECT_EQ(parse_to_exit(args), 1);
    EXPECT_EQ(host.out, std::string(kUsage) + kBanner)
        << (args.empty() ? "(none)" : args.back());
    EXPECT_EQ(host.err, "");
  }
}

// --help: the usage with the long options in its synopsis, the long
// options, then the banner; on the standard output, status 0.
TEST_F(CommandLineTest, HelpShowsTheLongOptionsAndEndsWithTheBanner) {
  // Must match the line in kUsage exactly. If the two drift apart, find() returns npos and
  // replace() throws std::out_of_range.
  std::string synopsis_line = "CALREG [/C] [/F] [/Pa[:c]] [/Ln] report-file[.TXT] [output-file[.REP]]\n";
  std::string usage = kUsage;
  usage.replace(usage.find(synopsis_line), synopsis_line.size(),
                "CALREG [/C] [/F] [/Pa[:c]] [/Ln] [--stats] [--alpha=A] [--plot] [--long]\n"
                "       report-file[.TXT] [output-file[.REP]]\n");
  usage.pop_back();  // the empty line before the banner
  // Status 0 sets --help apart from /? and -h, which print the plain usage and end with 1.
  for (const auto& args : std::vector<std::vector<std::string>>{
           {"--help"}, {"/L66", "/P4:2", "--help"}, {"--stats", "--help", "batch7"}}) {
    host.out.clear();
    host.err.clear();
    EXPECT_EQ(parse_to_exit(args), 0);
    // The newline removed from the usage comes back after the long options, so the empty line
    // still stands right before the banner.
    EXPECT_EQ(host.out, usage + long_options_help() + "\n" + kBanner);
    EXPECT_EQ(host.err, "");
  }
  // The comparison above takes its expected text from long_options_help() itself and would pass
  // whatever that returned. These checks make sure each option really starts a line of its own.
  for (const char* option : {"\n  --stats\t", "\n  --alpha=A\t", "\n  --plot\t", "\n  --long\t"})
    EXPECT_NE(long_options_help().find(option), std::string::npos) << option;
}

TEST_F(CommandLineTest, VersionWritesTheBannerAndSucceeds) {
  EXPECT_EQ(parse_to_exit({"/C", "--version", "batch7"}), 0);
  EXPECT_EQ(host.out, std::string(kBanner) + "License: MIT\n");
  EXPECT_EQ(host.err, "");
}

// With a switch but no name, parse() returns 0 and reports the error; only an entirely empty
// command line brings up the usage.
TEST_F(CommandLineTest, OnlySwitchesMeansTheNameIsMissing) {
  EXPECT_EQ(parse({"/C"}), 0);
  EXPECT_EQ(host.err, "\n\aRequired filename is missing.\n\n");
  EXPECT_EQ(host.out, "");  // neither usage nor banner
}

// The switch also changes the default extension of the output from .REP to .CSV.
TEST_F(CommandLineTest, EverySpellingOfCSelectsCommaSeparatedOutput) {
  for (const char* spelling : {"-c", "/c", "-C", "/C", "/Csv"}) {
    settings = RunSettings{};
    EXPECT_EQ(parse({spelling, "batch7"}), 1);
    EXPECT_EQ(settings.csv_output, 1) << spelling;
    EXPECT_EQ(output, "C:\\WORK\\BATCH7.CSV") << spelling;
  }
}

// Names are told apart by their order alone: the first is the report, the second the output,
// whatever switches stand between them.
TEST_F(CommandLineTest, SwitchesAndNamesInAnyOrder) {
  EXPECT_EQ(parse({"batch7", "/F", "results", "-l60"}), 1);
  EXPECT_EQ(settings.paginate, 1);
  EXPECT_EQ(settings.page_length, 60);
  EXPECT_EQ(report, "C:\\WORK\\BATCH7.TXT");
  EXPECT_EQ(output, "C:\\WORK\\RESULTS.REP");
}

TEST_F(CommandLineTest, AThirdNameIsIgnored) {
  EXPECT_EQ(parse({"batch7", "results", "extra"}), 1);
  EXPECT_EQ(report, "C:\\WORK\\BATCH7.TXT");
  EXPECT_EQ(output, "C:\\WORK\\RESULTS.REP");
  EXPECT_EQ(host.err, "");
}

TEST_F(CommandLineTest, UnknownSwitchesAreFileNames) {
  EXPECT_EQ(parse({"-x"}), 1);
  EXPECT_EQ(report, "C:\\WORK\\-X.TXT");
  EXPECT_EQ(output, "C:\\WORK\\-X.REP");

  // The slash turns into a backslash, which puts the report in the root. The output takes over
  // only the name X, so it lands in the current directory.
  EXPECT_EQ(parse({"/x"}), 1);  // "/" is also the root's separator
  EXPECT_EQ(report, "C:\\X.TXT");
  EXPECT_EQ(output, "C:\\WORK\\X.REP");
}

// "/Help" and "/Csv" are switches, but these arguments hold a second separator, slash or
// backslash, and are read as paths even though they begin with /h and /c.
TEST_F(CommandLineTest, HostPathIsNeverASwitch) {
  EXPECT_EQ(parse({"/home/lab/b7.txt"}), 1);  // not /h
  EXPECT_EQ(report, "C:\\HOME\\LAB\\B7.TXT");
  EXPECT_EQ(output, "C:\\WORK\\B7.REP");

  EXPECT_EQ(parse({"batch7", "/c\\out"}), 1);  // not /c
  EXPECT_EQ(settings.csv_output, 0);
  EXPECT_EQ(output, "C:\\C\\OUT.REP");
}

TEST_F(CommandLineTest, NamesTooLongStopTheRun) {
  // The lengths are exact: 1 + 63 + 1 = 65 for the longest directory allowed, 66 for one too many,
  // and 3 + 77 = 80 for a name one over the limit of 79.
  const std::string dir65 = "\\" + std::string(63, 'x') + "\\";
  const std::string dir66 = "\\" + std::string(64, 'x') + "\\";
  const std::string name80 = "d:\\" + std::string(77, 'a');
  struct Case {
    std::vector<std::string> args;
    std::string refused;
  };
  // The drive is not part of the directory's 65 characters. "d:" + dir66 + "b7" has only 70
  // characters in all, so it is the directory limit that refuses it, not the one of 79.
  const Case cases[] = {
      {{name80}, name80},
      {{"batch7", name80}, name80},
      {{"d:" + dir66 + "b7"}, "d:" + dir66 + "b7"},
      {{dir66 + "b7"}, dir66 + "b7"},
      {{"batch7", "c:" + dir66}, "c:" + dir66},
  };
  for (const Case& c : cases) {
    host.err.clear();
    EXPECT_EQ(parse_to_exit(c.args), 1) << c.refused;
    EXPECT_EQ(host.err, kTooLong + c.refused + "\n");
    EXPECT_EQ(host.out, "");
  }

  // At both limits, with an ignored third name too long, the run goes on.
  host.err.clear();
  // 2 for the drive, 65 for the directory and 12 for the name make 79. The name is then cut to
  // eight characters, which is why the report ends in ABCDEFGH.TXT.
  const std::string longest = "d:" + dir65 + "abcdefghijkl";
  ASSERT_EQ(longest.size(), 79u);
  EXPECT_EQ(parse({longest, "out", name80}), 1);
  EXPECT_EQ(report, "D:\\" + std::string(63, 'X') + "\\ABCDEFGH.TXT");
  EXPECT_EQ(host.err, "");
}

TEST_F(CommandLineTest, SummaryBytes) {
  struct Case {
    std::vector<std::string> args;
    bool utf8;
    const char* expected;
  };
  // The bullet is the single byte FE, or the three bytes of U+25A0 when the host takes UTF-8. The
  // space after it also ends the hex escape; without it the A of "Absorbance" would be read as
  // another hex digit. The page length appears only for tabular output with /F.
  const Case cases[] = {
      {{"batch7"}, false,
       "\n\xFE Generating tabular report file"
       "\n\xFE Absorbance precision    : 3 decimal places"
       "\n\xFE Concentration precision : 5 decimal places\n"},
      {{"/F", "batch7"}, false,
       "\n\xFE Generating tabular report file (55 lines per page)"
       "\n\xFE Absorbance precision    : 3 decimal places"
       "\n\xFE Concentration precision : 5 decimal places\n"},
      {{"/C", "batch7"}, false,
       "\n\xFE Generating comma-separated value report file"
       "\n\xFE Absorbance precision    : 3 decimal places"
       "\n\xFE Concentration precision : 5 decimal places\n"},
      // Comma-separated output never shows the page length, /F or not.
      {{"/C", "/F", "/L66", "batch7"}, false,
       "\n\xFE Generating comma-separated value report file"
       "\n\xFE Absorbance precision    : 3 decimal places"
       "\n\xFE Concentration precision : 5 decimal places\n"},
      {{"/F", "/L66", "/P4:12", "batch7"}, true,
       "\n\xE2\x96\xA0 Generating tabular report file (66 lines per page)"
       "\n\xE2\x96\xA0 Absorbance precision    : 4 decimal places"
       "\n\xE2\x96\xA0 Concentration precision : 12 decimal places\n"},
  };
  for (const Case& c : cases) {
    settings = RunSettings{};
    ASSERT_EQ(parse(c.args), 1);
    // Drops anything parse() may have written, so that only the summary is compared.
    host.out.clear();
    host.utf8 = c.utf8;
    write_settings_summary(host, settings);
    EXPECT_EQ(host.out, c.expected) << c.args[0] << " utf8=" << c.utf8;
  }
}

}  // namespace
}  // namespace calreg
