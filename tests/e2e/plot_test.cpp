// --plot on the real binary: a valid document that renders, one title a
// point, escaping, the console line, a picture replaced but never a
// report or a link's target, a picture that cannot be written, a large
// report's small picture, and the README's picture kept in step.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "support/run_binary.h"
#include "support/svg_layout.h"
#include "support/text_search.h"

namespace calreg::testing {
namespace {

namespace fs = std::filesystem;

// The shell's "command -v" exits with 0 when it finds the tool on the PATH, and both of its output
// streams are discarded. The name goes into the command line unquoted, so pass plain tool names
// only.
bool have(const char* tool) {
  return std::system(("command -v " + std::string(tool) + " >/dev/null 2>&1").c_str()) == 0;
}

// A report of `samples` samples over a five-point calibration.
std::string large_report(int samples) {
  // The first SAMPLE line opens the calibration; the second, with the "-" line, opens the samples.
  // Absorbance is a tenth of the concentration at each of the five points, so the fit succeeds.
  std::string text =
      "OPERATOR             Ann\nBATCH                BIG\nSAMPLE\n"
      "BLANK       0                 0\nSTANDARD 1  1                 0.1\n"
      "STANDARD 2  2                 0.2\nSTANDARD 3  3                 0.3\n"
      "STANDARD 4  4                 0.4\nSAMPLE\n-\n";
  for (int i = 0; i < samples; ++i) {
    char line[64];
    // "S" and seven digits make 8 characters, and the spaces bring the absorbance to column 30.
    // The padding keeps that column fixed up to seven digits of i. Absorbances repeat every 1000
    // rows: i = 1234 gives S0001234 with 0.234.
    std::snprintf(line, sizeof line, "S%07d                      0.%03d\n", i, i % 1000);
    text += line;
  }
  return text;
}

class PlotRunTest : public ::testing::Test {
 protected:
  RunResult run(std::vector<std::string> args) { return run_calreg_in(dir.path(), std::move(args)); }
  std::string file(const std::string& name) { return read_host_file(dir / name); }
  bool results_complete(const std::string& name) {
    std::string results = file(name);
    return results.size() > 16 && results.compare(results.size() - 16, 16, "End of report.\r\n") == 0;
  }
  // No temporary file of a picture is left in the directory.
  bool no_temporary_files() {
    for (const auto& entry : fs::directory_iterator(dir.path()))
      if (entry.path().extension() == ".$$$") return false;
    return true;
  }
  TempDir dir;
};

TEST_F(PlotRunTest, ThePictureIsValidRendersAndIsNamedOnTheConsole) {
  write_host_file(dir / "ZN1105.TXT", read_example("ZN1105.TXT"));
  // The report is named in lower case and without its extension; the run still has to find
  // ZN1105.TXT.
  RunResult r = run({"--plot", "zn1105"});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string base = dos_form(dir.path());
  EXPECT_NE(r.out.find("\tZN1105.TXT   ==> " + base + "\\ZN1105.REP\n\t             ==> " + base +
                       "\\ZN1105.SVG\n"),
            std::string::npos)
      << r.out;
  std::string svg = file("ZN1105.SVG");
  ASSERT_FALSE(svg.empty());
  // The document, the five calibration points, 30 samples and the band.
  EXPECT_EQ(count_of(svg, "<title>"), 1u + 5 + 30 + 1);
  EXPECT_NE(svg.find("<title>ZN1105.TXT</title>"), std::string::npos);
  // --plot alone must not add the statistics section to the results file; that section belongs to
  // --stats.
  EXPECT_EQ(file("ZN1105.REP").find("Calibration statistics"), std::string::npos);
  // GTEST_SKIP leaves the test body at once, so the checks that need no outside tool come first
  // and still count on a machine without these two.
  if (!have("xmllint") || !have("rsvg-convert"))
    GTEST_SKIP() << "xmllint or rsvg-convert is missing (libxml2-utils, librsvg2-bin)";
  std::string svg_path = dir / "ZN1105.SVG", png_path = dir / "ZN1105.PNG";
  EXPECT_EQ(std::system(("xmllint --noout '" + svg_path + "'").c_str()), 0);
  EXPECT_EQ(std::system(("rsvg-convert -o '" + png_path + "' '" + svg_path + "'").c_str()), 0);
  // A PNG file starts with the byte 0x89 followed by the letters PNG, so the comparison begins at
  // index 1.
  EXPECT_EQ(read_host_file(png_path).substr(1, 3), "PNG");
}

TEST_F(PlotRunTest, HostileNamesGiveAValidDocumentNeverMarkup) {
  write_host_file(dir / "EVIL.TXT",
                  "OPERATOR             <script>\nBATCH                \"&amp;<b>'\nSAMPLE\n"
                  "BLANK       0                 0\nSTANDARD 1  1                 0.1\n"
                  "STANDARD 2  2                 0.21\nSAMPLE\n-\n"
                  "X<svg onload=                 0.15\nA&B\"C'D<E>F                   0.05\n"
                  "Z]]><!--                      0.11\n");
  RunResult r = run({"--plot", "--stats", "evil"});
  ASSERT_EQ(r.status, 0) << r.err;
  std::string svg = file("EVIL.SVG");
  EXPECT_EQ(svg.find("<b>"), std::string::npos);
  EXPECT_EQ(svg.find("<svg onload"), std::string::npos);
  EXPECT_EQ(svg.find("]]>"), std::string::npos);
  EXPECT_NE(svg.find("<title>A&amp;B&quot;C&apos;D&lt;E&gt;F: absorbance 0.050"),
            std::string::npos);
  EXPECT_NE(svg.find("batch &quot;&amp;amp;&lt;b&gt;&apos;"), std::string::npos);
  EXPECT_EQ(count_of(svg, "<title>"), 1u + 3 + 3 + 1);
  if (!have("xmllint")) GTEST_SKIP() << "xmllint is missing (libxml2-utils)";
  EXPECT_EQ(std::system(("xmllint --noout '" + (dir / "EVIL.SVG") + "'").c_str()), 0);
}

TEST_F(PlotRunTest, AnEarlierPictureIsReplacedAndAPlantedLinkIsNotFollowed) {
  write_host_file(dir / "ZN1105.TXT", read_example("ZN1105.TXT"));
  ASSERT_EQ(run({"--plot", "zn1105"}).status, 0);
  std::string first = file("ZN1105.SVG");
  // An earlier picture of CALREG, told by its opening lines, is replaced.
  write_host_file(dir / "ZN1105.SVG", first.substr(0, 200) + "</svg>\n");
  ASSERT_EQ(run({"--plot", "zn1105"}).status, 0);
  EXPECT_EQ(file("ZN1105.SVG"), first);

  // A link to an earlier picture elsewhere: the link itself is replaced,
  // its target stays.
  write_host_file(dir / "elsewhere.svg", first);
  fs::remove(dir / "ZN1105.SVG");
  fs::create_symlink(dir / "elsewhere.svg", dir / "ZN1105.SVG");
  write_host_file(dir / "elsewhere.svg", first.substr(0, 300));
  RunResult linked = run({"--plot", "zn1105"});
  EXPECT_EQ(linked.status, 0) << linked.err;
  EXPECT_EQ(file("elsewhere.svg"), first.substr(0, 300));
  EXPECT_FALSE(fs::is_symlink(dir / "ZN1105.SVG"));
  EXPECT_EQ(file("ZN1105.SVG"), first);

  // A dangling link is not written through: no file appears at its target.
  fs::remove(dir / "ZN1105.SVG");
  fs::create_symlink(dir / "planted", dir / "ZN1105.SVG");
  RunResult dangling = run({"--plot", "zn1105"});
  EXPECT_EQ(dangling.status, 1);
  EXPECT_FALSE(fs::exists(dir / "planted"));
  EXPECT_TRUE(fs::is_symlink(dir / "ZN1105.SVG"));
  EXPECT_NE(dangling.err.find("Cannot write the picture " + dos_form(dir.path()) +
                              "\\ZN1105.SVG: File exists!"),
            std::string::npos)
      << dangling.err;
  EXPECT_TRUE(results_complete("ZN1105.REP"));
  EXPECT_TRUE(no_temporary_files());
}

// Any file at a picture's name that CALREG did not write as a picture
// stays as it is, also when it is reached through a link: a warning, the
// results complete, status 1.
TEST_F(PlotRunTest, AFileThatIsNoPictureOfCalregIsLeftUntouched) {
  write_host_file(dir / "ZN1105.TXT", read_example("ZN1105.TXT"));
  const std::string warning = dos_form(dir.path()) +
                              "\\ZN1105.SVG is not a picture of CALREG: it is left untouched, "
                              "the picture is not written!\n";
  struct Case {
    const char* what;
    std::string content;
    bool through_link;
  };
  const Case cases[] = {
      {"hand-made picture", "<?xml version=\"1.0\"?>\n<svg>drawn by hand</svg>\n", false},
      {"empty file", "", false},
      {"picture of an older kind", "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\"?>\n"
                                   "<!DOCTYPE svg PUBLIC>\n", false},
      {"someone's file through a link", "keep", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(dir / "ZN1105.SVG");
    if (c.through_link) {
      write_host_file(dir / "victim.txt", c.content);
      fs::create_symlink(dir / "victim.txt", dir / "ZN1105.SVG");
    } else {
      write_host_file(dir / "ZN1105.SVG", c.content);
    }
    RunResult r = run({"--plot", "zn1105"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("\a\t   >>> WARNING: " + warning), std::string::npos) << r.err;
    EXPECT_EQ(file("ZN1105.SVG"), c.content);
    EXPECT_EQ(fs::is_symlink(dir / "ZN1105.SVG"), c.through_link);
    EXPECT_TRUE(results_complete("ZN1105.REP"));
    EXPECT_EQ(r.out.find(".SVG\n"), std::string::npos) << r.out;
  }
}

TEST_F(PlotRunTest, AReportAtThePicturesNameIsLeftUntouched) {
  write_host_file(dir / "ZN1105.TXT", read_example("ZN1105.TXT"));
  // The file has a picture's name but a report's content. Content decides: the plain text "old
  // picture" under the same name is replaced in the test above.
  write_host_file(dir / "ZN1105.SVG", read_example("PB1003.TXT"));
  RunResult r = run({"--plot", "zn1105"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(file("ZN1105.SVG"), read_example("PB1003.TXT"));
  EXPECT_NE(r.err.find(dos_form(dir.path()) + "\\ZN1105.SVG is a report file: it is left "
                                              "untouched, the picture is not written!"),
            std::string::npos)
      << r.err;
  EXPECT_TRUE(results_complete("ZN1105.REP"));
}

TEST_F(PlotRunTest, APictureThatCannotBeWrittenWarnsTheRunGoesOnAndFails) {
  write_host_file(dir / "A.TXT", read_example("PB1003.TXT"));
  write_host_file(dir / "B.TXT", read_example("ZN1105.TXT"));
  // A directory cannot give way to a picture, so A's picture fails while B's, later in the same
  // run, must still be written.
  fs::create_directory(dir / "A.SVG");
  RunResult r = run({"--plot", "*.TXT", "all"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("\a\t   >>> WARNING: Cannot write the picture " + dos_form(dir.path()) +
                       "\\A.SVG: File exists!\n"),
            std::string::npos)
      << r.err;
  std::string all = file("ALL.REP");
  EXPECT_EQ(count_of(all, "End of report."), 2u);
  EXPECT_TRUE(results_complete("ALL.REP"));
  EXPECT_TRUE(fs::is_regular_file(dir / "B.SVG"));
}

TEST_F(PlotRunTest, TheResultsFileIsNeverTakenForAPicture) {
  write_host_file(dir / "ZN1105.TXT", read_example("ZN1105.TXT"));
  // The second argument names the results file, here exactly the name the picture would take. The
  // results win, and the file must end as a complete report.
  RunResult r = run({"--plot", "zn1105", "zn1105.svg"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find(dos_form(dir.path()) +
                       "\\ZN1105.SVG is the results file: the picture is not written!"),
            std::string::npos)
      << r.err;
  EXPECT_TRUE(results_complete("ZN1105.SVG"));
}

TEST_F(PlotRunTest, TwoReportsOfOneNameDoNotShareAPicture) {
  write_host_file(dir / "in/ZN1105.DAT", read_example("PB1003.TXT"));
  write_host_file(dir / "in/ZN1105.TXT", read_example("ZN1105.TXT"));
  RunResult r = run({"--plot", "in/ZN1105.*", "all"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("\a\t   >>> WARNING: " + dos_form(dir.path()) +
                       "\\ZN1105.SVG is already the picture of ZN1105.DAT: no picture for "
                       "ZN1105.TXT!\n"),
            std::string::npos)
      << r.err;
  EXPECT_NE(file("ZN1105.SVG").find("<title>ZN1105.DAT</title>"), std::string::npos);
  EXPECT_EQ(count_of(file("ALL.REP"), "End of report."), 2u);
}

// Every picture of the run is remembered, not only the last one: a report
// between two of one name (CU.OLD.TXT between CU.BAK and CU.TXT) does not
// let the third overwrite the first. Names are cut as results names are.
TEST_F(PlotRunTest, NoPictureOfTheRunIsOverwrittenByALaterOne) {
  for (const char* name : {"CU.BAK", "CU.OLD.TXT", "CU.TXT", "BATCH2026A.TXT"})
    write_host_file(dir / (std::string("in/") + name), read_example("CU0924.TXT"));
  fs::create_directory(dir / "out");
  RunResult r = run({"--plot", "in/*.*", "out/all"});
  EXPECT_EQ(r.status, 1);
  const std::string out = dos_form(dir.path()) + "\\OUT\\";
  EXPECT_NE(r.err.find("\a\t   >>> WARNING: " + out +
                       "CU.SVG is already the picture of CU.BAK: no picture for CU.TXT!\n"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(count_of(r.err, "already the picture"), 1u) << r.err;
  EXPECT_NE(file("out/CU.SVG").find("<title>CU.BAK</title>"), std::string::npos);
  EXPECT_NE(file("out/CU.OLD.SVG").find("<title>CU.OLD.TXT</title>"), std::string::npos);
  EXPECT_NE(file("out/BATCH202.SVG").find("<title>BATCH2026A.TXT</title>"), std::string::npos);
  EXPECT_EQ(count_of(file("out/ALL.REP"), "End of report."), 4u);
  EXPECT_EQ(count_of(r.out, ".SVG\n"), 3u) << r.out;
}

// A picture this run wrote is never found by the search, also when the
// directory is read in several batches and the picture appears in a later
// one.
TEST_F(PlotRunTest, TheSearchNeverDeliversAPictureOfThisRun) {
  for (int i = 0; i < 1023; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "CU%04d.DAT", i);
    write_host_file(dir / name, "X\n");
  }
  write_host_file(dir / "CUZ.BAK", read_example("CU0924.TXT"));
  write_host_file(dir / "CUZZ.DAT", "X\n");
  RunResult r = run({"--plot", "CU*.*", "all"});
  EXPECT_EQ(r.status, 0) << r.err.substr(0, 2000);
  EXPECT_TRUE(fs::is_regular_file(dir / "CUZ.SVG"));
  const std::string results = file("ALL.REP");
  EXPECT_EQ(count_of(results, "End of report."), 1025u);
  EXPECT_EQ(results.find("CUZ.SVG"), std::string::npos);
  EXPECT_EQ(r.out.find("\tCUZ.SVG "), std::string::npos);
}

// New pictures follow the umask as the results file does.
TEST_F(PlotRunTest, PicturesFollowTheUmaskAsTheResultsFileDoes) {
  write_host_file(dir / "CU0924.TXT", read_example("CU0924.TXT"));
  for (mode_t mask : {022, 027, 002}) {
    SCOPED_TRACE(mask);
    fs::remove(dir / "CU0924.SVG");
    fs::remove(dir / "CU0924.REP");
    mode_t saved = ::umask(mask);
    RunResult r = run({"--plot", "cu0924"});
    ::umask(saved);
    ASSERT_EQ(r.status, 0) << r.err;
    struct stat picture {}, results {};
    ASSERT_EQ(::stat((dir / "CU0924.SVG").c_str(), &picture), 0);
    ASSERT_EQ(::stat((dir / "CU0924.REP").c_str(), &results), 0);
    EXPECT_EQ(picture.st_mode & 0777, 0666 & ~mask);
    EXPECT_EQ(results.st_mode & 0777, 0666 & ~mask);
  }
}

TEST_F(PlotRunTest, FilesWithoutACalibrationGetNoPicture) {
  write_host_file(dir / "ZN1105.TXT", read_example("ZN1105.TXT"));
  ASSERT_EQ(run({"--plot", "zn1105"}).status, 0);
  const std::string picture = file("ZN1105.SVG");
  // "*.*" also finds ZN1105.REP and ZN1105.SVG, before ZN1105.TXT: each is
  // read as a report without a calibration line, and neither takes the
  // report's picture.
  RunResult r = run({"--plot", "*.*", "all"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err.find("picture"), std::string::npos) << r.err;
  EXPECT_EQ(file("ZN1105.SVG"), picture);
  EXPECT_EQ(count_of(file("ALL.REP"), "End of report."), 3u);
  // Only a picture's console line ends in ".SVG": the line for the input ZN1105.SVG goes on to
  // name the results file. One match therefore means one picture, that of ZN1105.TXT.
  EXPECT_EQ(count_of(r.out, ".SVG\n"), 1u) << r.out;
}

TEST_F(PlotRunTest, APictureCutByAFileSizeLimitIsRemoved) {
  write_host_file(dir / "BIG.TXT", large_report(1000));
  RunOptions options;
  options.arguments = {"--plot", "big"};
  options.directory = dir.path();
  options.file_size_limit = 120 * 1024;  // the results fit, the picture does not
  // With SIGXFSZ ignored, a write past the limit returns the error "File too large" instead of the
  // signal's default action, which would kill the process.
  options.ignored_signals = {SIGXFSZ};
  RunResult r = run_calreg(options);
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_NE(r.err.find("Cannot write the picture " + dos_form(dir.path()) +
                       "\\BIG.SVG: File too large!"),
            std::string::npos)
      << r.err;
  // The part already written must go too, since a cut SVG would not be a valid document.
  EXPECT_FALSE(fs::exists(dir / "BIG.SVG"));
  EXPECT_TRUE(results_complete("BIG.REP"));
}

TEST_F(PlotRunTest, AHundredThousandSamplesGiveASmallPicture) {
  write_host_file(dir / "BIG.TXT", large_report(100000));
  RunResult r = run({"--plot", "--stats", "big"});
  ASSERT_EQ(r.status, 0) << r.err;
  std::string svg = file("BIG.SVG");
  EXPECT_LT(svg.size(), 400u * 1024);
  // At most 1000 samples are drawn, so there are 1007 titles rather than 100007. Numbering starts
  // at 0, which makes S0000999 the last one drawn and S0001000 the first left out.
  EXPECT_EQ(count_of(svg, "<title>"), 1u + 5 + 1000 + 1);
  EXPECT_NE(svg.find("Samples drawn: 1000; 99000 more not drawn"), std::string::npos);
  EXPECT_NE(svg.find("<title>S0000999: "), std::string::npos);
  EXPECT_EQ(svg.find("<title>S0001000: "), std::string::npos);
}

TEST_F(PlotRunTest, PicturesGoBesideTheResultsFile) {
  write_host_file(dir / "in/ZN1105.TXT", read_example("ZN1105.TXT"));
  fs::create_directory(dir / "out");
  RunResult r = run({"--plot", "in/*.TXT", "out/all"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(fs::is_regular_file(dir / "out/ZN1105.SVG"));
  // The picture follows the results file, not the input's directory and not the current one.
  EXPECT_FALSE(fs::exists(dir / "in/ZN1105.SVG"));
  EXPECT_FALSE(fs::exists(dir / "ZN1105.SVG"));
}

TEST_F(PlotRunTest, AFailedFitShowsItsPointsAndSaysThereIsNoLine) {
  write_host_file(dir / "FLAT.TXT",
                  "SAMPLE\nBLANK       1                 0\nSTANDARD 1  1                 0.1\n"
                  "SAMPLE\n-\nS1                            0.05\n");
  RunResult r = run({"--plot", "flat"});
  ASSERT_EQ(r.status, 0) << r.err;
  std::string svg = file("FLAT.SVG");
  EXPECT_NE(svg.find("No calibration line"), std::string::npos);
  // The document's title and the two points; the sample has no
  // concentration without a line, and is not drawn.
  EXPECT_EQ(count_of(svg, "<title>"), 1u + 2);
}

// The picture of every bundled example is valid, renders, and lays out
// its labels without overlap inside the page.
TEST_F(PlotRunTest, EveryBundledExampleGivesAReadablePicture) {
  for (const char* name : {"CU0924", "PB1003", "ZN1105"}) {
    SCOPED_TRACE(name);
    write_host_file(dir / (std::string(name) + ".TXT"), read_example(std::string(name) + ".TXT"));
    RunResult r = run({"--stats", "--plot", name});
    ASSERT_EQ(r.status, 0) << r.err;
    std::string svg = file(std::string(name) + ".SVG");
    SvgLayout layout(svg);
    EXPECT_EQ(joined(layout.overlapping_texts()), "");
    EXPECT_EQ(joined(layout.outside_the_page()), "");
    EXPECT_EQ(joined(layout.labels_over_points()), "");
    EXPECT_LT(svg.size(), 40u * 1024);
    if (!have("xmllint") || !have("rsvg-convert")) continue;
    std::string svg_path = dir / (std::string(name) + ".SVG");
    std::string png_path = dir / (std::string(name) + ".PNG");
    EXPECT_EQ(std::system(("xmllint --noout '" + svg_path + "'").c_str()), 0);
    EXPECT_EQ(std::system(("rsvg-convert -o '" + png_path + "' '" + svg_path + "'").c_str()), 0);
  }
}

// A standard with a field that has no usable number is drawn hollow at 0
// for that field, and its title gives the field it has and n/a for the
// other, as the results file does: never the 0 it is drawn at.
TEST_F(PlotRunTest, AStandardWithoutAUsableFieldNamesItNotAvailable) {
  struct Case {
    const char* line;
    const char* standard;
    const char* title;
  };
  const Case cases[] = {
      {"STANDARD 3  5.000             0.248", "STANDARD 3                    0.248",
       "STANDARD 3: no usable reading, drawn at 0; absorbance 0.248, concentration n/a"},
      {"STANDARD 2  2.000             0.101", "STANDARD 2  2.000             OVER",
       "STANDARD 2: no usable reading, drawn at 0; absorbance n/a, concentration 2.00000 mg/L"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.standard);
    std::string report = read_example("CU0924.TXT");
    std::size_t at = report.find(c.line);
    ASSERT_NE(at, std::string::npos);
    report.replace(at, std::string(c.line).size(), c.standard);
    write_host_file(dir / "CU0924.TXT", report);
    ASSERT_EQ(run({"--plot", "cu0924"}).status, 0);
    SvgLayout layout(file("CU0924.SVG"));
    std::vector<const SvgMark*> marks = layout.titled(c.title);
    ASSERT_EQ(marks.size(), 1u) << file("CU0924.SVG");
    EXPECT_EQ(marks[0]->attributes.at("fill"), "#ffffff");
    EXPECT_NE(layout.text_of("no usable reading (drawn at 0)"), nullptr);
    EXPECT_EQ(file("CU0924.SVG").find("taken as 0"), std::string::npos);
  }
}

// The README shows the picture of the bundled example ZN1105.TXT.
TEST_F(PlotRunTest, TheReadmePictureIsInStepWithTheProgram) {
  write_host_file(dir / "ZN1105.TXT", read_example("ZN1105.TXT"));
  ASSERT_EQ(run({"--plot", "--stats", "zn1105"}).status, 0);
  // The comparison is byte for byte, so a deliberate change to the drawing needs the stored
  // picture made again with the command in the message, using --stats as here.
  EXPECT_EQ(file("ZN1105.SVG"), read_host_file(std::string(CALREG_SOURCE_DIR) + "/doc/ZN1105.SVG"))
      << "run: cd examples && calreg --stats --plot ZN1105 /tmp/ && cp /tmp/ZN1105.SVG ../doc/";
}

}  // namespace
}  // namespace calreg::testing
