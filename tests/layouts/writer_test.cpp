// The two results layouts byte for byte, the centring and the page logic.
#include "support/results_layouts.h"

#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "calibration/fit.h"
#include "support/memory_analysis.h"

namespace calreg {
namespace {

// Runs the results layouts into a text buffer in memory and compares what comes out with expected
// strings, for the tabular and the comma-separated form, the centred heading and the page breaks.
// A test sets settings_ or host_ first, then writes heading, standard rows, equation line, sample
// heading, sample rows and end in that order, because state_.page carries the line count and page
// number from one call to the next. Byte comparisons take raw() and pass the expectation through
// crlf; the others take text(), whose lines end in a plain LF. The page tests build their report
// with write_block and take it apart with pages and sample_rows.
std::string crlf(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

std::string blanks(std::size_t n) { return std::string(n, ' '); }

// GoogleTest builds a new fixture object for each test, so settings, page counts and text changed
// by one test do not reach the next.
class WriterTest : public testing::MemoryAnalysisTest {
 protected:
  WriterTest() {
    country_.set_time_separator(':');
    state_.report_path = "D:\\DATA\\BATCH7.TXT";
    state_.header = {"ANNA", "24/09/97", "CU-LOW"};
  }

  // The file's bytes as written, CR LF and all.
  const std::string& raw() {
    // Text may still be buffered in output_; without the flush bytes_ could lack the end of the
    // report.
    output_.flush();
    return bytes_;
  }

  // A whole block: `standards` calibration rows, the equation line and
  // `samples` sample rows named X001, X002 and so on.
  void write_block(int standards, int samples) {
    write_report_heading(state_);
    state_.table.point_count = static_cast<std::int16_t>(standards);
    for (int i = 0; i < standards; ++i) {
      // Names start with B or S, never X, so sample_rows does not count standards as samples.
      write_standard_row(state_, i == 0 ? "BLANK     " : "STANDARD " + std::to_string(i),
                         0.1f * static_cast<float>(i), static_cast<float>(i));
    }
    // Set by hand instead of fitted, in step with the rows: with intercept 0 and slope 0.1, sample
    // 33 has absorbance 0.330 and concentration 3.3.
    state_.fit = {0.0f, 0.1f, 1.0f};
    write_equation_line(state_);
    write_sample_heading(state_);
    for (int i = 1; i <= samples; ++i) {
      char name[32];
      // The three digits and eight blanks make a name of 12 characters up to X999, and the blank
      // after the number lets a search for "X032 " match that sample alone.
      std::snprintf(name, sizeof name, "X%03d        ", i);
      write_sample_row(state_, name, 0.01f * static_cast<float>(i),
                       0.1f * static_cast<float>(i));
    }
    write_report_end(state_);
  }

  // The text of each page: what stands after each form feed.
  std::vector<std::string> pages() {
    std::vector<std::string> result;
    std::string all = text();
    // Text before the first form feed is dropped, and a report without form feeds gives no pages
    // at all.
    std::size_t start = all.find('\f');
    while (start != std::string::npos) {
      std::size_t next = all.find('\f', start + 1);
      // In "\fAB\fC" the feeds stand at 0 and 3, so the first page takes 3 - 0 - 1 = 2 characters,
      // "AB"; the last page has no next feed and runs to the end.
      result.push_back(all.substr(start + 1, next == std::string::npos ? next : next - start - 1));
      start = next;
    }
    return result;
  }

  static int sample_rows(const std::string& page) {
    int rows = 0;
    // A row on the page's first line has no line end before it, so the search for "\nX" below
    // would miss it.
    if (page.rfind("X", 0) == 0) ++rows;
    for (std::size_t at = page.find("\nX"); at != std::string::npos; at = page.find("\nX", at + 1)) {
      ++rows;
    }
    return rows;
  }

};

TEST_F(WriterTest, TabularBlockByteForByte) {
  write_report_heading(state_);
  EXPECT_EQ(state_.page.line_count, 13);
  EXPECT_EQ(state_.page.page_number, 0);
  CalibrationTable& table = state_.table;
  // A point holds concentration, then absorbance, while write_standard_row takes them the other
  // way round.
  table.points[0] = {0.0f, 0.0f};
  table.points[1] = {2.0f, 0.110f};
  table.points[2] = {4.0f, 0.210f};
  table.point_count = 3;
  write_standard_row(state_, "BLANK     ", 0.0f, 0.0f);
  write_standard_row(state_, "STANDARD 1", 0.110f, 2.0f);
  write_standard_row(state_, "STANDARD 2", 0.210f, 4.0f);
  // The means are 2 and 0.10667, so the slope is 0.42 / 8 = 0.0525 and the intercept 0.10667 -
  // 0.105 = 0.00167, printed as 0.002. S1 then gives (0.150 - 0.00167) / 0.0525 = 2.8254, and an
  // absorbance of 0 a negative concentration.
  fit_calibration(state_.fit.intercept, state_.fit.slope, state_.fit.correlation, table, 3);
  write_equation_line(state_);
  write_sample_heading(state_);
  write_sample_row(state_, "S1          ", 0.150f, sample_concentration(0.150f, state_.fit));
  write_sample_row(state_, "S2  \t      ", 0.0f, sample_concentration(0.0f, state_.fit));
  write_report_end(state_);

  EXPECT_EQ(raw(), crlf(blanks(29) + "Calreg Curve Fit v1.00\n" + blanks(20) +
                        "Least-squares results from an AAS report.\n"
                        "\n"
                        "\n"
                        "REPORT FILE: D:\\DATA\\BATCH7.TXT\n"
                        "REPORT TIME: Wednesday September 24 1997 10:30:15 PM\n"
                        "OPERATOR   : ANNA\n"
                        "BATCH DATE : 24/09/97\n"
                        "BATCH      : CU-LOW\n"
                        "\n"
                        "\n"
                        "Standard\t\tAbsorbance\tConc (mg/L)\n"
                        "========\t\t==========\t===========\n"
                        "BLANK     \t\t     0.000\t    0.00000\n"
                        "STANDARD 1\t\t     0.110\t    2.00000\n"
                        "STANDARD 2\t\t     0.210\t    4.00000\n"
                        "\n"
                        "The equation for the 3-point curve is y = 0.05250x + 0.002 (r = 0.99962)\n"
                        "\n"
                        "\n"
                        "Sample\t\t\tAbsorbance\tCalc. Conc (mg/L)\n"
                        "======\t\t\t==========\t=================\n"
                        "S1          \t\t     0.150\t    2.82540\n"
                        "S2  \t      \t\t     0.000\t   -0.03175\n"
                        "\n"
                        "End of report.\n"));
  // Heading 13, standards 3, equation 3, sample heading 2 and samples 2; the end of the report
  // adds nothing to the count.
  EXPECT_EQ(state_.page.line_count, 13 + 3 + 3 + 2 + 2);
  EXPECT_EQ(state_.page.page_number, 1);
}

TEST_F(WriterTest, NoticeIsFortyOneCharacters) {
  write_report_heading(state_);
  std::string all = text();
  std::size_t first = all.find('\n');
  std::size_t second = all.find('\n', first + 1);
  std::string notice = all.substr(first + 1, second - first - 1);
  EXPECT_EQ(notice.size() - notice.find_first_not_of(' '), 41u) << notice;
}

// Screen width and text length are halved separately, each rounding down: at 80 columns the
// 41-character notice gets 40 - 20 = 20 blanks and the 22-character title 40 - 11 = 29. The blanks
// here are those written, not the signed offset.
struct CentringCase {
  bool paginate;
  int screen_width;
  std::size_t title_blanks;
  std::size_t notice_blanks;
};

// WriterTest already derives from the GoogleTest base class, so only the parameter interface is
// added; TestWithParam would bring in that base a second time.
class CentringTest : public WriterTest,
                     public ::testing::WithParamInterface<CentringCase> {};

TEST_P(CentringTest, TitleAndNoticeAreCentred) {
  const CentringCase& c = GetParam();
  settings_.paginate = c.paginate;
  host_.width = c.screen_width;
  write_report_heading(state_);
  std::string expected = std::string(c.paginate ? "\f" : "") + blanks(c.title_blanks) +
                         "Calreg Curve Fit v1.00\n" + blanks(c.notice_blanks) +
                         "Least-squares results from an AAS report.\n\n\nREPORT FILE: ";
  EXPECT_EQ(text().substr(0, expected.size()), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Widths, CentringTest,
    ::testing::Values(CentringCase{false, 80, 29, 20}, CentringCase{false, 81, 29, 20},
                      CentringCase{false, 100, 39, 30},
                      // An offset of 0 still gives one blank.
                      CentringCase{false, 40, 9, 1}, CentringCase{false, 41, 9, 1},
                      // A negative offset gives as many blanks as its size.
                      CentringCase{false, 20, 1, 10},
                      // A printed page is 80 columns, whatever the screen.
                      CentringCase{true, 100, 29, 20}, CentringCase{true, 20, 29, 20}));

// At 20 columns the title gives 10 - 11 = -1 and 41 characters give 10 - 20 = -10, the offsets
// behind the 1 and 10 blanks of the width 20 case above.
TEST_F(WriterTest, CentreOffsetIsSigned) {
  host_.width = 20;
  EXPECT_EQ(centre_offset(state_, kResultsTitle), -1);
  EXPECT_EQ(centre_offset(state_, std::string(41, 'n')), -10);
  EXPECT_EQ(centre_offset(state_, ""), 10);
}

TEST_F(WriterTest, WithoutPaginationThereAreNoPages) {
  settings_.page_length = 25;
  write_block(5, 100);
  std::string all = text();
  EXPECT_EQ(all.find('\f'), std::string::npos);
  EXPECT_EQ(all.find("Page"), std::string::npos);
  // The line end is part of the search because the heading's "REPORT FILE:" also contains "FILE:".
  EXPECT_EQ(all.find("\nFILE:"), std::string::npos);
  // First and last occurrence coincide, so the sample heading is not repeated.
  EXPECT_EQ(all.find("Sample\t"), all.rfind("Sample\t"));
  EXPECT_EQ(sample_rows(all), 100);
}

TEST_F(WriterTest, SixtySamplesOnTwoPages) {
  settings_.paginate = 1;
  write_block(5, 60);
  std::vector<std::string> page = pages();
  ASSERT_EQ(page.size(), 2u);
  // Heading, five standards, equation and sample heading bring the count to 13 + 5 + 3 + 2 = 23,
  // and 32 rows take it to 55, where the page breaks.
  EXPECT_EQ(sample_rows(page[0]), 32);
  EXPECT_NE(page[0].find("\nX032 "), std::string::npos);
  EXPECT_EQ(page[0].find("Page"), std::string::npos);

  const std::string continuation =
      "FILE: D:\\DATA\\BATCH7.TXT\n"
      "\n"
      "Sample\t\t\tAbsorbance\tCalc. Conc (mg/L)\t\tPage 2\n"
      "======\t\t\t==========\t=================\n"
      "X033        \t\t     0.330\t    3.30000\n";
  EXPECT_EQ(page[1].substr(0, continuation.size()), continuation);
  EXPECT_EQ(sample_rows(page[1]), 28);
  const std::string end = "X060        \t\t     0.600\t    6.00000\n\nEnd of report.\n";
  EXPECT_EQ(page[1].substr(page[1].size() - end.size()), end);
  EXPECT_EQ(state_.page.page_number, 2);
  EXPECT_EQ(state_.page.line_count, 3 + 28);
}

// The length of rows_per_page is also the expected number of pages; a 0 stands for a page with the
// end line but no samples.
struct PageCase {
  int samples;
  std::vector<int> rows_per_page;
};

class PageLengthTest : public WriterTest, public ::testing::WithParamInterface<PageCase> {};

// At the smallest page length the first page holds 2 rows (count 23 to
// 25) and every further page 22 (3 to 25); the end line needs a count
// below page length - 2.
TEST_P(PageLengthTest, RowsPerPage) {
  const PageCase& c = GetParam();
  settings_.paginate = 1;
  settings_.page_length = 25;
  write_block(5, c.samples);
  std::vector<std::string> page = pages();
  // Stops the test on a mismatch, since the loop indexes both lists by the same i.
  ASSERT_EQ(page.size(), c.rows_per_page.size());
  for (std::size_t i = 0; i < page.size(); ++i) {
    EXPECT_EQ(sample_rows(page[i]), c.rows_per_page[i]) << "page " << i + 1;
    if (i > 0) {
      EXPECT_EQ(page[i].rfind("FILE: D:\\DATA\\BATCH7.TXT\n", 0), 0u);
      EXPECT_NE(page[i].find("\t\tPage " + std::to_string(i + 1) + "\n"), std::string::npos);
    }
  }
  EXPECT_EQ(page.back().substr(page.back().size() - 16), "\nEnd of report.\n");
}

// With 24 samples page 2 is exactly full at 3 + 22 = 25, and the next thing written opens page 3,
// be it the end line or sample 25.
INSTANTIATE_TEST_SUITE_P(
    Smallest, PageLengthTest,
    ::testing::Values(PageCase{4, {2, 2}},
                      // Count 22 after the last row: the end line fits.
                      PageCase{21, {2, 19}},
                      // Count 23: the end line goes to a page of its own.
                      PageCase{22, {2, 20, 0}},
                      PageCase{24, {2, 22, 0}},
                      PageCase{25, {2, 22, 1}}));

// Without the sample heading the count is 13 + 5 + 3 = 21, below 25 - 2, so the end line stays on
// the first page.
TEST_F(WriterTest, EndWithoutSampleSection) {
  settings_.paginate = 1;
  settings_.page_length = 25;
  write_report_heading(state_);
  for (int i = 0; i < 5; ++i) write_standard_row(state_, "STANDARD 1", 0, 0);
  write_equation_line(state_);
  write_report_end(state_);
  EXPECT_EQ(pages().size(), 1u);
  EXPECT_EQ(text().find("Sample"), std::string::npos);
}

TEST_F(WriterTest, CommaSeparatedBlock) {
  settings_.csv_output = 1;
  settings_.paginate = 1;
  // Arbitrary starting values that must come out unchanged: comma-separated output neither counts
  // lines nor breaks pages, even with pagination on.
  state_.page = {7, 9};
  write_report_heading(state_);
  write_standard_row(state_, "BLANK     ", 0.0f, 0.0f);
  write_standard_row(state_, "AB\"C", 0.110f, 2.0f);
  write_equation_line(state_);
  write_sample_heading(state_);
  write_sample_row(state_, "S1          ", 0.150f, 2.8254f);
  // Quotes inside a name are doubled and the whole is quoted again, so "Q" comes out with three
  // quotes on each side.
  write_sample_row(state_, "\"Q\"", -0.002f, -0.03175f);
  write_report_end(state_);
  EXPECT_EQ(raw(), crlf("\"Standard\",\"Abs\",\"Conc\"\n"
                        "\"BLANK     \",0.000,0.00000\n"
                        "\"AB\"\"C\",0.110,2.00000\n"
                        "\n"
                        "\"Sample\",\"Abs\",\"Calc Conc.\"\n"
                        "\"S1          \",0.150,2.82540\n"
                        "\"\"\"Q\"\"\",-0.002,-0.03175\n"));
  EXPECT_EQ(state_.page.line_count, 7);
  EXPECT_EQ(state_.page.page_number, 9);
}

TEST_F(WriterTest, LongNumberWidensItsField) {
  // The concentration field is 11 wide and this number needs 12 characters, so it pushes the line
  // out instead of being cut. The nearest float is 123456.7890625, hence the final 06.
  write_sample_row(state_, "S1", 0.150f, 123456.78901f);
  EXPECT_EQ(text(), "S1\t\t     0.150\t123456.78906\n");
}

TEST_F(WriterTest, NineDecimalsShowTheFloat) {
  // The float nearest 0.15 is about 0.15000000596, which nine decimals show as 0.150000006; that
  // is 11 characters in a field of 10, so no padding is left.
  settings_.abs_precision = 9;
  write_standard_row(state_, "STANDARD 1", 0.150f, 1.0f);
  settings_.csv_output = 1;
  write_standard_row(state_, "STANDARD 1", 0.150f, 1.0f);
  EXPECT_EQ(text(),
            "STANDARD 1\t\t0.150000006\t    1.00000\n"
            "\"STANDARD 1\",0.150000006,1.00000\n");
}

TEST_F(WriterTest, HeaderFieldKeepsItsLineEnd) {
  state_.header.operator_name = "ANNA\n";
  write_report_heading(state_);
  EXPECT_NE(text().find("OPERATOR   : ANNA\n\nBATCH DATE : 24/09/97\n"), std::string::npos);
  // The count stays at 13 although the operator's own line end adds a blank line to the heading.
  EXPECT_EQ(state_.page.line_count, 13);
}

}  // namespace
}  // namespace calreg
