// The picture's document: escaping, the point titles, the counts in the
// caption, hollow standards without a reading, the band only with
// statistics, a write that fails; tick labels at any scale; and a layout
// in which no label overlaps another or leaves the page, every flag has a
// shape and a colour of its own, the legend names what is drawn, and the
// residual and low-end panels show what the main panel squeezes.
#include "layouts/plot.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/memory_file.h"
#include "support/svg_layout.h"
#include "support/text_search.h"

namespace calreg {
namespace {

using testing::count_of;

class PlotTest : public ::testing::Test {
 protected:
  PlotTest() {
    points.add_standard(0, "BLANK     ", 0.0f, 0.0f, false);
    points.add_standard(1, "STANDARD 1", 0.061f, 0.2f, false);
    points.add_standard(2, "STANDARD 2", 0.148f, 0.5f, false);
    points.add_standard(3, "STANDARD 3", 0.291f, 1.0f, false);
    points.add_standard(4, "STANDARD 4", 0.566f, 2.0f, false);
    table.point_count = 5;
    const float x[] = {0, 0.2f, 0.5f, 1.0f, 2.0f}, y[] = {0, 0.061f, 0.148f, 0.291f, 0.566f};
    for (int i = 0; i < 5; ++i) table.points[i] = {x[i], y[i]};
    fit = {0.004318f, 0.2822727f, 0.99987f};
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
  points.add_sample("<b>&'\"\x7f\f  ", 0.1f, 0.3f, ReadingKind::number, SampleFlag::none);
  std::string svg = document();
  EXPECT_EQ(svg.find("<script"), std::string::npos);
  EXPECT_EQ(svg.find("<b>"), std::string::npos);
  EXPECT_NE(svg.find("<title>A&amp;B&lt;1&gt;.TXT</title>"), std::string::npos);
  EXPECT_NE(svg.find("&quot;x&quot;&lt;script&gt;"), std::string::npos);
  EXPECT_NE(svg.find("<title>&lt;b&gt;&amp;&apos;&quot;?: absorbance"), std::string::npos);
  std::string text;
  append_xml_text(text, std::string("a\tb\x01\x0b\x80\xff", 7));
  EXPECT_EQ(text, "a b????");
}

TEST_F(PlotTest, CaptionCountsWhatIsNotDrawn) {
  for (int i = 0; i < 1003; ++i)
    points.add_sample("S", 0.1f, 0.3f, ReadingKind::number, SampleFlag::none);
  points.add_sample("OVER", 0.0f, 0.0f, ReadingKind::no_number, SampleFlag::no_reading);
  points.add_sample("INF", 0.0f, 0.0f, ReadingKind::out_of_range, SampleFlag::no_reading);
  points.add_sample("NO LINE", 0.1f, std::nanf(""), ReadingKind::number, SampleFlag::no_line);
  points.add_sample("HUGE", 0.1f, INFINITY, ReadingKind::number, SampleFlag::none);
  points.add_standard(2, "STANDARD 2", std::nanf(""), 0.5f, true);
  EXPECT_FALSE(points.takes_more());
  std::string svg = document();
  EXPECT_EQ(points.samples().size(), kMaxPlottedSamples);
  EXPECT_EQ(count_of(svg, "<title>S: "), 1000u);
  // Broken between its parts where it would be wider than the page.
  EXPECT_NE(svg.find(">Samples drawn: 1000; 3 more not drawn; 2 without a reading, not drawn;<"),
            std::string::npos);
  EXPECT_NE(svg.find(">2 without a result, not drawn; 1 standard(s) without a usable reading "
                     "(hollow)<"),
            std::string::npos);
  EXPECT_NE(svg.find("<title>STANDARD 2: no usable reading, drawn at 0; absorbance n/a"),
            std::string::npos);
  EXPECT_NE(svg.find("fill=\"#ffffff\" stroke=\"#0072B2\" stroke-width=\"1.5\"><title>STANDARD 2"),
            std::string::npos);
  points.clear();
  EXPECT_TRUE(points.takes_more());
  EXPECT_EQ(points.standard_count(), 0);
  EXPECT_EQ(points.samples_not_drawn(), 0u);
  EXPECT_EQ(points.samples_unread(), 0u);
  EXPECT_EQ(points.samples_without_result(), 0u);
}

TEST_F(PlotTest, WildSamplesSitOnTheEdgeAndLeaveTheScaleAlone) {
  points.add_sample("WILD", 500.0f, 1800.0f, ReadingKind::number, SampleFlag::above_range);
  points.add_sample("DEEP", -50.0f, -180.0f, ReadingKind::number, SampleFlag::not_detected);
  std::string wild = document();
  // Drawn inside the frame as triangles at its edge, pointing out.
  testing::SvgLayout layout(wild);
  for (const char* name : {"WILD: ", "DEEP: "}) {
    std::vector<const testing::SvgMark*> marks = layout.titled(name);
    ASSERT_EQ(marks.size(), 1u) << name;
    EXPECT_EQ(marks[0]->points.size(), 3u);
    for (auto [x, y] : marks[0]->points) {
      EXPECT_TRUE(x >= 96 && x <= 690 && y >= 44 && y <= 364) << name << x << "," << y;
    }
  }
  // In the colour of its flag, filled, unlike any flag's outline; the
  // legend's arrow is black and says so.
  EXPECT_EQ(layout.titled("WILD: ")[0]->attributes.at("fill"), "#CC79A7");
  EXPECT_EQ(layout.titled("DEEP: ")[0]->attributes.at("fill"), "#D55E00");
  EXPECT_NE(wild.find(">beyond the axes (colour of its flag)<"), std::string::npos);
  EXPECT_NE(wild.find("fill=\"#000000\" stroke-width=\"1\" stroke=\"#000000\"/>"),
            std::string::npos);
  EXPECT_NE(wild.find("WILD: absorbance 500.000, concentration 1800.00000 mg/L, &gt;CAL; outside "
                      "the plotted range"),
            std::string::npos);
  // The axes reach 1.5 times the top standard, and no further.
  EXPECT_NE(wild.find(">3</text>"), std::string::npos);
  EXPECT_EQ(wild.find(">4</text>"), std::string::npos);
  EXPECT_NE(wild.find("<title>DEEP: absorbance -50.000"), std::string::npos);
}

TEST_F(PlotTest, WithoutALineOrStatisticsThereIsNoBand) {
  statistics = calibration_statistics(table, false, false, 0.05);
  std::string svg = document(false);
  EXPECT_NE(svg.find("No calibration line: the points could not be fitted."), std::string::npos);
  EXPECT_NE(svg.find("Statistics: not available (no calibration line)"), std::string::npos);
  EXPECT_EQ(svg.find("prediction band"), std::string::npos);
  EXPECT_EQ(svg.find("x_c</text>"), std::string::npos);
  EXPECT_EQ(count_of(svg, "<title>"), 1u + 5);
}

TEST_F(PlotTest, AFailedWriteIsReported) {
  std::string bytes;
  testing::MemoryFile file(bytes);
  file.fail_writes = true;
  EXPECT_FALSE(write_plot(file, points, fit, true, statistics, heading));
}

TEST_F(PlotTest, NoPointsAtAllStillGiveADocument) {
  PlotPoints none;
  std::string bytes;
  testing::MemoryFile file(bytes);
  CalibrationStatistics gap;
  ASSERT_TRUE(write_plot(file, none, CalibrationFit{0, 1, 0}, false, gap, heading));
  EXPECT_EQ(bytes.find("nan"), std::string::npos);
  EXPECT_EQ(bytes.find("inf"), std::string::npos);
  EXPECT_NE(bytes.find("</svg>\n"), std::string::npos);
}

// The labels under the concentration axis (the residual panel's, which
// the main panel shares) or left of the main panel's absorbance axis.
std::vector<std::string> axis_labels(const std::string& svg, bool concentration) {
  std::vector<std::string> labels;
  for (const testing::SvgText& t : testing::SvgLayout(svg).texts) {
    bool wanted = concentration ? std::fabs(t.y - 471) < 0.01
                                : std::fabs(t.x - 90) < 0.01 && t.y < 370;
    if (wanted) labels.push_back(t.text);
  }
  return labels;
}

// Tick labels in fixed notation as long as that takes at most eight
// characters, else in scientific notation, one notation and as many
// digits on an axis, and never two alike.
TEST(PlotTicks, LabelsStayShortAndTellEveryTickApart) {
  struct Case {
    double base;
    double scale;
    bool scientific;
    const char* some_label;
  };
  const Case cases[] = {
      {0, 1, false, "2"},           {0, 1e-4, false, "0.0002"},  {0, 1e7, false, "20000000"},
      {0, 1e30, true, "2e30"},      {0, 1e-14, true, "2e-14"},   {0, 1e8, true, "2e8"},
      {0, 1e-6, false, "0.000002"}, {0, 1e-7, true, "2e-7"},     {1e6, 0.1, true, "1.0000002e6"},
      {50, 0.01, false, "50.02"},   {0, 2.5e-14, true, "2.0e-14"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.base << " + " << c.scale << " i");
    PlotPoints points;
    for (int i = 0; i < 5; ++i) {
      float v = static_cast<float>(c.base + c.scale * i);
      points.add_standard(i, "S", v, v, false);
    }
    std::string svg;
    testing::MemoryFile file(svg);
    PlotHeading heading{"T.TXT", "", "", 3, 5};
    ASSERT_TRUE(write_plot(file, points, CalibrationFit{0, 1, 0}, false, CalibrationStatistics{},
                           heading));
    for (bool concentration : {true, false}) {
      std::vector<std::string> labels = axis_labels(svg, concentration);
      ASSERT_GE(labels.size(), 3u);
      std::vector<std::string> sorted = labels;
      std::sort(sorted.begin(), sorted.end());
      EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end())
          << testing::joined(labels);
      // One notation and as many digits in every label of an axis.
      std::vector<std::size_t> digits;
      for (const std::string& label : labels) {
        if (label == "0") continue;
        EXPECT_EQ(label.find('e') != std::string::npos, c.scientific) << label;
        EXPECT_LE(label.size(), c.scientific ? 11u : 8u) << label;
        std::size_t point = label.find('.');
        digits.push_back(c.scientific ? label.find('e')
                         : point == std::string::npos ? 0 : label.size() - point - 1);
      }
      EXPECT_EQ(std::adjacent_find(digits.begin(), digits.end(), std::not_equal_to<>()),
                digits.end())
          << testing::joined(labels);
      EXPECT_NE(std::find(labels.begin(), labels.end(), c.some_label), labels.end())
          << testing::joined(labels);
    }
  }
}

// No text overlaps another or leaves the page, no mark leaves it, the
// limits' labels stay in their panel and every point of the main panel
// stays inside its frame, whatever is drawn.
TEST_F(PlotTest, NoLabelOverlapsAnotherOrLeavesThePage) {
  struct Case {
    const char* what;
    std::function<void()> change;
    bool line;
  };
  const Case cases[] = {
      {"the calibration with its limits", [] {}, true},
      {"x_c and x_q a pixel apart",
       [this] {
         statistics.x_c = 0.1;
         statistics.x_q = 0.1005;
       },
       true},
      {"limits at the right edge",
       [this] {
         statistics.x_c = 2.05;
         statistics.x_q = 2.06;
       },
       true},
      {"flagged and wild samples",
       [this] {
         points.add_sample("ND AT THE BLANK", 0.0f, 0.0f, ReadingKind::number,
                             SampleFlag::not_detected);
         points.add_sample("WILD", 500.0f, 1800.0f, ReadingKind::number, SampleFlag::above_range);
         points.add_sample("DEEP", -50.0f, -180.0f, ReadingKind::number, SampleFlag::not_detected);
         points.add_sample("LEFT", 0.3f, -900.0f, ReadingKind::number, SampleFlag::none);
       },
       true},
      {"a long batch name and date",
       [this] {
         heading.batch = std::string(300, 'B');
         heading.date = std::string(80, 'D');
       },
       true},
      {"a thousand samples and more",
       [this] {
         for (int i = 0; i < 1200; ++i)
           points.add_sample("S", 0.001f * static_cast<float>(i % 600), 0.003f * (i % 600),
                               ReadingKind::number, SampleFlag::none);
         points.add_sample("N", 0, 0, ReadingKind::no_number, SampleFlag::no_reading);
         points.add_standard(3, "STANDARD 3", 0.0f, 1.0f, true);
       },
       true},
      {"no line", [this] { statistics = CalibrationStatistics{}; }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PlotPoints saved_points = points;
    CalibrationStatistics saved_statistics = statistics;
    PlotHeading saved_heading = heading;
    c.change();
    testing::SvgLayout layout(document(c.line));
    EXPECT_EQ(testing::joined(layout.overlapping_texts()), "");
    EXPECT_EQ(testing::joined(layout.outside_the_page()), "");
    EXPECT_EQ(testing::joined(layout.labels_over_points()), "");
    const testing::SvgBox main{96, 44, 690, 364}, low{96, 532, 386, 712};
    for (const testing::SvgText& text : layout.texts) {
      if (text.text == "x_c" || text.text == "x_q") {
        EXPECT_TRUE(text.box.inside(main) || text.box.inside(low)) << text.text << " at " << text.x;
      }
    }
    for (const testing::SvgMark& mark : layout.marks) {
      if (mark.title.empty() || mark.title.find("prediction band") != std::string::npos) continue;
      for (auto [x, y] : mark.points)
        EXPECT_TRUE(x >= main.left && x <= main.right && y >= main.top && y <= main.bottom)
            << mark.title << " at " << x << "," << y;
    }
    points = saved_points;
    statistics = saved_statistics;
    heading = saved_heading;
  }
}

// Each flag has a shape and a colour of its own (colours of the Okabe-Ito
// palette), the samples are outlines drawn after the calibration points,
// so that a sample at the BLANK never hides it or hides under it, and the
// legend names each mark, line and band that is drawn, and no other.
TEST_F(PlotTest, EveryFlagHasItsShapeAndColourAndTheLegendNamesIt) {
  struct Flagged {
    const char* name;
    SampleFlag flag;
    const char* legend;
  };
  const Flagged flagged[] = {
      {"PLAIN", SampleFlag::none, "sample"},
      {"ND", SampleFlag::not_detected, "ND: not detected"},
      {"LOQ", SampleFlag::below_loq, "<LOQ: below x_q"},
      {"CAL", SampleFlag::above_range, ">CAL: above the top standard"},
  };
  PlotPoints plain = points;
  plain.add_sample("PLAIN", 0.1f, 0.3f, ReadingKind::number, SampleFlag::none);
  for (const Flagged& f : flagged)
    points.add_sample(f.name, 0.0f, 0.0f, ReadingKind::number, f.flag);
  // A flag that says a row has no concentration keeps it from the drawing.
  points.add_sample("COMMA", 0.0f, 0.0f, ReadingKind::decimal_comma, SampleFlag::comma);
  points.add_sample("NOCAL", 0.0f, 0.0f, ReadingKind::number, SampleFlag::no_line);
  points.add_sample("NOREAD", 0.0f, 0.0f, ReadingKind::number, SampleFlag::no_reading);
  points.add_standard(2, "STANDARD 2", 0.148f, std::nanf(""), true);
  testing::SvgLayout layout(document());
  for (const char* name : {"COMMA: ", "NOCAL: ", "NOREAD: "})
    EXPECT_TRUE(layout.titled(name).empty()) << name;
  EXPECT_NE(layout.text_of("Samples drawn: 4; 3 without a result, not drawn;"), nullptr);

  const std::string palette = "#0072B2 #56B4E9 #009E73 #D55E00 #E69F00 #CC79A7 #000000";
  std::vector<std::string> shapes, colours;
  for (const Flagged& f : flagged) {
    SCOPED_TRACE(f.name);
    std::vector<const testing::SvgMark*> marks = layout.titled(std::string(f.name) + ": ");
    ASSERT_EQ(marks.size(), 1u);
    const testing::SvgMark& mark = *marks[0];
    std::string shape = mark.element;
    for (auto [x, y] : mark.points) {
      shape += " " + std::to_string(std::lround(2 * (x - mark.points[0].first))) + "," +
               std::to_string(std::lround(2 * (y - mark.points[0].second)));
    }
    shape += mark.attributes.count("r") ? " r" + mark.attributes.at("r") : "";
    shapes.push_back(shape);
    colours.push_back(mark.attributes.at("stroke"));
    EXPECT_NE(palette.find(colours.back()), std::string::npos) << colours.back();
    EXPECT_EQ(mark.attributes.at("fill"), "none");
    EXPECT_NE(layout.text_of(f.legend), nullptr) << f.legend;
  }
  for (std::size_t i = 0; i < shapes.size(); ++i)
    for (std::size_t j = i + 1; j < shapes.size(); ++j) EXPECT_NE(shapes[i], shapes[j]);
  // The four flags a result can carry, and no flag, also differ in colour.
  for (std::size_t i = 0; i < 4; ++i)
    for (std::size_t j = i + 1; j < 4; ++j) EXPECT_NE(colours[i], colours[j]);

  // Every calibration point comes before every sample.
  std::size_t last_standard = 0, first_sample = layout.marks.size();
  for (std::size_t i = 0; i < layout.marks.size(); ++i) {
    const std::string& title = layout.marks[i].title;
    if (title.rfind("BLANK", 0) == 0 || title.rfind("STANDARD", 0) == 0) last_standard = i;
    else if (!title.empty() && title.find("band") == std::string::npos)
      first_sample = std::min(first_sample, i);
  }
  EXPECT_LT(last_standard, first_sample);

  for (const char* entry : {"calibration point", "no usable reading (drawn at 0)",
                            "calibration line", "95 % prediction band", "x_c: decision limit",
                            "x_q: quantification limit"})
    EXPECT_NE(layout.text_of(entry), nullptr) << entry;

  // Only what is drawn is named.
  points = plain;
  testing::SvgLayout only_plain(document());
  EXPECT_NE(only_plain.text_of("sample"), nullptr);
  for (const Flagged& f : flagged)
    if (f.flag != SampleFlag::none) {
      EXPECT_EQ(only_plain.text_of(f.legend), nullptr) << f.legend;
    }
  EXPECT_EQ(only_plain.text_of("no usable reading (drawn at 0)"), nullptr);
  EXPECT_EQ(only_plain.text_of("beyond the axes (colour of its flag)"), nullptr);
}

// The marks and the band in one panel, told by its clip path or its box.
std::vector<const testing::SvgMark*> in_box(const testing::SvgLayout& layout, double top,
                                            double bottom, const char* element) {
  std::vector<const testing::SvgMark*> found;
  for (const testing::SvgMark& m : layout.marks) {
    if (m.element != element || m.points.empty()) continue;
    double y = m.points[0].second;
    if (y >= top && y <= bottom && m.attributes.count("clip-path") == 0) found.push_back(&m);
  }
  return found;
}

// Under the main panel, the residual of each standard about the drawn line
// in absorbance, on the side of 0 it lies; the prediction band about the
// line fills a good part of that panel at any r.
TEST_F(PlotTest, TheResidualPanelShowsEachStandardAndTheBandAtAnyR) {
  struct Case {
    const char* what;
    float noise;
  };
  for (const Case& c : {Case{"the calibration", 0}, Case{"r = 0.9999999", 1}}) {
    SCOPED_TRACE(c.what);
    if (c.noise > 0) {
      const float x[] = {0, 0.2f, 0.5f, 1.0f, 2.0f};
      const float y[] = {0.00001f, 0.05999f, 0.15001f, 0.29999f, 0.60001f};
      for (int i = 0; i < 5; ++i) {
        table.points[i] = {x[i], y[i]};
        points.add_standard(i, i == 0 ? "BLANK" : "STANDARD", y[i], x[i], false);
      }
      fit = {0.0f, 0.3f, 0.9999999f};
      statistics = calibration_statistics(table, true, false, 0.05);
      ASSERT_TRUE(statistics.available());
    }
    std::string svg = document();
    testing::SvgLayout layout(svg);
    ASSERT_NE(layout.text_of("Residual"), nullptr);
    double zero_y = -1;
    for (const testing::SvgMark* line : in_box(layout, 376, 456, "line")) {
      if (line->attributes.count("stroke-width") && line->points[0].first == 96 &&
          line->points[1].first == 690)
        zero_y = line->points[0].second;
    }
    ASSERT_GT(zero_y, 376);
    std::vector<const testing::SvgMark*> marks = in_box(layout, 376, 456, "circle");
    ASSERT_EQ(marks.size(), 5u);
    for (int i = 0; i < 5; ++i) {
      const PlotPoint& p = points.standards()[i];
      double residual = p.absorbance - (fit.intercept + fit.slope * p.concentration);
      double y = marks[static_cast<std::size_t>(i)]->points[0].second;
      if (std::fabs(residual) > 1e-7) {
        EXPECT_EQ(y > zero_y, residual < 0) << i;
      }
    }
    const testing::SvgMark* band = nullptr;
    for (const testing::SvgMark& m : layout.marks)
      if (m.attributes.count("clip-path") && m.attributes.at("clip-path") == "url(#residual)") band = &m;
    ASSERT_NE(band, nullptr);
    EXPECT_EQ(band->attributes.at("stroke"), "#0072B2");  // an edge, not a shade alone
    double middle_top = 1e9, middle_bottom = -1e9;
    for (auto [x, y] : band->points) {
      if (std::fabs(x - 393) < 6) {
        middle_top = std::min(middle_top, y);
        middle_bottom = std::max(middle_bottom, y);
      }
    }
    EXPECT_GT(middle_bottom - middle_top, 20);
  }
}

// The low end, from 0 to about 3 x_q, in a panel of its own when the
// limits are known; a note says why there is none otherwise.
TEST_F(PlotTest, TheLowEndHasItsPanelWhenTheLimitsAreKnown) {
  testing::SvgLayout layout(document());
  ASSERT_NE(layout.text_of("Low end: 0 to 3 x_q (mg/L)"), nullptr);
  std::vector<double> ticks;
  for (const testing::SvgText& t : layout.texts)
    if (std::fabs(t.y - 727) < 0.01) ticks.push_back(std::stod(t.text));
  ASSERT_GE(ticks.size(), 3u);
  EXPECT_EQ(ticks.front(), 0);
  EXPECT_GE(ticks.back(), 2 * statistics.x_q);
  EXPECT_LE(ticks.back(), 3.2 * statistics.x_q);

  statistics = calibration_statistics(table, true, true, 0.05);
  testing::SvgLayout without(document());
  EXPECT_EQ(without.text_of("Low end: 0 to 3 x_q (mg/L)"), nullptr);
  EXPECT_NE(without.text_of("No low-end panel: the limits are not available."), nullptr);
}

}  // namespace
}  // namespace calreg
