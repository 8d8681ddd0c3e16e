// The review page fed by hand: texts from a report never become markup,
// the summary comes first and tells failed and warned reports, a section
// per report (open when it needs a look) with the back-calculated
// standards, a sample table cut at 1,000 rows with a line naming the
// results file, a report cut off by the run's end left out and the end
// told at the top, and a spool that cannot be written.
#include "layouts/review_page.h"

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "layouts/review_page_text.h"
#include "reading/analysis_state.h"
#include "support/memory_file.h"
#include "support/text_search.h"

namespace calreg {
namespace {

using testing::count_of;
using testing::MemoryFile;

// Stands for a concentration that could not be calculated. NaN is unequal even to itself, so it is
// handed on as a value and the tests look for the text n/a that the page prints for it.
constexpr float kNoResult = std::numeric_limits<float>::quiet_NaN();

Reading number(float value) { return {value, ReadingKind::number}; }

// The defaults describe a report that passes: a line, two samples, no warnings and a proper end. A
// test changes just the fields it is about and leaves the rest alone.
struct ReportPlan {
  std::string path = "C:\\LAB\\CU0924.TXT";
  ReportHeader header{"M. Keller", "09/24/97", "WATER-0924"};
  // False makes report() send the gap no_fit instead of a line, and a NaN result for each sample.
  bool line = true;
  // Not owned: the object pointed to has to live until report() returns. Null means the standards
  // were not judged, and the page then shows n/a as the verdict.
  const CalibrationAcceptance* acceptance = nullptr;
  std::vector<std::string> samples{"S-01", "S-02"};
  std::vector<std::string> warnings;
  // False makes report() stop after the samples, so the page gets neither report_ends nor
  // report_source and the report stays open.
  bool ends = true;
};

// Holds one page with its three in-memory files and the helpers that feed it. The calls have to
// come in the order of a run: begin_run, then report once per report, then end_run, and after that
// the finished page can be read from text.
class ReviewPageTest : public ::testing::Test {
 protected:
  ReviewPageTest() {
    settings.statistics = 1;
    settings.abs_precision = 3;
    settings.conc_precision = 5;
    const float x[] = {0, 1, 2, 3, 4}, y[] = {0, 0.101f, 0.199f, 0.302f, 0.398f};
    for (int i = 0; i < 5; ++i) table.points[i] = {x[i], y[i]};
    table.point_count = 5;
    // Has to come after the points and their count are set, because it works from the table alone.
    // The arguments say that a line was fitted, that no point lacks a reading, and that alpha is
    // 0.05.
    statistics = calibration_statistics(table, true, false, 0.05);
  }

  void begin_run() {
    page.run_begins(RunBegins{arguments, settings, "2026-12-30T00:10:00+00:00", "ann", "lab",
                              "C:\\LAB", "/lab", "C:\\LAB\\ALL.REP", false, "1.00"});
  }

  void report(const ReportPlan& plan) {
    page.report_begins(ReportBegins{plan.path, plan.header});
    const char* names[] = {"BLANK", "STANDARD 1", "STANDARD 2", "STANDARD 3", "STANDARD 4"};
    // The points come from the same table as the statistics, so what the page lists and draws
    // agrees with the figures sent with the line.
    for (int i = 0; i < 5; ++i)
      page.calibration_point(CalibrationPointRecord{i, names[i], number(table.points[i].concentration),
                                                    number(table.points[i].absorbance)});
    LineRecord line;
    line.gap = plan.line ? LineGap::none : LineGap::no_fit;
    // The values are intercept, slope and correlation. Without a line they are 0, 1 and 0, which
    // would turn an absorbance into an equal concentration, so the gap has to tell the page that
    // no line exists.
    line.fit = plan.line ? CalibrationFit{0.0008f, 0.0997f, 0.99991f} : CalibrationFit{0, 1, 0};
    line.point_count = 5;
    // The record takes pointers, here to a fixture member and to the plan's acceptance. Both
    // outlive the call.
    line.statistics = &statistics;
    line.acceptance = plan.acceptance;
    page.calibration_line(line);
    for (const std::string& warning : plan.warnings)
      page.warning(WarningRecord{WarningKind::few_standards, warning});
    for (const std::string& name : plan.samples) {
      // The result suits the line above: (0.15 - 0.0008) / 0.0997 is about 1.4965. The interval
      // and the flag stay the same even for a report without a line.
      SampleRecord sample{name, number(0.15f), plan.line ? 1.497f : kNoResult, 0.01, SampleFlag::none};
      page.sample(sample);
    }
    if (!plan.ends) return;
    page.report_ends(ReportEnds{true});
    // The source arrives after report_ends, so the page has to accept it for a report that has
    // already ended.
    page.report_source(ReportSource{"CU0924.TXT", "/lab/cu0924.txt", 812, "1997-09-24T10:00:00+02:00",
                                    "ab12"});
  }

  // The status is 0 only when there is neither an error text nor an interruption, and 1 otherwise.
  // The error is a view, so its characters must last until run_ends returns.
  void end_run(std::string_view error = {}, bool interrupted = false) {
    RunEnds ends;
    ends.finished = "2026-12-30T00:10:01+00:00";
    ends.status = error.empty() && !interrupted ? 0 : 1;
    ends.error = error;
    ends.interrupted = interrupted;
    page.run_ends(ends);
  }

  RunSettings settings;
  CalibrationTable table;
  CalibrationStatistics statistics;
  std::vector<std::string> arguments{"calreg", "--stats", "--html", "*.TXT"};
  // The strings stand before the files, and the files before the page, because members are built
  // in the order of their declaration and each one here refers to those before it.
  std::string text, sections, rows;
  MemoryFile page_file{text}, sections_file{sections}, rows_file{rows};
  ReviewPage page{page_file, sections_file, rows_file, "1.00"};
};

TEST_F(ReviewPageTest, TextsFromAReportNeverBecomeMarkup) {
  begin_run();
  ReportPlan plan;
  plan.path = "C:\\LAB\\A&B'C.TXT";
  // The third text holds a control byte and a byte above 127. Each becomes one question mark, so
  // x, y and the two bytes read x?y? on the page.
  plan.header = {"<script>alert(1)</script>", "\"><b>", "x\x01y\xE9"};
  plan.samples = {"<img src=x>", "A&B\"C'D"};
  // The text comes as it would go to a console, with a bell and tabs in front and a newline
  // behind. The list item has to close right after the exclamation mark, so the newline must be
  // gone.
  plan.warnings = {"\a\t   >>> WARNING: STANDARD <i>1</i> appears more than once!\n"};
  report(plan);
  end_run();
  ASSERT_TRUE(page.ok());
  // These searches cover the whole page, so the page's own markup has to do without script, img,
  // and bare b and i tags as well.
  EXPECT_EQ(text.find("<script"), std::string::npos);
  EXPECT_EQ(text.find("<img"), std::string::npos);
  EXPECT_EQ(text.find("<b>"), std::string::npos);
  EXPECT_EQ(text.find("<i>"), std::string::npos);
  EXPECT_NE(text.find("&lt;script&gt;alert(1)&lt;/script&gt;"), std::string::npos);
  EXPECT_NE(text.find("A&amp;B&quot;C&apos;D"), std::string::npos);
  EXPECT_NE(text.find("A&amp;B&apos;C.TXT"), std::string::npos);
  EXPECT_NE(text.find("x?y?"), std::string::npos);
  EXPECT_NE(text.find("STANDARD &lt;i&gt;1&lt;/i&gt; appears more than once!</li>"),
            std::string::npos);
  // Nothing to load from anywhere, and no script at all.
  EXPECT_NE(text.find("Content-Security-Policy"), std::string::npos);
  EXPECT_EQ(text.find(" src=\""), std::string::npos);
  EXPECT_EQ(text.find(" href=\"http"), std::string::npos);
  // The first plain web address on the page has to be the SVG namespace, which names a vocabulary
  // and loads nothing.
  EXPECT_EQ(text.find("http://"), text.find("http://www.w3.org/2000/svg"));
  EXPECT_EQ(text.find("https://"), std::string::npos);
}

TEST_F(ReviewPageTest, TheSummaryComesFirstAndTellsHowEachReportStands) {
  // A failed judgement made by hand. It has to outlive the report that points to it.
  CalibrationAcceptance failed;
  failed.verdict = Verdict::fail;
  failed.worst_point = 3;
  failed.worst_deviation = 10.5;
  // Each standard is 1 % off, for example 3.03 for a standard of 3, and then point 3 gets a
  // deviation of 10.5 that its value does not bear out. The page must print the deviation it was
  // given, +10.50, and not work it out again. Index 0, the blank, keeps its defaults.
  for (int i = 1; i < 5; ++i) failed.points[i] = {static_cast<float>(i) * 1.01f, 1.0};
  failed.points[3].deviation = 10.5;
  begin_run();
  ReportPlan passed;
  report(passed);
  ReportPlan warned;
  warned.path = "C:\\LAB\\PB1003.TXT";
  warned.warnings = {"\a\t   >>> WARNING: Less than 5 standards!\n"};
  report(warned);
  ReportPlan no_line;
  no_line.path = "C:\\LAB\\NOLINE.TXT";
  no_line.line = false;
  report(no_line);
  ReportPlan off;
  off.path = "C:\\LAB\\FE.TXT";
  off.acceptance = &failed;
  report(off);
  end_run();
  ASSERT_TRUE(page.ok());
  const std::size_t summary = text.find("<table class=\"summary\">");
  const std::size_t first_section = text.find("<section");
  ASSERT_NE(summary, std::string::npos);
  // A text that is not found gives npos, the largest size_t, so each of these comparisons fails
  // for an absent text just as for one that stands too late.
  EXPECT_LT(summary, first_section);
  EXPECT_LT(text.find("Run started</th><td>2026-12-30T00:10:00+00:00"), summary);
  EXPECT_LT(text.find("Arguments</th><td>calreg --stats --html *.TXT"), summary);
  EXPECT_LT(text.find("Results file</th><td>C:\\LAB\\ALL.REP"), summary);
  EXPECT_LT(text.find("4 reports: 2 failed, 1 warned, 1 OK"), summary);
  // One row a report, in the run's order, each linking to its section.
  const std::string classes[] = {"passed", "warned", "failed", "failed"};
  const std::string names[] = {"CU0924.TXT", "PB1003.TXT", "NOLINE.TXT", "FE.TXT"};
  // The search for each row starts behind the row before it, so rows in another order would not be
  // found.
  std::size_t at = summary;
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(names[i]);
    const std::string n = std::to_string(i + 1);
    std::size_t row = text.find("<tr class=\"" + classes[i] + "\">", at);
    ASSERT_NE(row, std::string::npos);
    // Both searches start at the row. Equal positions mean that the row's first link is the one to
    // its own section and carries its own file name.
    EXPECT_EQ(text.find("<a href=\"#report-" + n + "\">" + names[i] + "</a>", row),
              text.find("<a href=", row));
    EXPECT_NE(text.find("<section class=\"report " + classes[i] + "\" id=\"report-" + n + "\">\n" +
                        (i == 0 ? "<details>" : "<details open>")),
              std::string::npos);
    at = row + 1;
  }
  EXPECT_NE(text.find("<td class=\"verdict fail\">FAIL</td>"), std::string::npos);
  // Three of the four reports carry no acceptance: the passed one, the warned one and the one
  // without a line.
  EXPECT_EQ(count_of(text, "<td class=\"verdict\">n/a</td>"), 3u);
  // The back-calculated standards and the verdict's line, where judged.
  EXPECT_EQ(count_of(text, "<th>Back-calc. (mg/L)</th><th>Dev. (%)</th>"), 1u);
  EXPECT_NE(text.find("<td class=\"num\">+10.50</td>"), std::string::npos);
  EXPECT_NE(text.find("<th scope=\"row\">Line</th><td>none: "), std::string::npos);
  // The filter that shows failed and warned reports alone works without
  // a script.
  EXPECT_NE(text.find("#attention:target ~ section.passed"), std::string::npos);
  // Following the link makes the element the target. The sibling selector reaches only sections
  // that come after that element under the same parent, so it has to stand before them.
  EXPECT_NE(text.find("href=\"#attention\""), std::string::npos);
}

TEST_F(ReviewPageTest, FlagsReadAsTextAndAsAMarkAndRowsWithoutAResultAreMarked) {
  begin_run();
  page.report_begins(ReportBegins{"CU.TXT", ReportHeader{}});
  page.calibration_point(CalibrationPointRecord{0, "BLANK", number(0), number(0)});
  page.calibration_point(CalibrationPointRecord{1, "STANDARD 1", number(1), number(0.1f)});
  // The 0 is just a filler: the kind says that there is no reading, and the row must be marked by
  // the kind and not by the value.
  page.calibration_point(CalibrationPointRecord{2, "STANDARD 2", number(2), {0, ReadingKind::no_number}});
  LineRecord line;
  line.gap = LineGap::unread_point;
  line.point_count = 3;
  page.calibration_line(line);
  // The absorbance and the result are known to be unavailable and read n/a, while an interval that
  // was not given leaves its cell empty.
  page.sample(SampleRecord{"S1", {0, ReadingKind::no_number}, kNoResult, std::nullopt,
                           SampleFlag::no_reading});
  page.report_ends(ReportEnds{true});
  end_run();
  EXPECT_NE(text.find("<tr class=\"noresult na\"><td>S1</td><td class=\"num\">n/a</td>"
                      "<td class=\"num\">n/a</td><td class=\"num\"></td><td class=\"flag\">"
                      "<span class=\"mark\">\u2716</span> NOREAD</td></tr>"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("<tr class=\"na\"><td>STANDARD 2</td>"), std::string::npos);
}

TEST_F(ReviewPageTest, ALongReportShowsItsFirstThousandSamplesAndNamesTheResultsFile) {
  begin_run();
  ReportPlan plan;
  plan.samples.clear();
  for (int i = 0; i < 1500; ++i) plan.samples.push_back("S" + std::to_string(i));
  report(plan);
  end_run();
  // Names count from 0, so the thousandth sample is S999 and S1000 is the first one left out.
  EXPECT_NE(text.find("<td>S999</td>"), std::string::npos);
  EXPECT_EQ(text.find("<td>S1000</td>"), std::string::npos);
  EXPECT_NE(text.find("500 more samples are not shown here; all 1500 are in C:\\LAB\\ALL.REP."),
            std::string::npos);
  // The sample count tells how many the report has, not how many rows are shown.
  EXPECT_NE(text.find("<td class=\"num\">1500</td>"), std::string::npos);
  // The picture draws at most as many as --plot does, and says so.
  EXPECT_NE(text.find("Samples drawn: 1000; 500 more not drawn"), std::string::npos);
}

TEST_F(ReviewPageTest, AReportCutOffByTheRunsEndIsLeftOutAndTheEndIsToldAtTheTop) {
  const struct {
    const char* error;
    bool interrupted;
    const char* told;
  } cases[] = {
      {"", true, "This run did not finish (a user break): the page holds only the 1 reports"},
      {"Insufficient disk space!", false,
       "This run did not finish (Insufficient disk space!): the page holds only the 1 reports"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.told);
    text.clear();
    sections.clear();
    rows.clear();
    // Each case has its own page over emptied strings, so nothing from the case before can satisfy
    // a search.
    ReviewPage cut{page_file, sections_file, rows_file, "1.00"};
    cut.run_begins(RunBegins{arguments, settings, "t", "", "", "", "", "ALL.REP", false, "1.00"});
    const ReportHeader header;
    cut.report_begins(ReportBegins{"C:\\LAB\\CU0924.TXT", header});
    cut.report_ends(ReportEnds{true});
    // This report has a sample but gets no report_ends, so its name may not appear anywhere and
    // the count at the top stays at 1.
    cut.report_begins(ReportBegins{"HALF.TXT", header});
    cut.sample(SampleRecord{"S1", number(0.1f), 1.0f, std::nullopt, SampleFlag::none});
    RunEnds ends;
    ends.status = 1;
    ends.error = c.error;
    ends.interrupted = c.interrupted;
    cut.run_ends(ends);
    ASSERT_TRUE(cut.ok());
    EXPECT_LT(text.find(c.told), text.find("<table class=\"summary\">")) << text;
    EXPECT_NE(text.find("CU0924.TXT"), std::string::npos);
    EXPECT_EQ(text.find("HALF.TXT"), std::string::npos);
    // Even after a run that stopped early the page is closed properly.
    EXPECT_NE(text.find("</html>\n"), std::string::npos);
  }
}

TEST_F(ReviewPageTest, ASpoolThatCannotBeWrittenIsTold) {
  begin_run();
  // The failure starts after the run has begun and hits a spool, not the page file. The page has
  // to remember it until ok() is asked at the end.
  sections_file.fail_writes = true;
  report(ReportPlan{});
  end_run();
  EXPECT_FALSE(page.ok());
}

// A spool a writer thread may write, as a regular file is.
class DetachedMemoryFile : public MemoryFile {
 public:
  using MemoryFile::MemoryFile;
  bool regular() const override { return true; }
  // Turns the success of write into an error number: 0 for written, anything else for a failure.
  int write_detached(const void* data, std::size_t size) override {
    return write(data, size) ? 0 : 5;
  }
};

// Sections are drawn by several threads and written by them: they still
// come out in the run's order, each whole, and a write that fails is told.
TEST_F(ReviewPageTest, SectionsComeOutInTheRunsOrderWhicheverThreadDrewThem) {
  for (bool failing : {false, true}) {
    SCOPED_TRACE(failing ? "failing" : "writing");
    std::string page_text, section_text, row_text;
    MemoryFile out{page_text};
    DetachedMemoryFile section_spool{section_text}, row_spool{row_text};
    section_spool.fail_writes = failing;
    ReviewPage threaded{out, section_spool, row_spool, "1.00"};
    threaded.run_begins(RunBegins{arguments, settings, "t", "", "", "", "", "ALL.REP", false, "1.00"});
    const ReportHeader header;
    const int reports = 120;
    for (int i = 1; i <= reports; ++i) {
      // This string ends with each pass of the loop, so a section drawn later by a thread cannot
      // rely on it.
      const std::string path = "R" + std::to_string(i) + ".TXT";
      threaded.report_begins(ReportBegins{path, header});
      for (int p = 0; p < 3; ++p)
        threaded.calibration_point(CalibrationPointRecord{p, "P", number(table.points[p].concentration),
                                                          number(table.points[p].absorbance)});
      LineRecord line;
      line.fit = {0.0008f, 0.0997f, 0.99991f};
      line.point_count = 3;
      line.statistics = &statistics;
      threaded.calibration_line(line);
      // Between 0 and 6 samples, so neighbouring sections differ in length and in the time they
      // take to draw.
      for (int k = 0; k < i % 7; ++k)
        threaded.sample(SampleRecord{"S", number(0.1f), 1.0f, std::nullopt, SampleFlag::none});
      threaded.report_ends(ReportEnds{true});
    }
    RunEnds ends;
    threaded.run_ends(ends);
    EXPECT_EQ(threaded.ok(), !failing);
    // After a failed write only ok() counts; what the page then holds is left open.
    if (failing) continue;
    std::size_t row_at = 0, section_at = 0;
    for (int i = 1; i <= reports; ++i) {
      const std::string n = std::to_string(i);
      std::size_t row = page_text.find("<a href=\"#report-" + n + "\">R" + n + ".TXT</a>");
      // The closing quote is part of the search, otherwise report-1 would also match report-10.
      // Each position must lie behind the one before, which proves the order of the run.
      std::size_t section = page_text.find("id=\"report-" + n + "\">");
      ASSERT_NE(row, std::string::npos) << i;
      ASSERT_NE(section, std::string::npos) << i;
      EXPECT_GT(row, row_at);
      EXPECT_GT(section, section_at);
      row_at = row;
      section_at = section;
    }
    // One picture and one closing tag for each report: no section is lost, doubled or cut short.
    EXPECT_EQ(count_of(page_text, "<svg "), static_cast<std::size_t>(reports));
    EXPECT_EQ(count_of(page_text, "</section>"), static_cast<std::size_t>(reports));
  }
}

TEST(ReviewPageTextTest, EscapesMarkupAndEveryByteThatIsNoPrintableAscii) {
  // The tab becomes a space. The carriage return, the delete byte and the two bytes of an accented
  // letter in UTF-8 become four question marks, one per byte and not per character.
  EXPECT_EQ(review_page::html_text("<a href=\"x\">&'</a>\t\r\x7F\xC3\xA9"),
            "&lt;a href=&quot;x&quot;&gt;&amp;&apos;&lt;/a&gt; ????");
  EXPECT_EQ(review_page::number_text(kNoResult, 3), "n/a");
  EXPECT_EQ(review_page::number_text(1.23456, 3), "1.235");
}

}  // namespace
}  // namespace calreg
