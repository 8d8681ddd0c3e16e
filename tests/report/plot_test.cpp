// The picture's document: escaping, the point titles, the counts in the
// caption, hollow standards without a reading, the band only with
// statistics, and a write that fails.
#include "report/plot.h"

#include <string>

#include <gtest/gtest.h>

#include "support/memory_file.h"
#include "support/text_search.h"

namespace calreg {
namespace {

using testing::count_of;

// Checks the plot document as text: the writer's output is collected in memory and searched for
// the titles, captions and axis labels it must or must not hold. The fixture's constructor sets up
// one five-point calibration in several matching forms: the standards to draw, the table, the
// fitted line, its statistics and the heading. Tests change these members first and then call
// document(), which writes whatever they hold at that moment. The failing write and the empty plot
// call the writer directly.
class PlotTest : public ::testing::Test {
 protected:
  PlotTest() {
    // Names come padded with blanks, as in a report column; the titles are expected without them.
    points.add_standard(0, "BLANK     ", 0.0f, 0.0f, false);
    points.add_standard(1, "STANDARD 1", 0.061f, 0.2f, false);
    points.add_standard(2, "STANDARD 2", 0.148f, 0.5f, false);
    points.add_standard(3, "STANDARD 3", 0.291f, 1.0f, false);
    points.add_standard(4, "STANDARD 4", 0.566f, 2.0f, false);
    table.point_count = 5;
    const float x[] = {0, 0.2f, 0.5f, 1.0f, 2.0f}, y[] = {0, 0.061f, 0.148f, 0.291f, 0.566f};
    // The table repeats the standards' values with concentration as x and absorbance as y. The two
    // must agree, or the band would belong to other points than those drawn.
    for (int i = 0; i < 5; ++i) table.points[i] = {x[i], y[i]};
    // Intercept first, then slope, then r: the caption prints them as 0.28227x + 0.004 with r =
    // 0.99987.
    fit = {0.004318f, 0.2822727f, 0.99987f};
    // Computed once from the table, so a test that changes the calibration has to compute it
    // again. The 0.05 is what makes the band a 95 % one.
    statistics = calibration_statistics(table, true, false, 0.05);
    heading = {"CAL5.TXT", "B-7", "24/09/97", 3, 5};
  }

  std::string document(bool line_fitted = true) {
    std::string bytes;
    testing::MemoryFile file(bytes);
    EXPECT_TRUE(write_plot(file, points, fit, line_fitted, statistics, heading));
    return bytes;
  }

  PlotPoints points;
  CalibrationTable table;
  CalibrationFit fit;
  CalibrationStatistics statistics;
  PlotHeading heading;
};

TEST_F(PlotTest, EveryPointHasATitleWithItsNameAndValues) {
  points.add_sample("LOW         ", 0.031f, 0.09452f, ReadingKind::number, SampleFlag::below_loq);
  // The concentration follows from the line: (0.302 - 0.004318) / 0.2822727 = 1.05459. The line
  // feed ending the name must not reach the title.
  points.add_sample("MID\n", 0.302f, 1.05459f, ReadingKind::number, SampleFlag::none);
  std::string svg = document();
  EXPECT_EQ(count_of(svg, "<title>"), 1u + 5 + 2 + 1);  // document, points, band
  EXPECT_NE(svg.find("<title>CAL5.TXT</title>"), std::string::npos);
  EXPECT_NE(svg.find("<title>BLANK: absorbance 0.000, concentration 0.00000 mg/L</title>"),
            std::string::npos);
  EXPECT_NE(svg.find("<title>LOW: absorbance 0.031, concentration 0.09452 mg/L, &lt;LOQ</title>"),
            std::string::npos);
  EXPECT_NE(svg.find("<title>MID: absorbance 0.302"), std::string::npos);
  EXPECT_NE(svg.find("95 % prediction band"), std::string::npos);
  EXPECT_NE(svg.find(">x_c</text>"), std::string::npos);
  EXPECT_NE(svg.find(">x_q</text>"), std::string::npos);
  EXPECT_NE(svg.find("Line: y = 0.28227x + 0.004 (r = 0.99987)"), std::string::npos);
  EXPECT_NE(svg.find("CAL5.TXT, batch B-7, 24/09/97"), std::string::npos);
}

TEST_F(PlotTest, MarkupInNamesAndHeadingsIsEscaped) {
  heading.report_name = "A&B<1>.TXT";
  heading.batch = "\"x\"<script>";
  // The DEL inside the name becomes a question mark, while the form feed and blanks after it are
  // trimmed.
  points.add_sample("<b>&'\"\x7f\f  ", 0.1f, 0.3f, ReadingKind::number, SampleFlag::none);
  std::string svg = document();
  EXPECT_EQ(svg.find("<script"), std::string::npos);
  EXPECT_EQ(svg.find("<b>"), std::string::npos);
  EXPECT_NE(svg.find("<title>A&amp;B&lt;1&gt;.TXT</title>"), std::string::npos);
  EXPECT_NE(svg.find("&quot;x&quot;&lt;script&gt;"), std::string::npos);
  EXPECT_NE(svg.find("<title>&lt;b&gt;&amp;&apos;&quot;?: absorbance"), std::string::npos);
  std::string text;
  // A tab turns into a blank; the two control bytes and the two bytes above 0x7F give one question
  // mark each.
  append_xml_text(text, std::string("a\tb\x01\x0b\x80\xff", 7));
  EXPECT_EQ(text, "a b????");
}

TEST_F(PlotTest, CaptionCountsWhatIsNotDrawn) {
  // Three more than the 1000 that are kept, so the caption must report 3 not drawn.
  for (int i = 0; i < 1003; ++i)
    points.add_sample("S", 0.1f, 0.3f, ReadingKind::number, SampleFlag::none);
  // Samples without a reading are counted apart, even when the plot is already full.
  points.add_sample("OVER", 0.0f, 0.0f, ReadingKind::no_number, SampleFlag::no_reading);
  points.add_sample("INF", 0.0f, 0.0f, ReadingKind::out_of_range, SampleFlag::no_reading);
  // The fixture gave index 2 a reading; now it has none. Table, fit and statistics stay as they
  // were.
  points.add_standard(2, "STANDARD 2", 0.0f, 0.5f, true);
  EXPECT_FALSE(points.takes_more());
  std::string svg = document();
  EXPECT_EQ(points.samples().size(), kMaxPlottedSamples);
  EXPECT_EQ(count_of(svg, "<title>S: "), 1000u);
  EXPECT_NE(svg.find("Samples drawn: 1000; 3 more not drawn; 2 without a reading, not drawn; "
                     "1 standard(s) without a reading (hollow)"),
            std::string::npos);
  EXPECT_NE(svg.find("<title>STANDARD 2: no reading (taken as 0); absorbance 0.000"),
            std::string::npos);
  // The title directly after the white fill ties the hollow marker to this very standard.
  EXPECT_NE(svg.find("fill=\"#ffffff\"><title>STANDARD 2"), std::string::npos);
  // Clearing must reset the counters too, or the next plot's caption would carry over old numbers.
  points.clear();
  EXPECT_TRUE(points.takes_more());
  EXPECT_EQ(points.standard_count(), 0);
  EXPECT_EQ(points.samples_not_drawn(), 0u);
  EXPECT_EQ(points.samples_unread(), 0u);
}

TEST_F(PlotTest, WildSamplesSitOnTheEdgeAndLeaveTheScaleAlone) {
  points.add_sample("WILD", 500.0f, 1800.0f, ReadingKind::number, SampleFlag::above_range);
  points.add_sample("DEEP", -50.0f, -180.0f, ReadingKind::number, SampleFlag::not_detected);
  std::string wild = document();
  EXPECT_NE(wild.find("<polygon points="), std::string::npos);
  EXPECT_NE(wild.find("WILD: absorbance 500.000, concentration 1800.00000 mg/L, &gt;CAL; outside "
                      "the plotted range"),
            std::string::npos);
  // The axes reach 1.5 times the top standard, and no further.
  EXPECT_NE(wild.find(">3</text>"), std::string::npos);
  // The top standard is 2.0, so the axis ends at 1.5 * 2.0 = 3; a scale that followed the sample
  // at 1800 would go far past it.
  EXPECT_EQ(wild.find(">4</text>"), std::string::npos);
  EXPECT_NE(wild.find("<title>DEEP: absorbance -50.000"), std::string::npos);
}

TEST_F(PlotTest, WithoutALineOrStatisticsThereIsNoBand) {
  // The constructor's statistics assume a fitted line, so they are replaced to match the false
  // passed to document().
  statistics = calibration_statistics(table, false, false, 0.05);
  std::string svg = document(false);
  EXPECT_NE(svg.find("No calibration line: the points could not be fitted."), std::string::npos);
  EXPECT_NE(svg.find("Statistics: not available (no calibration line)"), std::string::npos);
  EXPECT_EQ(svg.find("prediction band"), std::string::npos);
  EXPECT_EQ(svg.find("x_c</text>"), std::string::npos);
  // Only the document's own title and those of the five standards remain.
  EXPECT_EQ(count_of(svg, "<title>"), 1u + 5);
}

TEST_F(PlotTest, AFailedWriteIsReported) {
  std::string bytes;
  testing::MemoryFile file(bytes);
  // Set before the write; document() is no use here, as it expects success.
  file.fail_writes = true;
  EXPECT_FALSE(write_plot(file, points, fit, true, statistics, heading));
}

TEST_F(PlotTest, NoPointsAtAllStillGiveADocument) {
  PlotPoints none;
  std::string bytes;
  testing::MemoryFile file(bytes);
  CalibrationStatistics gap;
  ASSERT_TRUE(write_plot(file, none, CalibrationFit{0, 1, 0}, false, gap, heading));
  // With no points there is no extent to scale by, and a division by zero would show up as one of
  // these words among the coordinates.
  EXPECT_EQ(bytes.find("nan"), std::string::npos);
  EXPECT_EQ(bytes.find("inf"), std::string::npos);
  EXPECT_NE(bytes.find("</svg>\n"), std::string::npos);
}

}  // namespace
}  // namespace calreg
