// Completing the two file names against a fake host whose current
// directory is C:\WORK and which has a D: drive.
#include "app/file_names.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/process_exit.h"
#include "support/exit_status.h"
#include "support/fake_host.h"

namespace calreg {
namespace {

class FileNamesTest : public ::testing::Test {
 protected:
  // The two name strings go in as typed and are completed in place, so tests read the results from
  // the report and output members. An empty output argument stands for one that was not given.
  int complete(const std::string& report_argument,
               const std::string& output_argument, bool csv = false) {
    // Fresh settings on every call keep a paginate flag set by a printer name from showing up in
    // the next case.
    settings = RunSettings{};
    settings.csv_output = csv ? 1 : 0;
    report = report_argument;
    output = output_argument;
    return complete_file_names(host, settings, report, output);
  }

  // Completes and expects the run to end; returns the status.
  int complete_to_exit(const std::string& report_argument,
                       const std::string& output_argument) {
    return testing::exit_status_of([&] { complete(report_argument, output_argument); });
  }

  testing::FakeHost host;
  RunSettings settings;
  std::string report;
  std::string output;
};

TEST_F(FileNamesTest, TheNamesOfARun) {
  // A directory with an extension is the special case: d:\1997.rpt is found to be one and becomes
  // the pattern \*.* inside it. The bare d:\data gets .TXT although DATA exists.
  host.make_directory(host.d_path("1997.RPT"));
  host.make_directory(host.d_path("DATA"));
  struct Case {
    const char* report_argument;
    const char* output_argument;
    bool csv;
    const char* report;
    const char* output;
  };
  // An output that is not given takes its name from the report but not its directory:
  // d:\data\batch7 yields C:\WORK\BATCH7.REP. A trailing dot counts as an extension, so "batch7."
  // gets no .TXT, while the derived output still gets .REP. An output of ".." or "D:" names only a
  // place, and the report's name is added to it.
  const Case cases[] = {
      {"batch7", "", false, "C:\\WORK\\BATCH7.TXT", "C:\\WORK\\BATCH7.REP"},
      {"batch7", "", true, "C:\\WORK\\BATCH7.TXT", "C:\\WORK\\BATCH7.CSV"},
      {"d:\\data\\batch7", "", false, "D:\\DATA\\BATCH7.TXT",
       "C:\\WORK\\BATCH7.REP"},
      {"d:\\data\\batch7", "d:\\out\\", false, "D:\\DATA\\BATCH7.TXT",
       "D:\\OUT\\BATCH7.REP"},
      {"batch7", "results", false, "C:\\WORK\\BATCH7.TXT",
       "C:\\WORK\\RESULTS.REP"},
      {"batch7", "res.out", false, "C:\\WORK\\BATCH7.TXT", "C:\\WORK\\RES.OUT"},
      {"batch7", "..", false, "C:\\WORK\\BATCH7.TXT", "C:\\BATCH7.REP"},
      {"batch7.", "", false, "C:\\WORK\\BATCH7.", "C:\\WORK\\BATCH7.REP"},
      {"d:\\data\\*.txt", "all", false, "D:\\DATA\\*.TXT", "C:\\WORK\\ALL.REP"},
      {"d:\\1997.rpt", "", false, "D:\\1997.RPT\\*.*", "C:\\WORK\\1997.REP"},
      {"d:\\data", "", false, "D:\\DATA.TXT", "C:\\WORK\\DATA.REP"},
      // Beyond the table: a last component is a file name, an extension of
      // its own survives /C, long parts are cut to eight plus three.
      {"batch7", "d:\\out", false, "C:\\WORK\\BATCH7.TXT", "D:\\OUT.REP"},
      {"batch7", "res.out", true, "C:\\WORK\\BATCH7.TXT", "C:\\WORK\\RES.OUT"},
      {"longfilename.text", "", false, "C:\\WORK\\LONGFILE.TEX",
       "C:\\WORK\\LONGFILE.REP"},
      {"d:/data/b7.TxT", "D:", false, "D:\\DATA\\B7.TXT", "D:\\B7.REP"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(complete(c.report_argument, c.output_argument, c.csv), 1)
        << c.report_argument;
    EXPECT_EQ(report, c.report) << c.report_argument << " " << c.output_argument;
    EXPECT_EQ(output, c.output) << c.report_argument << " " << c.output_argument;
    EXPECT_EQ(settings.paginate, 0) << c.report_argument;
  }
  EXPECT_EQ(host.err, "");
  EXPECT_EQ(host.out, "");
}

TEST_F(FileNamesTest, AnOutputNamingADirectoryBecomesItsPattern) {
  host.make_directory(host.d_path("OUT.DIR"));
  // The result is 1 although the name now holds wildcards: a pattern made from a directory is
  // accepted, whereas a typed "out.*" stops the run.
  EXPECT_EQ(complete("batch7", "d:\\out.dir"), 1);
  EXPECT_EQ(output, "D:\\OUT.DIR\\*.*");
}

TEST_F(FileNamesTest, AFullPathThatCannotBeMadeKeepsTheMergedName) {
  // ".." above the root has no full path. The default extension has been added by then, but the
  // name keeps its lower case and its "..".
  EXPECT_EQ(complete("c:\\..\\batch7", "c:\\..\\out"), 1);
  EXPECT_EQ(report, "c:\\..\\batch7.TXT");
  EXPECT_EQ(output, "c:\\..\\out.REP");
}

TEST_F(FileNamesTest, MissingReportNameIsReportedNotFatal) {
  // None of these holds a file name: nothing, a drive, a path ending in a separator, and the two
  // dot names. The output name given does not make up for it.
  for (const char* argument : {"", "d:", "d:\\data\\", "..", "."}) {
    host.err.clear();
    EXPECT_EQ(complete(argument, "out"), 0) << argument;
    EXPECT_EQ(host.err, "\n\aRequired filename is missing.\n\n") << argument;
  }
  EXPECT_EQ(host.out, "");
}

TEST_F(FileNamesTest, WildcardsInTheOutputStopTheRun) {
  struct Case {
    const char* report_argument;
    const char* output_argument;
    bool derived;  // the name came from the pattern: an output name is missing
  };
  // "d:\out\" gives only a directory, so the name is still derived from b?.txt and the hint about
  // a missing output name appears. Wildcards that were typed get no hint, whether they stand in
  // the name or in the directory.
  const Case cases[] = {
      {"d:\\data\\*.txt", "", true},  // the derived name inherits the wildcard
      {"d:\\data\\b?.txt", "d:\\out\\", true},
      {"batch7", "out.*", false},
      {"batch7", "d:\\*\\out", false},
  };
  const std::string wildcards = "\n\aWildcards not allowed in the output filename!";
  for (const Case& c : cases) {
    host.err.clear();
    EXPECT_EQ(complete_to_exit(c.report_argument, c.output_argument), 1)
        << c.output_argument;
    // The parentheses around the conditional are needed, because + binds tighter than ?: does.
    EXPECT_EQ(host.err, wildcards +
                            (c.derived ? "\nA pattern of report files needs an output-file "
                                         "name, as in: calreg 'data/*.txt' all"
                                       : "") +
                            "\n")
        << c.output_argument;
  }
}

TEST_F(FileNamesTest, PrinterOutputsAreBareDeviceNamesAndPaginate) {
  struct Case {
    const char* output_argument;
    const char* output;
  };
  // Directory and extension are dropped, so c:\x\lpt2.csv becomes plain LPT2. Pagination is
  // switched on without /F, and the result is the same for comma-separated output.
  const Case cases[] = {
      {"lpt1", "LPT1"}, {"Lpt3", "LPT3"},           {"prn", "PRN"},
      {"prn.rep", "PRN"}, {"c:\\x\\lpt2.csv", "LPT2"}, {"lpt2", "LPT2"},
  };
  for (bool csv : {false, true}) {
    for (const Case& c : cases) {
      EXPECT_EQ(complete("batch7", c.output_argument, csv), 1);
      EXPECT_EQ(output, c.output) << c.output_argument;
      EXPECT_EQ(settings.paginate, 1) << c.output_argument;
      EXPECT_EQ(report, "C:\\WORK\\BATCH7.TXT");
    }
  }
}

// Only LPT1 to LPT3 and PRN count as printers. A trailing colon makes "lpt1:" an ordinary name,
// which gets a directory and .REP like others.
TEST_F(FileNamesTest, OtherDeviceLikeNamesAreOrdinaryFiles) {
  EXPECT_EQ(complete("batch7", "lpt4"), 1);
  EXPECT_EQ(output, "C:\\WORK\\LPT4.REP");
  EXPECT_EQ(settings.paginate, 0);

  EXPECT_EQ(complete("batch7", "lpt1:"), 1);
  EXPECT_EQ(output, "C:\\WORK\\LPT1:.REP");
  EXPECT_EQ(settings.paginate, 0);
}

TEST(IsPrinterName, OnlyTheNamePartCounts) {
  struct Case {
    const char* name;
    int expected;
  };
  // In "c:\lpt1\" the device name is a directory and the name part is empty, so the answer is 0.
  // PRNX shows that the whole name must match, not just its beginning.
  const Case cases[] = {
      {"LPT1", 1},         {"lpt2", 1},      {"Lpt3", 1},
      {"prn", 1},          {"PRN.REP", 1},   {"C:\\TMP\\LPT2.REP", 1},
      {"d:/x/prn.", 1},    {"LPT4", 0},      {"LPT1:", 0},
      {"LPT", 0},          {"CON", 0},       {"AUX", 0},
      {"", 0},             {"c:\\lpt1\\", 0}, {"PRNX", 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(is_printer_name(c.name), c.expected) << c.name;
}

// The files written beside the results file (document, page, picture)
// go in its directory, given in either form.
TEST(DirectoryOf, UpToTheLastSeparatorOrTheDrive) {
  // Slash and backslash both count, and the later one decides. The separator stays in the result,
  // so a file name can be appended as it is; without one the drive is kept, and a bare name gives
  // an empty string.
  const std::pair<const char*, const char*> cases[] = {
      {"C:\\LAB\\ALL.REP", "C:\\LAB\\"}, {"out/batch7", "out/"},
      {"D:ALL.REP", "D:"},                  {"ALL.REP", ""},
      {"/tmp/x\\y.rep", "/tmp/x\\"},       {"C:\\", "C:\\"},
  };
  for (const auto& [path, directory] : cases) EXPECT_EQ(directory_of(path), directory) << path;
}

TEST_F(FileNamesTest, ADirectoryPatternThatWouldNotFitStopsTheRun) {
  // D:\D1234567\...\ABCDEFGH.IJK: 76 characters, its pattern 80.
  std::string host_directory;
  // 2 for the drive, 6 x 9 for the repeated parts, 7 for \D12345 and 13 for \ABCDEFGH.IJK make 76.
  // The typed name thus passes both limits, and only the four characters of \*.* push it over 79.
  std::string dos_directory = "d:";
  for (int i = 0; i < 6; ++i) {
    host_directory += "D1234567/";
    dos_directory += "\\D1234567";
  }
  host_directory += "D12345/ABCDEFGH.IJK";
  dos_directory += "\\D12345\\ABCDEFGH.IJK";
  ASSERT_EQ(dos_directory.size(), 76u);
  // A file inside it makes ABCDEFGH.IJK a directory on the host; otherwise no pattern would be
  // added and the name would fit.
  host.write_file(host.d_path(host_directory + "/X.TXT"), "");

  EXPECT_EQ(complete_to_exit(dos_directory, "out"), 1);
  // The message shows the name as typed, without the pattern that made it too long.
  EXPECT_EQ(host.err,
            "\n\aFile name too long (at most 79 characters, 65 for the "
            "directory): " +
                dos_directory + "\n");
}

}  // namespace
}  // namespace calreg
