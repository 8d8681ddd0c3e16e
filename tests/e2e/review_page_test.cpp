// --html on the real binary: the page of the bundled examples and of a run
// with a failed calibration and hostile names, opened in headless
// Chromium (the DOM it builds, and a screenshot that is not blank) and
// checked by tidy; the picture inline is the one --plot writes; the page
// written whole or not at all, beside the results file or where
// --html=FILE says, never over a report or through a link; and the
// README's copy of the page kept in step.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "support/numbered_report.h"
#include "support/run_binary.h"
#include "support/text_search.h"

namespace calreg::testing {
namespace {

namespace fs = std::filesystem;

std::string replaced_all(std::string text, const std::string& from, const std::string& to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

bool have(const char* tool) {
  return std::system(("command -v " + std::string(tool) + " >/dev/null 2>&1").c_str()) == 0;
}

// The exit status of a shell command.
int status_of(const std::string& command) {
  int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A report whose standards give no line, with markup in every text.
constexpr char kHostileReport[] =
    "OPERATOR             <script>\n"
    "BATCH                \"><b>x</b>\nSAMPLE\n"
    "BLANK       0                 0\nSTANDARD 1  1                 0\n"
    "STANDARD 2  2                 0\nSAMPLE\n-\n"
    "<img src=x>                   0.15\nA&B\"C'D<E>F                   0.05\n";

class ReviewPageRunTest : public ::testing::Test {
 protected:
  RunResult run(std::vector<std::string> args) { return run_calreg_in(dir.path(), std::move(args)); }
  std::string file(const std::string& name) { return read_host_file(dir / name); }
  void write_examples() {
    for (const char* name : {"CU0924.TXT", "PB1003.TXT", "ZN1105.TXT"})
      write_host_file(dir / name, read_example(name));
  }
  bool no_temporary_files() {
    for (const auto& entry : fs::directory_iterator(dir.path()))
      if (entry.path().extension() == ".$$$") return false;
    return true;
  }
  // Chromium's own profile in the test's directory, so that tests running
  // side by side never share one.
  std::string chromium(const std::string& what) {
    return "chromium --headless --no-sandbox --disable-gpu --hide-scrollbars "
           "--user-data-dir='" + dir / "profile" + "' " + what + " 2>/dev/null";
  }
  // The DOM Chromium builds from the page.
  std::string dom_of(const std::string& page) {
    const std::string out = dir / "dom.html";
    EXPECT_EQ(status_of(chromium("--dump-dom 'file://" + dir / page + "' > '" + out + "'")), 0);
    return read_host_file(out);
  }
  // The number of colours of the page's screenshot: 1 for a blank one.
  int screenshot_colours(const std::string& page) {
    const std::string png = dir / "shot.png";
    EXPECT_EQ(status_of(chromium("--window-size=1280,1600 --screenshot='" + png + "' 'file://" +
                                 dir / page + "' >/dev/null")),
              0);
    EXPECT_EQ(read_host_file(png).substr(1, 3), "PNG");
    const std::string count = dir / "colours.txt";
    EXPECT_EQ(status_of("identify -format %k '" + png + "' > '" + count + "'"), 0);
    return std::atoi(read_host_file(count).c_str());
  }
  void expect_tidy(const std::string& page) {
    if (!have("tidy")) return;
    // 0: clean, 1: warnings (the picture's SVG attributes tidy does not
    // know), 2: errors.
    EXPECT_LT(status_of("tidy -e -q '" + dir / page + "' >/dev/null 2>&1"), 2)
        << "tidy -e -q " << dir / page;
  }
  TempDir dir;
};

TEST_F(ReviewPageRunTest, TheExamplesPageOpensInChromiumWithItsSummaryAndFlags) {
  write_examples();
  RunResult r = run({"--stats", "--html", "*.TXT", "ALL.REP"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("\t             ==> " + dos_form(dir.path()) + "\\ALL.HTML\n"),
            std::string::npos)
      << r.out;
  EXPECT_TRUE(no_temporary_files());
  expect_tidy("ALL.HTML");
  if (!have("chromium")) GTEST_SKIP() << "chromium is missing (Debian's chromium)";
  const std::string dom = dom_of("ALL.HTML");
  ASSERT_NE(dom.find("<table class=\"summary\">"), std::string::npos) << dom;
  EXPECT_EQ(count_of(dom, "<td class=\"standing\">"), 3u);
  EXPECT_NE(dom.find("<td><a href=\"#report-1\">CU0924.TXT</a></td><td>WATER-0924</td>"),
            std::string::npos);
  EXPECT_NE(dom.find("<tr class=\"warned\"><td class=\"standing\">\u26A0 WARNED</td><td><a "
                     "href=\"#report-2\">PB1003.TXT</a>"),
            std::string::npos);
  EXPECT_NE(dom.find("<a href=\"#report-3\">ZN1105.TXT</a>"), std::string::npos);
  EXPECT_EQ(count_of(dom, "<td class=\"verdict\">PASS</td>"), 3u);
  // CU0924's standards read back through its line, as the results give them.
  for (const char* deviation : {"+1.77", "+1.02", "+0.56", "-0.20"})
    EXPECT_NE(dom.find(std::string("<td class=\"num\">") + deviation + "</td>"),
              std::string::npos)
        << deviation;
  // Three sections, each with its picture, and flags as a mark and a text.
  EXPECT_EQ(count_of(dom, "<section class=\"report"), 3u);
  EXPECT_EQ(count_of(dom, "<svg "), 3u);
  EXPECT_NE(dom.find("<span class=\"mark\">\u25C7</span> &lt;LOQ</td>"), std::string::npos);
  EXPECT_NE(dom.find("<span class=\"mark\">\u25CB</span> ND</td>"), std::string::npos);
  EXPECT_EQ(dom.find("<script"), std::string::npos);
  if (!have("identify")) GTEST_SKIP() << "identify is missing (imagemagick)";
  EXPECT_GT(screenshot_colours("ALL.HTML"), 16);
}

TEST_F(ReviewPageRunTest, AFailedCalibrationStandsOutAndHostileNamesStayText) {
  write_host_file(dir / "CU0924.TXT", read_example("CU0924.TXT"));
  write_host_file(dir / "EVIL.TXT", kHostileReport);
  // DIN 38402-51's iron: r and the third standard fail the acceptance.
  write_host_file(dir / "FE.TXT",
                  "OPERATOR             Ann\nSAMPLE\nBLANK       0                 0\n"
                  "STANDARD 1  4                 0.399\nSTANDARD 2  8                 0.796\n"
                  "STANDARD 3  14                1.377\nSTANDARD 4  20                1.654\n"
                  "SAMPLE\n-\nW1                            0.5\n");
  RunResult r = run({"--stats", "--html=review.html", "*.TXT", "R&'S.REP"});
  ASSERT_EQ(r.status, 0) << r.err;
  ASSERT_TRUE(fs::exists(dir / "review.html"));
  expect_tidy("review.html");
  if (!have("chromium")) GTEST_SKIP() << "chromium is missing (Debian's chromium)";
  const std::string dom = dom_of("review.html");
  // No element was made from a report's text: it all reads as text.
  EXPECT_EQ(dom.find("<script"), std::string::npos);
  EXPECT_EQ(dom.find("<img"), std::string::npos);
  EXPECT_EQ(dom.find("<b>"), std::string::npos);
  EXPECT_NE(dom.find("<td>&lt;script&gt;</td>"), std::string::npos);
  EXPECT_NE(dom.find("<td>\"&gt;&lt;b&gt;x&lt;/b&gt;</td>"), std::string::npos);
  EXPECT_NE(dom.find("<title>Calibration review: " + dos_form(dir.path()) + "\\R&amp;'S.REP</title>"),
            std::string::npos);
  EXPECT_NE(dom.find("&lt;img src=x&gt;"), std::string::npos);
  EXPECT_NE(dom.find("A&amp;B\"C'D&lt;E&gt;F"), std::string::npos);
  EXPECT_NE(dom.find("<tr class=\"failed\"><td class=\"standing\">\u2716 FAILED</td><td><a "
                     "href=\"#report-2\">EVIL.TXT</a>"),
            std::string::npos)
      << dom;
  EXPECT_NE(dom.find("<section class=\"report failed\" id=\"report-2\">\n<details open=\"\">"),
            std::string::npos);
  EXPECT_NE(dom.find("<tr class=\"failed\"><td class=\"standing\">\u2716 FAILED</td><td><a "
                     "href=\"#report-3\">FE.TXT</a>"),
            std::string::npos);
  EXPECT_EQ(count_of(dom, "<td class=\"verdict fail\">FAIL</td>"), 1u);
  EXPECT_NE(dom.find("<td class=\"num\">+10.50</td>"), std::string::npos);
  EXPECT_NE(dom.find("3 reports: 2 failed, 0 warned, 1 OK"), std::string::npos);
  if (!have("identify")) GTEST_SKIP() << "identify is missing (imagemagick)";
  EXPECT_GT(screenshot_colours("review.html"), 16);
}

// The same document --plot writes, made an element of the page.
TEST_F(ReviewPageRunTest, ThePictureInlineIsTheOnePlotWrites) {
  write_host_file(dir / "ZN1105.TXT", read_example("ZN1105.TXT"));
  ASSERT_EQ(run({"--stats", "--plot", "--html", "zn1105"}).status, 0);
  std::string svg = file("ZN1105.SVG");
  svg.erase(0, svg.find("<svg "));
  for (const char* id : {"main", "residual", "low"}) {
    svg = replaced_all(svg, std::string("id=\"") + id + "\"", std::string("id=\"r1-") + id + "\"");
    svg = replaced_all(svg, std::string("url(#") + id + ")", std::string("url(#r1-") + id + ")");
  }
  const std::string page = file("ZN1105.HTML");
  const std::size_t start = page.find("<svg ");
  ASSERT_NE(start, std::string::npos);
  EXPECT_EQ(page.substr(start, svg.size()), svg);
}

TEST_F(ReviewPageRunTest, ALinkAtThePagesNameIsReplacedNeverFollowed) {
  write_host_file(dir / "CU0924.TXT", read_example("CU0924.TXT"));
  write_host_file(dir / "elsewhere.txt", "keep me\n");
  fs::create_symlink(dir / "elsewhere.txt", dir / "CU0924.HTML");
  ASSERT_EQ(run({"--html", "cu0924"}).status, 0);
  EXPECT_FALSE(fs::is_symlink(dir / "CU0924.HTML"));
  EXPECT_EQ(file("elsewhere.txt"), "keep me\n");
  EXPECT_NE(file("CU0924.HTML").find("</html>\n"), std::string::npos);
  EXPECT_TRUE(no_temporary_files());
  // An earlier page, known by its first lines, is replaced by the next.
  const std::string earlier = file("CU0924.HTML");
  EXPECT_EQ(earlier.find("<!DOCTYPE html>\n<!-- Review page written by CALREG -->\n"), 0u);
  ASSERT_EQ(run({"--stats", "--html", "cu0924"}).status, 0);
  EXPECT_NE(file("CU0924.HTML"), earlier);
  EXPECT_TRUE(no_temporary_files());
}

TEST_F(ReviewPageRunTest, AReportOrTheResultsFileAtThePagesNameEndsTheRunBeforeAnything) {
  const struct {
    const char* option;
    const char* told;
  } cases[] = {
      {"--html=PB1003.TXT", "is a report file: it is left untouched"},
      {"--html=OUT.REP", "is the results file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.option);
    write_host_file(dir / "CU0924.TXT", read_example("CU0924.TXT"));
    write_host_file(dir / "PB1003.TXT", read_example("PB1003.TXT"));
    RunResult r = run({c.option, "cu0924", "OUT.REP"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(c.told), std::string::npos) << r.err;
    EXPECT_EQ(file("PB1003.TXT"), read_example("PB1003.TXT"));
    EXPECT_FALSE(fs::exists(dir / "OUT.REP"));
    EXPECT_TRUE(no_temporary_files());
  }
}

// A break or a fatal error mid-run still gives the whole page of the
// reports finished before it, and says so at the top.
TEST_F(ReviewPageRunTest, ABreakOrAFullDiskMidRunStillCompletesThePage) {
  for (bool full_disk : {false, true}) {
    SCOPED_TRACE(full_disk ? "full disk" : "break");
    fs::remove_all(dir / "run");
    fs::create_directory(dir / "run");
    write_host_file(dir / "run/CU0924.TXT", read_example("CU0924.TXT"));
    write_host_file(dir / "run/ZZBIG.TXT", numbered_report("BIG", full_disk ? 200000 : 1000000));
    RunOptions options;
    options.directory = dir / "run";
    options.arguments = {"--html", "*.TXT", "ALL.REP"};
    if (full_disk) {
      options.file_size_limit = 4 << 20;
      options.ignored_signals = {SIGXFSZ};
    } else {
      options.signals = {SIGINT};
      options.signal_when_output_has = "ZZBIG.TXT";
    }
    RunResult r = run_calreg(options);
    EXPECT_EQ(r.status, 1) << r.err;
    const std::string page = read_host_file(dir / "run/ALL.HTML");
    ASSERT_NE(page.find("</html>\n"), std::string::npos) << r.err;
    EXPECT_LT(page.find("This run did not finish"), page.find("<table class=\"summary\">"));
    EXPECT_NE(page.find("href=\"#report-1\">CU0924.TXT"), std::string::npos);
    EXPECT_EQ(page.find("ZZBIG.TXT"), std::string::npos);
    for (const auto& entry : fs::directory_iterator(dir / "run"))
      EXPECT_NE(entry.path().extension(), ".$$$") << entry.path();
  }
}

// A page that cannot be written whole is not written at all: a warning,
// no page and no temporary file, the results complete, and status 1.
TEST_F(ReviewPageRunTest, APageCutByAFileSizeLimitIsNotWrittenAndTheRunFails) {
  write_examples();
  RunOptions options;
  options.directory = dir.path();
  options.arguments = {"--stats", "--html", "*.TXT", "ALL.REP"};
  options.file_size_limit = 20000;
  options.ignored_signals = {SIGXFSZ};
  RunResult r = run_calreg(options);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("WARNING: Cannot write the review page " + dos_form(dir.path()) +
                       "\\ALL.HTML: "),
            std::string::npos)
      << r.err;
  EXPECT_FALSE(fs::exists(dir / "ALL.HTML"));
  EXPECT_TRUE(no_temporary_files());
  const std::string results = file("ALL.REP");
  EXPECT_EQ(results.substr(results.size() - 16), "End of report.\r\n");
}

// The README shows the page of the bundled examples (doc/REVIEW.HTML) and
// a screenshot of it (doc/REVIEW.PNG). The page is kept in step byte for
// byte but for the run's time, arguments and directory; a screenshot
// differs with the fonts installed, so it is only checked to be a PNG.
TEST_F(ReviewPageRunTest, TheReadmePageIsInStepWithTheProgram) {
  write_examples();
  ASSERT_EQ(run({"--stats", "--html", "*.TXT", "ALL.REP"}).status, 0);
  auto masked = [](std::string page) {
    for (const char* field :
         {"Results file", "Run started", "Run finished", "Arguments", "File", "Modified"}) {
      const std::string head = std::string("<th scope=\"row\">") + field + "</th><td>";
      for (std::size_t at = page.find(head); at != std::string::npos; at = page.find(head, at)) {
        at += head.size();
        page.replace(at, page.find("</td>", at) - at, "*");
      }
    }
    std::size_t title = page.find("<title>Calibration review: ");
    if (title != std::string::npos) {
      title += 27;
      page.replace(title, page.find("</title>", title) - title, "*");
    }
    return page;
  };
  const std::string source = CALREG_SOURCE_DIR;
  EXPECT_EQ(masked(file("ALL.HTML")), masked(read_host_file(source + "/doc/REVIEW.HTML")))
      << "run: cd examples && calreg --stats --html '*.TXT' /tmp/ALL.REP && "
         "cp /tmp/ALL.HTML ../doc/REVIEW.HTML, and take a new doc/REVIEW.PNG (see the README)";
  EXPECT_EQ(read_host_file(source + "/doc/REVIEW.PNG").substr(0, 8), "\x89PNG\r\n\x1a\n");
}

}  // namespace
}  // namespace calreg::testing
