// The command line seen from outside: the real binary's console bytes,
// exit statuses and files for the usage text, the missing name, the
// wildcard output, the switches and the settings summary.
#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <filesystem>

#include "support/run_binary.h"

namespace calreg::testing {
namespace {

// Normal runs print this on the standard error ahead of their messages; the usage text, --help and
// --version carry it on the standard output instead.
const std::string kBanner =
    "CALREG Version 1.00 - calibration results from printed AAS reports\n"
    "Free software for laboratory use, without warranty of any kind.\n";

// This constant is built from `kBanner`, which must stay defined above it: objects at namespace
// scope in one file are initialised in order of definition.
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
  // The summary starts with an empty line, and each of its three lines opens with the square, by
  // default the single byte 0xFE, not a UTF-8 sequence. The tests compare it byte for byte with
  // the start of the standard output.
  return "\n" + square + " Generating " + kind + "\n" + square +
         " Absorbance precision    : " + std::to_string(abs) + " decimal places\n" + square +
         " Concentration precision : " + std::to_string(conc) + " decimal places\n";
}

class CliTest : public ::testing::Test {
 protected:
  // Each run works in the test's own temporary directory. Results files land there by default,
  // which lets a test prove that nothing was created by finding the directory empty.
  RunResult run(std::vector<std::string> args) {
    RunOptions options;
    options.arguments = std::move(args);
    options.directory = dir.path();
    return run_calreg(options);
  }
  TempDir dir;
};

TEST_F(CliTest, UsageTextAlwaysShowsTheFixedDefaults) {
  // The list covers no arguments at all, both switch characters and both cases. /L66 and /P4:2
  // before the request must not change the defaults of 55, 3 and 5 in the text, and /h after two
  // file names still wins over processing them.
  const std::vector<std::vector<std::string>> cases = {
      {}, {"/?"}, {"-h"}, {"/Help"}, {"-H"},
      {"/L66", "/P4:2", "/?"}, {"b7", "out", "/h"}};
  for (const auto& args : cases) {
    RunResult r = run(args);
    std::string shown;
    // The arguments are joined only to label a failure with the command line that caused it.
    for (auto& a : args) shown += a + " ";
    EXPECT_EQ(r.out, kUsage) << shown;
    EXPECT_EQ(r.err, "") << shown;
    EXPECT_EQ(r.status, 1) << shown;
  }
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

// --help as GNU tools and help2man expect it: everything on the standard
// output, status 0; its synopsis names the long options, and the banner
// comes last, not between the usage and the long options.
TEST_F(CliTest, HelpShowsTheUsageAndTheLongOptionsWithSuccess) {
  for (const auto& args : std::vector<std::vector<std::string>>{
           {"--help"}, {"/L66", "/P4:2", "--help"}}) {
    RunResult r = run(args);
    // A find result of 0 means that the output begins with this text, so nothing, not even the
    // banner, comes before it.
    EXPECT_EQ(r.out.find("Calculates results from a printed Atomika report file.\n\n"
                         "CALREG [/C] [/F] [/Pa[:c]] [/Ln] [--stats] [--alpha=A] [--plot] [--long]\n"
                         "       report-file[.TXT] [output-file[.REP]]\n\n"
                         "  [/C]\t\tOutput will be a comma-delimited data file.\n"),
              0u)
        << r.out;
    std::size_t options = r.out.find("\n\nLong options:\n");
    // The position is used as a starting point below, so the test cannot go on without it.
    ASSERT_NE(options, std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\t\twill be named 'report-file'.CSV.\n\nLong options:\n"),
              std::string::npos);
    // The search starts at the "Long options:" heading, because the synopsis above also names some
    // of these options and would hide a missing entry.
    for (const char* option : {"  --stats\t", "  --alpha=A\t", "  --plot\t", "  --long\t", "  --help\t",
                               "  --version\t"})
      EXPECT_NE(r.out.find(option, options), std::string::npos) << option;
    // `find` gives the first occurrence; when that is also the very end of the output, the banner
    // appears exactly once and last.
    EXPECT_EQ(r.out.find(kBanner), r.out.size() - kBanner.size()) << r.out;
    EXPECT_EQ(r.out.substr(r.out.size() - kBanner.size() - 3, 3), ".\n\n");
    EXPECT_EQ(r.err, "");
    // Asking with --help succeeds, whereas the short forms in the test above show the usage with
    // status 1.
    EXPECT_EQ(r.status, 0);
  }
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

// One dash where two were meant: the usual message and status, then the
// hint; -plot goes on as /P with a warning.
TEST_F(CliTest, ASingleDashLongOptionSaysWhatWasMeant) {
  // The program names files in DOS form, so the expected path is built the same way: /tmp/ab
  // becomes C:\TMP\AB. The path is made canonical first to resolve symbolic links, and `toupper`
  // needs the cast because a negative char is not a valid argument.
  const std::string dos_dir = [&] {
    std::string dos = "C:";
    for (char c : std::filesystem::canonical(dir.path()).string())
      dos += c == '/' ? '\\' : static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return dos;
  }();
  // `searched` is the report name the program ends up looking for. "-stats" has no extension and
  // gets .TXT, while in "-alpha=0.01" the ".01" already serves as one, so nothing is added.
  struct Case {
    std::vector<std::string> args;
    std::string searched, meant;
  } cases[] = {
      {{"-stats", "b7"}, "-STATS.TXT", "--stats"},
      {{"-STATS", "b7"}, "-STATS.TXT", "--stats"},
      {{"-Version"}, "-VERSION.TXT", "--version"},
      {{"-alpha=0.01", "b7"}, "-ALPHA=0.01", "--alpha=0.01"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0]);
    RunResult r = run(c.args);
    EXPECT_EQ(r.status, 1);
    const std::string usual = "\n\a" + dos_dir + "\\" + c.searched + ": No such file or directory\n";
    // The banner is skipped by its length; what remains must be exactly the usual message followed
    // by the hint.
    EXPECT_EQ(r.err.substr(kBanner.size()), usual + "Did you mean " + c.meant + "?\n");
  }
  // -help still works as the help switch: usage text and status 1 as before, with only the hint on
  // the standard error.
  RunResult help = run({"-help"});
  EXPECT_EQ(help.out, kUsage);
  EXPECT_EQ(help.err, "Did you mean --help?\n");
  EXPECT_EQ(help.status, 1);

  write_host_file(dir / "B7.TXT", kSmallReport);
  RunResult plot = run({"-plot", "b7"});
  EXPECT_EQ(plot.status, 0) << plot.err;
  // The hint has to be the first thing on the standard error, ahead of the banner.
  EXPECT_EQ(plot.err.find("-plot is read as the switch /P; did you mean --plot?\n"), 0u)
      << plot.err;
  // Read as /P, the argument must not produce a plot. The next check shows that the precision also
  // stays at 3 and 5 places.
  EXPECT_FALSE(std::filesystem::exists(dir / "B7.SVG"));
  EXPECT_NE(read_host_file(dir / "B7.REP").find("S1          \t\t     0.150\t    1.50000"),
            std::string::npos);
  // As the output name it still names the results file, and is told.
  RunResult output = run({"b7", "-stats"});
  EXPECT_EQ(output.status, 0) << output.err;
  EXPECT_NE(output.err.find("-stats is taken as the results file's name; did you mean --stats?\n"),
            std::string::npos)
      << output.err;
  // The argument really is used as a name: upper-cased and given the default extension, it becomes
  // -STATS.REP.
  EXPECT_TRUE(std::filesystem::exists(dir / "-STATS.REP"));
  // The names that spell no long option keep their usual message alone.
  RunResult other = run({"-x"});
  EXPECT_EQ(other.err.find("Did you mean"), std::string::npos) << other.err;
}

TEST_F(CliTest, OnlySwitchesMeanTheFileNameIsMissing) {
  // A path that ends in a backslash names a directory only, so it counts as a missing file name
  // just like switches alone.
  for (const auto& args : std::vector<std::vector<std::string>>{{"/C"}, {"/F", "/L30"}, {"d:\\data\\"}}) {
    RunResult r = run(args);
    EXPECT_EQ(r.err, "\n\aRequired filename is missing.\n\n");
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.status, 1);
  }
}

TEST_F(CliTest, WildcardInTheDerivedOutputNameStopsBeforeAnything) {
  // Without an output name the results file would be named after the pattern and inherit its
  // asterisk, so the run stops before looking for reports.
  RunResult r = run({"*.txt"});
  EXPECT_EQ(r.err,
            "\n\aWildcards not allowed in the output filename!\n"
            "A pattern of report files needs an output-file name, as in: calreg 'data/*.txt' all\n");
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

// The text of --help and --version is the whole job: a standard output
// that takes none of it is a failure, told on the standard error.
TEST_F(CliTest, HelpAndVersionFailWhenTheirTextIsNotWritten) {
  for (const char* option : {"--help", "--version"}) {
    SCOPED_TRACE(option);
    RunOptions options;
    options.arguments = {option};
    options.directory = dir.path();
    // On Linux, writes to /dev/full fail for lack of space. With buffered output the failure may
    // surface only on flushing, so success cannot be decided before then.
    options.stdout_file = "/dev/full";
    RunResult r = run_calreg(options);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "\n\aError writing the standard output!\n");
  }
}

TEST_F(CliTest, SummaryFollowsTheSwitches) {
  struct Case {
    std::vector<std::string> args;
    std::string summary;
  };
  // The page length is shown only for paginated tabular output: /F alone gives 55, /C drops it
  // even with /F, and /L24 without /F does not mention it. /P6 changes the absorbance places and
  // leaves the concentration at 5.
  const std::vector<Case> cases = {
      {{"b7"}, summary("tabular report file", 3, 5)},
      {{"/F", "b7"}, summary("tabular report file (55 lines per page)", 3, 5)},
      {{"/F", "/L66", "/P4:2", "b7"}, summary("tabular report file (66 lines per page)", 4, 2)},
      {{"/C", "/F", "b7"}, summary("comma-separated value report file", 3, 5)},
      {{"/P6", "/L24", "b7"}, summary("tabular report file", 6, 5)},
  };
  // No report named b7 exists here, so these runs fail later on. The summary is printed before the
  // search for reports, which is why only the start of each stream is compared and the status is
  // not checked.
  for (const auto& c : cases) {
    RunResult r = run(c.args);
    EXPECT_EQ(r.out.substr(0, c.summary.size()), c.summary) << c.args[0];
    EXPECT_EQ(r.err.substr(0, kBanner.size()), kBanner);
  }
}

TEST_F(CliTest, EveryFormOfTheCsvSwitchSelectsCommaSeparatedOutput) {
  // Dash or slash, either case, and letters after the C all select the same layout.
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
  // The whole output is compared, which fixes the order: summary first, then the name being
  // processed, even when no file matches it.
  EXPECT_EQ(r.out, summary("tabular report file", 3, 5) + "\nProcessing " + dos_dir + "\\B7.TXT ...\n\n");
  EXPECT_EQ(r.status, 1);
  // The run must leave no partly written B7.REP behind.
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

// A typo that leaves no report to match (-stats or /S taken for the report,
// the earlier output as the output) keeps the earlier results file as it
// was, in either layout and paginated, and an empty one too; the message
// and status stay. A file the run made itself is still removed.
TEST_F(CliTest, ARunThatMatchesNothingLeavesAnEarlierResultsFileAsItWas) {
  write_host_file(dir / "B7.TXT", kSmallReport);
  write_host_file(dir / "EMPTY.REP", "");
  // `first` creates the earlier results file and `again` is the mistaken command. In {"-stats",
  // "b7"} the first word is taken for the report and b7 for the output, so the run aims at the
  // existing B7.REP.
  struct Case {
    std::vector<std::string> first, again;
    const char* output;
  } cases[] = {
      {{"b7"}, {"-stats", "b7"}, "B7.REP"},
      {{"/C", "b7"}, {"/C", "-stats", "b7"}, "B7.CSV"},
      {{"/F", "b7"}, {"/F", "/S", "b7"}, "B7.REP"},
      {{}, {"/F", "-v", "empty"}, "EMPTY.REP"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.output);
    // An empty `first` means that the file was put there by the test itself, as with the
    // zero-length EMPTY.REP.
    if (!c.first.empty()) {
      ASSERT_EQ(run(c.first).status, 0);
    }
    const std::string earlier = read_host_file(dir / c.output);
    // The time is set back a day so that even a rewrite with identical bytes would show up as a
    // newer modification time.
    const auto stamp = std::filesystem::file_time_type::clock::now() - std::chrono::hours(24);
    std::filesystem::last_write_time(dir / c.output, stamp);
    RunResult r = run(c.again);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(": No such file or directory\n"), std::string::npos) << r.err;
    ASSERT_TRUE(std::filesystem::exists(dir / c.output));
    EXPECT_TRUE(read_host_file(dir / c.output) == earlier);
    EXPECT_EQ(std::filesystem::last_write_time(dir / c.output), stamp);
  }
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{"none", "new"}, {"/C", "none", "new"},
                                             {"/F", "none", "new"}}) {
    // Here no earlier file exists, so whatever the run opened for its output has to be gone
    // afterwards. Both extensions are checked for every layout.
    RunResult r = run(args);
    EXPECT_EQ(r.status, 1);
    EXPECT_FALSE(std::filesystem::exists(dir / "NEW.REP")) << args[0];
    EXPECT_FALSE(std::filesystem::exists(dir / "NEW.CSV")) << args[0];
  }
}

// An output named with the other layout's extension gets the layout the
// switches chose, with a word on the standard error; nothing else changes.
TEST_F(CliTest, AnOutputExtensionOfTheOtherLayoutIsWarnedAbout) {
  write_host_file(dir / "B7.TXT", kSmallReport);
  // `warning` is empty where nothing should be said: the extension fits the layout, was added by
  // the program as in SHEET.CSV, or belongs to neither layout as in RES.OUT.
  struct Case {
    std::vector<std::string> args;
    const char* output;
    std::string warning;
  } cases[] = {
      {{"b7", "out.csv"}, "OUT.CSV",
       "OUT.CSV gets the tabular layout: use /C for comma-separated values.\n"},
      {{"/C", "b7", "Out.Rep"}, "OUT.REP",
       "OUT.REP gets the comma-separated layout: leave out /C for the tabular report.\n"},
      {{"b7", "plain.rep"}, "PLAIN.REP", ""},
      {{"/C", "b7", "sheet"}, "SHEET.CSV", ""},
      {{"b7", "res.out"}, "RES.OUT", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.output);
    RunResult r = run(c.args);
    EXPECT_EQ(r.status, 0) << r.err;
    // The standard error is compared in full, so the extension warning must come between the
    // banner and the notice about too few standards, which this small report triggers in every
    // case.
    EXPECT_EQ(r.err, kBanner + c.warning + "\a\t   >>> WARNING: Less than 5 standards!\n");
    const std::string results = read_host_file(dir / c.output);
    const bool csv = c.args[0] == "/C";
    // The comma-separated heading must be present exactly when /C was given, whatever the file's
    // extension says: OUT.CSV without /C holds the tabular layout.
    EXPECT_EQ(results.rfind("\"Standard\",\"Abs\",\"Conc\"", 0) == 0, csv) << results;
  }
}

// An output in a directory that does not exist says so, naming the
// directory; nothing is created.
TEST_F(CliTest, AnOutputInAMissingDirectoryNamesTheDirectory) {
  // The report exists, so the missing output directory is the only reason for these runs to fail.
  write_host_file(dir / "B7.TXT", kSmallReport);
  std::string dos_dir = "C:";
  for (char c : std::filesystem::canonical(dir.path()).string())
    dos_dir += c == '/' ? '\\' : static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // For "nodir/out" the last part is the file's name and is left out of the message;
  // "nodir/deeper/" ends in a slash, so all of it is the directory.
  const std::pair<const char*, std::string> cases[] = {
      {"nodir/out", dos_dir + "\\NODIR\\"},
      {"nodir/deeper/", dos_dir + "\\NODIR\\DEEPER\\"},
  };
  for (const auto& [output, directory] : cases) {
    SCOPED_TRACE(output);
    RunResult r = run({"b7", output});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, kBanner + "\n\a" + directory + ": no such directory for the results file\n");
    // The output directory is checked before any report is processed.
    EXPECT_EQ(r.out.find("Processing"), std::string::npos);
  }
  // Both spellings are checked because the host's file system may tell upper from lower case.
  EXPECT_FALSE(std::filesystem::exists(dir / "NODIR"));
  EXPECT_FALSE(std::filesystem::exists(dir / "nodir"));
}

TEST_F(CliTest, ALowerCaseHostFileIsFoundThroughAnUpperCaseName) {
  write_host_file(dir / "batch7.txt", "");
  RunResult r = run({"BATCH7"});
  // The report is empty, and that alone is no error: the run succeeds and still writes its results
  // file.
  EXPECT_EQ(r.status, 0) << r.err;
  // Messages show the name in upper case although the file on the host is batch7.txt.
  EXPECT_NE(r.out.find("\tBATCH7.TXT   ==> "), std::string::npos) << r.out;
  EXPECT_TRUE(std::filesystem::exists(dir / "BATCH7.REP"));
}

TEST_F(CliTest, AFileNameTooLongStopsBeforeAnythingIsCreated) {
  std::string long_name(80, 'a');
  RunResult r = run({long_name});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("File name too long"), std::string::npos) << r.err;
  // The message repeats the name as it was typed, in lower case, unlike the upper-cased paths in
  // other messages.
  EXPECT_NE(r.err.find(long_name), std::string::npos);
  // Even the summary is missing, so the name is refused before the run's normal output begins.
  EXPECT_EQ(r.out, "");
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

}  // namespace
}  // namespace calreg::testing
