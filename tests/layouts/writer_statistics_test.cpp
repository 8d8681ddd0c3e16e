// The results layouts with --stats: the statistics block and table, the
// interval and flag columns, the flags for readings of every kind, the
// not-available cases, and the block across a page boundary.
#include "support/results_layouts.h"

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "calibration/fit.h"
#include "support/memory_analysis.h"

namespace calreg {
namespace {

// The name carries its own padding to the column width, because the expected rows hold it exactly
// as it is given here.
struct Point {
  const char* name;
  float concentration;
  float absorbance;
};

// A blank and four standards up to 2 mg/L, with a mean of 0.74. Their line has slope 0.28227 and
// intercept 0.00432, with 5 - 2 = 3 degrees of freedom. Ten times the detection limit of 0.0832 is
// below 2, so the note about the top standard belongs to this curve. A changed value here moves
// most of the numbers expected below.
const std::vector<Point> kFivePoints = {{"BLANK     ", 0.0f, 0.0f},
                                        {"STANDARD 1", 0.2f, 0.061f},
                                        {"STANDARD 2", 0.5f, 0.148f},
                                        {"STANDARD 3", 1.0f, 0.291f},
                                        {"STANDARD 4", 2.0f, 0.566f}};

// With a kind other than number the absorbance is still printed and converted, and the kind
// decides the flag.
struct Sample {
  const char* name;
  float absorbance;
  ReadingKind kind = ReadingKind::number;
};

// Writes whole reports into memory and compares the text. The settings are read while the text is
// written, so a test changes them before it calls write_block. State and text stay between calls,
// and a test that writes more than once clears bytes_ or notes where the new text starts.
class WriterStatisticsTest : public testing::MemoryAnalysisTest {
 protected:
  WriterStatisticsTest() {
    settings_.statistics = 1;
    country_.set_time_separator(':');
    // This path comes back in the FILE line after each page break, and one test counts on its
    // length.
    state_.report_path = "D:\\DATA\\BATCH7.TXT";
    state_.header = {"ANNA", "24/09/97", "CU-LOW"};
  }

  // A block as the reader writes it.
  void write_block(const std::vector<Point>& points, const std::vector<Sample>& samples,
                   bool unread_point = false) {
    write_report_heading(state_);
    CalibrationTable& table = state_.table;
    // The table is used again when a test calls write_block several times, so the count has to go
    // back to 0 or the old points would stay in the fit.
    table.point_count = 0;
    for (const Point& p : points) {
      table.points[table.point_count] = {p.concentration, p.absorbance};
      write_standard_row(state_, p.name, p.absorbance, p.concentration);
      // The count goes up only after the row is written, so during write_standard_row it is the
      // index of the very point being written.
      ++table.point_count;
    }
    CalibrationFit& fit = state_.fit;
    // The three results come back through the first arguments, and a return of 0 means that no
    // line could be fitted.
    state_.line_fitted = fit_calibration(fit.intercept, fit.slope, fit.correlation, table,
                                         table.point_count) != 0;
    // The reader fits no line through a point without a reading.
    state_.acceptance = judge_calibration(table, fit, state_.line_fitted && !unread_point,
                                          settings_.min_r, settings_.max_deviation);
    // The held rows go out before the equation, so the standards stay above it whether they were
    // held or written at once.
    write_held_standard_rows(state_);
    write_equation_line(state_);
    // The unread point is told apart from a failed fit here, because the block gives a different
    // reason for each.
    state_.statistics = calibration_statistics(table, state_.line_fitted, unread_point,
                                               settings_.alpha);
    write_statistics_block(state_);
    write_sample_heading(state_);
    for (const Sample& s : samples) {
      // The concentration is worked out even for a reading that is no number. The row writer gets
      // the kind as well and decides from it about the interval and the flag.
      write_sample_row(state_, s.name, s.absorbance, sample_concentration(s.absorbance, fit),
                       s.kind);
    }
    write_report_end(state_);
  }

  // The statistics of the five points, as write_block computes them.
  static CalibrationStatistics statistics_of_five() {
    CalibrationTable table;
    table.point_count = 0;
    for (const Point& p : kFivePoints) table.points[table.point_count++] = {p.concentration, p.absorbance};
    return calibration_statistics(table, true, false, 0.05);
  }

  // The text from the first line that begins with `from`.
  std::string from(const std::string& from) {
    std::string all = text();
    std::size_t at = all.find("\n" + from);
    return at == std::string::npos ? "" : all.substr(at + 1);
  }

};

// One sample for each outcome on the five-point curve. LOW gives 0.0945, above the detection limit
// of 0.0832 but below the quantification limit of 0.1637. MID gives 1.05 and needs no flag. HIGH
// gives 2.46, above the top standard of 2. ZERO gives -0.015, below the decision limit of 0.0416.
const std::vector<Sample> kFourSamples = {
    {"LOW         ", 0.031f}, {"MID         ", 0.302f}, {"HIGH        ", 0.700f},
    {"ZERO        ", 0.0f}};

TEST_F(WriterStatisticsTest, TabularBlockAndColumns) {
  write_block(kFivePoints, kFourSamples);
  // The rest of the report is appended from the text itself, so this comparison judges the
  // standards table alone and the next one the remainder. For STANDARD 2 the line gives (0.148 -
  // 0.00432) / 0.28227 = 0.50902, which is 1.80 % above 0.5. The blank has no relative deviation
  // because its concentration is 0.
  EXPECT_EQ(from("Standard"),
            "Standard\t\tAbsorbance\tConc (mg/L)\tBack-calc.\tDev. (%)\n"
            "========\t\t==========\t===========\t==========\t========\n"
            "BLANK     \t\t     0.000\t    0.00000\t  -0.01530\t     n/a\n"
            "STANDARD 1\t\t     0.061\t    0.20000\t   0.20081\t   +0.40\n"
            "STANDARD 2\t\t     0.148\t    0.50000\t   0.50902\t   +1.80\n"
            "STANDARD 3\t\t     0.291\t    1.00000\t   1.01562\t   +1.56\n"
            "STANDARD 4\t\t     0.566\t    2.00000\t   1.98986\t   -0.51\n"
            "\n" +
                from("The equation"));
  // The figures build on each other. The method deviation is 0.004196 / 0.28227 = 0.01486, and
  // divided by the mean of 0.74 it gives 2.01 %. The decision limit is 2.353 * 0.01486 * sqrt(1 +
  // 1/5 + 0.74^2 / 2.552) = 0.0416, and the detection limit is twice that. The intervals grow with
  // the distance from the mean, so MID at 1.05 has a narrower one than LOW or HIGH.
  EXPECT_EQ(from("The equation"),
            "The equation for the 5-point curve is y = 0.28227x + 0.004 (r = 0.99987, r^2 = 0.99974)\n"
            "\n"
            "Calibration statistics (alpha = 0.05, 3 degrees of freedom)\n"
            "Residual standard deviation  : 0.00420\n"
            "Method standard deviation    : 0.01486 mg/L\n"
            "Relative method deviation    : 2.01 %\n"
            "Decision limit (x_c)         : 0.04161 mg/L\n"
            "Detection limit (x_d)        : 0.08321 mg/L\n"
            "Quantification limit (x_q)   : 0.16368 mg/L\n"
            "Note: the top standard is more than 10 times x_d: the limits of DIN 32645 apply to a calibration near the blank.\n"
            "Acceptance (r >= 0.995, standards within 10 %): PASS\n"
            "\n"
            "\n"
            "Sample\t\t\tAbsorbance\tCalc. Conc (mg/L)\t+/- (95 %)\tFlag\n"
            "======\t\t\t==========\t=================\t==========\t====\n"
            "LOW         \t\t     0.031\t    0.09452\t    0.05523\t<LOQ\n"
            "MID         \t\t     0.302\t    1.05459\t    0.05265\n"
            "HIGH        \t\t     0.700\t    2.46457\t    0.07276\t>CAL\n"
            "ZERO        \t\t     0.000\t   -0.01530\t    0.05644\tND\n"
            "\n"
            "End of report.\n");
  // 13 heading lines, 5 standards, 3 for the equation, 10 for the block
  // (its note and the acceptance included), 2 for the sample heading, 4
  // rows.
  EXPECT_EQ(state_.page.line_count, 37);
}

// With --stats a standards row carries its acceptance, known only once
// the line is: the rows wait for it, and count as they are written.
// Without --stats each row is written as its line is read, as before.
TEST_F(WriterStatisticsTest, StandardsRowsWaitForTheLine) {
  for (bool statistics : {true, false}) {
    SCOPED_TRACE(statistics ? "--stats" : "without --stats");
    settings_.statistics = statistics ? 1 : 0;
    // Both passes share the fixture, so the text of the first has to go before the second is
    // measured. The report heading sets the line count afresh.
    bytes_.clear();
    write_report_heading(state_);
    const std::size_t heading = text().size();
    state_.table.point_count = 0;
    for (const Point& p : {kFivePoints[0], kFivePoints[1]}) {
      state_.table.points[state_.table.point_count] = {p.concentration, p.absorbance};
      write_standard_row(state_, p.name, p.absorbance, p.concentration);
      ++state_.table.point_count;
    }
    // With the statistics nothing may have been added after the heading; without them something
    // must have been.
    EXPECT_EQ(text().size() == heading, statistics) << text();
    // A held row does not count yet: 13 lines are the heading alone, 15 the heading and two rows.
    EXPECT_EQ(state_.page.line_count, statistics ? 13 : 15);
    CalibrationFit& fit = state_.fit;
    // Two points always lie on their line, so the back-calculated value equals the standard and
    // the deviation is +0.00.
    const bool fitted = fit_calibration(fit.intercept, fit.slope, fit.correlation,
                                        state_.table, state_.table.point_count) != 0;
    state_.acceptance = judge_calibration(state_.table, fit, fitted, 0.995, 10);
    // Called in both passes. Without the statistics no row is waiting, so the text and the count
    // of 15 stay as they are.
    write_held_standard_rows(state_);
    EXPECT_EQ(state_.page.line_count, 15);
    EXPECT_EQ(text().substr(heading),
              statistics ? "BLANK     \t\t     0.000\t    0.00000\t   0.00000\t     n/a\n"
                           "STANDARD 1\t\t     0.061\t    0.20000\t   0.20000\t   +0.00\n"
                         : "BLANK     \t\t     0.000\t    0.00000\n"
                           "STANDARD 1\t\t     0.061\t    0.20000\n");
  }
}

// Each 0.0 would earn ND by its value, as ZERO does in the first test. The kind comes first, takes
// the interval away and sets NOREAD or COMMA, while the number calculated from the 0 is still
// printed.
TEST_F(WriterStatisticsTest, ReadingsWithoutANumberOutRankEveryFlag) {
  write_block(kFivePoints, {{"OVER        ", 0.0f, ReadingKind::no_number},
                            {"BIG         ", 0.0f, ReadingKind::out_of_range},
                            {"W1          ", 0.0f, ReadingKind::decimal_comma},
                            {"OK          ", 0.302f}});
  EXPECT_EQ(from("OVER"),
            "OVER        \t\t     0.000\t   -0.01530\t        n/a\tNOREAD\n"
            "BIG         \t\t     0.000\t   -0.01530\t        n/a\tNOREAD\n"
            "W1          \t\t     0.000\t   -0.01530\t        n/a\tCOMMA\n"
            "OK          \t\t     0.302\t    1.05459\t    0.05265\n"
            "\n"
            "End of report.\n");
}

// The three concentrations are equal, so no slope can be calculated. The rows then show the
// absorbance unchanged as the concentration. A sample without a reading keeps NOREAD, which goes
// before NOCAL.
TEST_F(WriterStatisticsTest, AFailedFitFlagsEverySampleNoCal) {
  write_block({{"BLANK     ", 1.0f, 0.0f}, {"STANDARD 1", 1.0f, 0.1f}, {"STANDARD 2", 1.0f, 0.2f}},
              {{"S1          ", 0.5f}, {"S2          ", 0.0f, ReadingKind::no_number}});
  EXPECT_EQ(from("Calibration"),
            "Calibration statistics: not available (no calibration line)\n"
            "Acceptance: not available (no line)\n"
            "\n"
            "\n"
            "Sample\t\t\tAbsorbance\tCalc. Conc (mg/L)\t+/- (95 %)\tFlag\n"
            "======\t\t\t==========\t=================\t==========\t====\n"
            "S1          \t\t     0.500\t    0.50000\t        n/a\tNOCAL\n"
            "S2          \t\t     0.000\t    0.00000\t        n/a\tNOREAD\n"
            "\n"
            "End of report.\n");
}

// With 2 - 2 = 0 degrees of freedom there are no limits to compare with, so even -0.1 gets no
// flag. The top of the range needs only the highest standard: 2.0 is above 1.0 and gets >CAL. The
// acceptance still passes, since the line runs exactly through both points.
TEST_F(WriterStatisticsTest, ATwoPointCurveFlagsOnlyAboveTheRange) {
  write_block({{"BLANK     ", 0.0f, 0.0f}, {"STANDARD 1", 1.0f, 0.1f}},
              {{"S1          ", 0.05f}, {"S2          ", 0.2f}, {"S3          ", -0.01f}});
  EXPECT_EQ(from("Calibration"),
            "Calibration statistics: not available (a 2-point curve)\n"
            "Acceptance (r >= 0.995, standards within 10 %): PASS\n"
            "\n"
            "\n"
            "Sample\t\t\tAbsorbance\tCalc. Conc (mg/L)\t+/- (95 %)\tFlag\n"
            "======\t\t\t==========\t=================\t==========\t====\n"
            "S1          \t\t     0.050\t    0.50000\t        n/a\n"
            "S2          \t\t     0.200\t    2.00000\t        n/a\t>CAL\n"
            "S3          \t\t    -0.010\t   -0.10000\t        n/a\n"
            "\n"
            "End of report.\n");
}

// The sample is still converted with the fitted line and so is not flagged NOCAL. The interval and
// the limits are gone, and the acceptance says no line because the judgement is told that there is
// none.
TEST_F(WriterStatisticsTest, APointWithoutAReadingMakesTheStatisticsUnavailable) {
  write_block(kFivePoints, {{"S1          ", 0.302f}}, true);
  EXPECT_EQ(from("Calibration"),
            "Calibration statistics: not available (a point without a reading)\n"
            "Acceptance: not available (no line)\n"
            "\n"
            "\n"
            "Sample\t\t\tAbsorbance\tCalc. Conc (mg/L)\t+/- (95 %)\tFlag\n"
            "======\t\t\t==========\t=================\t==========\t====\n"
            "S1          \t\t     0.302\t    1.05459\t        n/a\n"
            "\n"
            "End of report.\n");
}

TEST_F(WriterStatisticsTest, AlphaShowsInTheBlockAndTheHeading) {
  settings_.alpha = 0.01;
  write_block(kFivePoints, {});
  // A smaller alpha widens the limits through the t value alone: 0.04161 * 4.541 / 2.353 = 0.0803.
  // The heading names the matching confidence level, 99 %.
  EXPECT_NE(text().find("Calibration statistics (alpha = 0.01, 3 degrees of freedom)\n"),
            std::string::npos);
  EXPECT_NE(text().find("Decision limit (x_c)         : 0.08028 mg/L\n"), std::string::npos);
  EXPECT_NE(text().find("Quantification limit (x_q)   : 0.29444 mg/L\n"), std::string::npos);
  EXPECT_NE(text().find("\t+/- (99 %)\tFlag\n"), std::string::npos);
}

TEST_F(WriterStatisticsTest, ShortestTexts) {
  const std::pair<double, const char*> alphas[] = {
      {0.05, "0.05"}, {0.01, "0.01"}, {0.001, "0.001"}, {0.1, "0.1"}, {0.025, "0.025"}};
  // None of these values has an exact binary form, yet each must come out with no more digits than
  // it was written with.
  for (const auto& [alpha, text] : alphas) EXPECT_EQ(shortest_decimal(alpha), text);
  // The level rounded to ten significant digits, whatever alpha is.
  const std::pair<double, const char*> levels[] = {
      {0.05, "95"}, {0.01, "99"}, {0.001, "99.9"}, {0.1, "90"}, {0.025, "97.5"},
      {0.0001, "99.99"}, {0.3, "70"}, {0.12345, "87.655"}, {1e-10, "99.99999999"},
      {1.234e-10, "99.99999999"}, {1e-15, "100"}, {0.4999999999999, "50"},
      {0.333333333333, "66.66666667"}, {0.0123456789012, "98.76543211"}};
  // The level is 100 * (1 - alpha). For 1.234e-10 that is 99.999999987..., which ten digits turn
  // into 99.99999999, and for 1e-15 the rounding carries all the way up to 100.
  for (const auto& [alpha, text] : levels) EXPECT_EQ(confidence_percent(alpha), text);
}

TEST_F(WriterStatisticsTest, TheBlockCrossesAPageBoundaryLikeAnyLine) {
  settings_.paginate = 1;
  settings_.page_length = 25;
  write_block(kFivePoints, {{"S1          ", 0.302f}, {"S2          ", 0.031f}});
  // 21 lines before the block: four of its lines fit, the fifth begins
  // page 2, whose sample heading then only carries the page number.
  EXPECT_EQ(from("Calibration"),
            "Calibration statistics (alpha = 0.05, 3 degrees of freedom)\n"
            "Residual standard deviation  : 0.00420\n"
            "Method standard deviation    : 0.01486 mg/L\n"
            "Relative method deviation    : 2.01 %\n"
            "\fFILE: D:\\DATA\\BATCH7.TXT\n"
            "Decision limit (x_c)         : 0.04161 mg/L\n"
            "Detection limit (x_d)        : 0.08321 mg/L\n"
            "Quantification limit (x_q)   : 0.16368 mg/L\n"
            "Note: the top standard is more than 10 times x_d: the limits of DIN 32645 apply to a calibration near the blank.\n"
            "Acceptance (r >= 0.995, standards within 10 %): PASS\n"
            "\n"
            "\n"
            "Sample\t\t\tAbsorbance\tCalc. Conc (mg/L)\t+/- (95 %)\tFlag\t\tPage 2\n"
            "======\t\t\t==========\t=================\t==========\t====\n"
            "S1          \t\t     0.302\t    1.05459\t    0.05265\n"
            "S2          \t\t     0.031\t    0.09452\t    0.05523\t<LOQ\n"
            "\n"
            "End of report.\n");
  EXPECT_EQ(state_.page.page_number, 2);
  // The second page counts its FILE line, the six lines left of the block with its closing empty
  // line, two heading lines and two rows.
  EXPECT_EQ(state_.page.line_count, 1 + 6 + 2 + 2);
}

TEST_F(WriterStatisticsTest, LaterPagesKeepThePageTextAtTheEndOfTheWiderHeading) {
  settings_.paginate = 1;
  settings_.page_length = 40;
  std::vector<Sample> many(40, {"S           ", 0.302f});
  write_block(kFivePoints, many);
  // First page: 13 + 5 + 3 + 10 + 2 = 33 lines, then 7 rows.
  std::string all = text();
  // The empty line after FILE is part of the search, so this finds a page that starts with the
  // sample heading and not one that breaks inside the block.
  std::size_t page2 = all.find("\fFILE: D:\\DATA\\BATCH7.TXT\n\nSample");
  ASSERT_NE(page2, std::string::npos);
  // Skips 26 characters: the form feed, the 24 of the FILE line and its newline. The comparison
  // then starts at the empty line.
  EXPECT_EQ(all.substr(page2 + 26),
            "\nSample\t\t\tAbsorbance\tCalc. Conc (mg/L)\t+/- (95 %)\tFlag\t\tPage 2\n"
            "======\t\t\t==========\t=================\t==========\t====\n" +
                [] {
                  std::string rows;
                  // Of the 40 rows 7 fit on the first page, which leaves 33. With the FILE line
                  // and the heading they still fit within 40 lines, so no third page follows.
                  for (int i = 0; i < 33; ++i)
                    rows += "S           \t\t     0.302\t    1.05459\t    0.05265\n";
                  return rows;
                }() +
                "\nEnd of report.\n");
}

TEST_F(WriterStatisticsTest, CommaSeparatedTableAndColumns) {
  settings_.csv_output = 1;
  write_block(kFivePoints, kFourSamples);
  std::string all = text();
  // Every value in the shortest text that reads back as its double, at
  // any precision; only the interval column follows the concentrations'.
  settings_.abs_precision = 3;
  settings_.conc_precision = 2;
  bytes_.clear();
  write_block(kFivePoints, kFourSamples);
  std::string few = text();
  // Cuts out the statistics table alone, up to the empty line before the sample heading. The rows
  // around it do change with the precision and would spoil the comparison.
  auto table_of = [](const std::string& text) {
    std::size_t start = text.find("\"Statistic\"");
    return text.substr(start, text.find("\n\n\"Sample\"") - start);
  };
  EXPECT_EQ(table_of(few), table_of(all));
  // The concentration keeps the two decimals asked for, 0.09, while the interval of 0.05523 takes
  // four decimals to show three significant digits.
  EXPECT_NE(few.find("\"LOW         \",0.031,0.09,0.0552,\"<LOQ\"\n"), std::string::npos)
      << few;
  // Taken from the text written first, before the precisions were lowered. Rows that carry words
  // and not a number, the acceptance and the note, leave the value field empty and put the words
  // in the third field, so a program reading the second column meets numbers or nothing.
  EXPECT_EQ(all.substr(all.find("\"STANDARD 4\"")),
            "\"STANDARD 4\",0.566,2.00000,1.98986,-0.51\n"
            "\n"
            "\"Statistic\",\"Value\",\"Unit\"\n"
            "\"points\",5,\"\"\n"
            "\"slope\",0.28227272629737854,\"abs/(mg/L)\"\n"
            "\"intercept\",0.00431817676872015,\"abs\"\n"
            "\"r\",0.9998701214790344,\"\"\n"
            "\"r2\",0.9997402598264991,\"\"\n"
            "\"alpha\",0.05,\"\"\n"
            "\"degrees of freedom\",3,\"\"\n"
            "\"s(y)\",0.004195964511130662,\"abs\"\n"
            "\"s(x0)\",0.01486493099362989,\"mg/L\"\n"
            "\"V(x0)\",2.00877445698063,\"%\"\n"
            "\"x_c\",0.04160688139063394,\"mg/L\"\n"
            "\"x_d\",0.08321376278126788,\"mg/L\"\n"
            "\"x_q\",0.1636800199583173,\"mg/L\"\n"
            "\"min r\",0.995,\"\"\n"
            "\"max deviation\",10,\"%\"\n"
            "\"acceptance\",,\"PASS\"\n"
            "\"note\",,\"the top standard is more than 10 times x_d: the limits of DIN 32645 apply to a calibration near the blank.\"\n"
            "\n"
            "\"Sample\",\"Abs\",\"Calc Conc.\",\"+/-\",\"Flag\"\n"
            "\"LOW         \",0.031,0.09452,0.05523,\"<LOQ\"\n"
            "\"MID         \",0.302,1.05459,0.05265,\"\"\n"
            "\"HIGH        \",0.700,2.46457,0.07276,\">CAL\"\n"
            "\"ZERO        \",0.000,-0.01530,0.05644,\"ND\"\n");
}

// Where the calibration does not fit the calibration method of DIN 32645
// (fewer than 3 degrees of freedom, a top standard more than 10 times x_d)
// a note follows the limits, one line each; a "note" row in the table,
// its value field left empty for the numbers. No note without statistics.
TEST_F(WriterStatisticsTest, NotesWhereTheCalibrationDoesNotFitTheMethod) {
  const std::string few1 = "N - 2 = 1 degree of freedom: the limits mean little.";
  const std::string few2 = "N - 2 = 2 degrees of freedom: the limits mean little.";
  const std::string wide =
      "the top standard is more than 10 times x_d: the limits of DIN 32645 apply to a "
      "calibration near the blank.";
  struct Case {
    const char* what;
    std::vector<Point> points;
    std::vector<std::string> notes;
  };
  // The two three-point curves differ only in the last absorbance. With 0.21 the scatter puts x_d
  // at about 0.66, and ten times that is above the top standard of 2. With 0.2001 the points lie
  // nearly on a line, x_d falls to about 0.007 and the second note joins the first. Near the blank
  // x_d is about 0.14, so a top standard of 0.4 is within ten times that and no note is due.
  const Case cases[] = {
      {"five points near the blank",
       {{"BLANK     ", 0.0f, 0.0f}, {"STANDARD 1", 0.1f, 0.012f}, {"STANDARD 2", 0.2f, 0.018f},
        {"STANDARD 3", 0.3f, 0.033f}, {"STANDARD 4", 0.4f, 0.039f}},
       {}},
      {"four points",
       {{"BLANK     ", 0.0f, 0.0f}, {"STANDARD 1", 0.1f, 0.012f}, {"STANDARD 2", 0.2f, 0.018f},
        {"STANDARD 3", 0.3f, 0.033f}},
       {few2}},
      {"three points",
       {{"BLANK     ", 0.0f, 0.0f}, {"STANDARD 1", 1.0f, 0.1f}, {"STANDARD 2", 2.0f, 0.21f}},
       {few1}},
      {"three points far from the blank",
       {{"BLANK     ", 0.0f, 0.0f}, {"STANDARD 1", 1.0f, 0.1f}, {"STANDARD 2", 2.0f, 0.2001f}},
       {few1, wide}},
      {"five points far from the blank", kFivePoints, {wide}},
      {"a 2-point curve", {{"BLANK     ", 0.0f, 0.0f}, {"STANDARD 1", 1.0f, 0.1f}}, {}},
  };
  for (bool csv : {false, true}) {
    settings_.csv_output = csv ? 1 : 0;
    for (const Case& c : cases) {
      SCOPED_TRACE(::testing::Message() << c.what << (csv ? ", comma-separated" : ""));
      // The text is not cleared between the cases, so only the part from here on belongs to the
      // present one. Otherwise the search would find the limits of an earlier case.
      const std::size_t start = text().size();
      write_block(c.points, {{"S1          ", 0.02f}});
      const std::string block = text().substr(start);
      std::string expected;
      for (const std::string& note : c.notes)
        expected += csv ? "\"note\",,\"" + note + "\"\n" : "Note: " + note + "\n";
      // Starts with a newline so that it matches at the start of a line. The position found is
      // that newline, which is why the next search begins one character later.
      const std::string last_limit = csv ? "\n\"x_q\"," : "\nQuantification limit (x_q)";
      std::size_t limit = block.find(last_limit);
      if (c.points.size() < 3) {
        // Without the first letter the search covers both spellings, Note in the text layout and
        // note in the comma-separated one.
        EXPECT_EQ(block.find("ote"), std::string::npos) << block;
        continue;
      }
      ASSERT_NE(limit, std::string::npos) << block;
      // The notes among the lines after the last limit, up to the empty
      // line (the acceptance stands there too).
      std::string notes;
      // Starts on the line after the last limit and moves on line by line. An empty line has its
      // newline at its own start, so end equals at and the loop stops there.
      for (std::size_t at = block.find('\n', limit + 1) + 1, end;
           (end = block.find('\n', at)) != std::string::npos && end > at; at = end + 1) {
        const std::string line = block.substr(at, end + 1 - at);
        // A search backwards from position 0 can only match at the start, so this asks whether the
        // line begins with the word.
        if (line.rfind(csv ? "\"note\"" : "Note: ", 0) == 0) notes += line;
      }
      // The notes are joined in the order they were found, so a wrong order, a doubled note or an
      // extra one fails as well as an absent one.
      EXPECT_EQ(notes, expected) << block;
    }
  }
}

// Few decimals never round a statistic or an interval to 0: they widen
// to three significant digits. s(y) is an absorbance.
TEST_F(WriterStatisticsTest, FewDecimalsStillShowThreeSignificantDigits) {
  settings_.abs_precision = 3;
  settings_.conc_precision = 2;
  write_block(kFivePoints, kFourSamples);
  // With two decimals x_d would read 0.08, so it gets four and reads 0.0832. The quantification
  // limit needs only three for 0.164. The sample concentrations themselves do not widen: LOW stays
  // at 0.09 beside an interval of 0.0552.
  EXPECT_EQ(from("Calibration"),
            "Calibration statistics (alpha = 0.05, 3 degrees of freedom)\n"
            "Residual standard deviation  : 0.00420\n"
            "Method standard deviation    : 0.0149 mg/L\n"
            "Relative method deviation    : 2.01 %\n"
            "Decision limit (x_c)         : 0.0416 mg/L\n"
            "Detection limit (x_d)        : 0.0832 mg/L\n"
            "Quantification limit (x_q)   : 0.164 mg/L\n"
            "Note: the top standard is more than 10 times x_d: the limits of DIN 32645 apply "
            "to a calibration near the blank.\n"
            "Acceptance (r >= 0.995, standards within 10 %): PASS\n"
            "\n"
            "\n"
            "Sample\t\t\tAbsorbance\tCalc. Conc (mg/L)\t+/- (95 %)\tFlag\n"
            "======\t\t\t==========\t=================\t==========\t====\n"
            "LOW         \t\t     0.031\t       0.09\t     0.0552\t<LOQ\n"
            "MID         \t\t     0.302\t       1.05\t     0.0527\n"
            "HIGH        \t\t     0.700\t       2.46\t     0.0728\t>CAL\n"
            "ZERO        \t\t     0.000\t      -0.02\t     0.0564\tND\n"
            "\n"
            "End of report.\n");
}

TEST_F(WriterStatisticsTest, TinyStatisticsKeepTheirDigitsAtAnyPrecision) {
  struct Case {
    double value;
    int precision;
    const char* text;
  };
  // The precision is a lower bound, so 123.456 keeps two decimals. 0.000999999 rounds up to the
  // next power of ten and keeps the six decimals its size called for, which gives 0.001000.
  // 4.2e-38 needs 40 decimals for three digits and is still written out; 4.2e-39 would need 41 and
  // goes over to an exponent, even where the precision is 99.
  const Case cases[] = {
      {0.5, 2, "0.500"},           {123.456, 2, "123.46"},     {0.00123456, 5, "0.00123"},
      {0.000999999, 5, "0.001000"}, {0.5, 40, "0.5000000000000000000000000000000000000000"},
      {4.2e-38, 30, "0.0000000000000000000000000000000000000420"},
      {4.2e-39, 30, "4.20e-39"},    {4.2e-45, 5, "4.20e-45"},   {4.2e-45, 99, "4.20e-45"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    bytes_.clear();
    settings_.conc_precision = static_cast<std::int16_t>(c.precision);
    // A complete set of statistics is put in place first, because the block is printed only when
    // they are available. Then the one value under test is replaced, and just its line is looked
    // at.
    state_.statistics = statistics_of_five();
    state_.statistics.x_c = c.value;
    write_statistics_block(state_);
    EXPECT_NE(text().find("Decision limit (x_c)         : " + std::string(c.text) + " mg/L\n"),
              std::string::npos)
        << text();
  }
}

// A result beyond the float range is no concentration (n/a): no
// interval, and no flag (it once had a finite interval, and -inf was ND).
TEST_F(WriterStatisticsTest, ANonFiniteResultHasNoIntervalAndNoFlag) {
  // Both absorbances fit in a float, but divided by the slope of 0.28227 they come to about
  // 1.06e39, and the largest float is about 3.4e38.
  write_block(kFivePoints, {{"FAR BELOW   ", -3e38f}, {"FAR ABOVE   ", 3e38f}});
  for (const char* name : {"\nFAR BELOW   ", "\nFAR ABOVE   "}) {
    std::string all = text();
    std::size_t at = all.find(name);
    ASSERT_NE(at, std::string::npos) << all;
    std::string row = all.substr(at + 1, all.find('\n', at + 1) - at - 1);
    const std::string end = "\t        n/a\t        n/a";  // no flag after them
    // The sizes are unsigned, so a row shorter than the expected end would wrap around in the
    // subtraction below. This check stops the test before that.
    ASSERT_GE(row.size(), end.size());
    EXPECT_EQ(row.substr(row.size() - end.size()), end) << row;
  }
  settings_.csv_output = 1;
  bytes_.clear();
  write_block(kFivePoints, {{"FAR BELOW   ", -3e38f}});
  // After the absorbance come an empty concentration, an empty interval and an empty flag in
  // quotes.
  EXPECT_NE(text().find(",,,\"\"\n"), std::string::npos) << text();
}

// The sample heading and its first row always share a page, as without
// the statistics: no page runs past its length and one counted line.
TEST_F(WriterStatisticsTest, NoPageRunsOverAfterTheBlock) {
  settings_.paginate = 1;
  // Two points give no statistics and so a much shorter block, which puts the page break in other
  // places than the five points do.
  const std::vector<Point> two_points(kFivePoints.begin(), kFivePoints.begin() + 2);
  for (const std::vector<Point>* points : {&kFivePoints, &two_points}) {
    // Each length moves the break by one line, so over the range it falls within the block, around
    // the sample heading and among the rows.
    for (std::uint16_t length = 25; length <= 40; ++length) {
      SCOPED_TRACE(std::to_string(points->size()) + " points, page length " +
                   std::to_string(length));
      bytes_.clear();
      settings_.page_length = length;
      // Sixty rows are more than the longest page tried here can hold, so each pass has at least
      // one page break.
      write_block(*points, std::vector<Sample>(60, {"S           ", 0.302f}));
      std::string all = text();
      std::size_t start = 0;
      while (start < all.size()) {
        // Each page after the first begins with its own form feed. Searching from start + 1 passes
        // over it and finds the next page, and npos as the length takes the rest of the text.
        std::size_t next = all.find('\f', start + 1);
        std::string page = all.substr(start, next == std::string::npos ? next : next - start);
        // Counts the newlines on the page, the uncounted empty lines among them. One more than the
        // page length is allowed.
        EXPECT_LE(std::count(page.begin(), page.end(), '\n'), length + 1) << page;
        std::size_t heading = page.find("======\t\t\t");
        // A heading is followed by a row, or by the end line alone.
        if (heading != std::string::npos) {
          // A heading at the foot of a page with its first row on the next one would fail here.
          EXPECT_TRUE(page.find("\nS           ", heading) != std::string::npos ||
                      page.find("\nEnd of report.", heading) != std::string::npos)
              << page;
        }
        start = next == std::string::npos ? all.size() : next;
      }
    }
  }
}

TEST_F(WriterStatisticsTest, CommaSeparatedGapsAreEmptyFields) {
  settings_.csv_output = 1;
  // Equal concentrations leave no line, so the calculated values are empty fields and not 0, which
  // a reader could take for a result. What is known without a line stays: the number of points,
  // alpha, 2 - 2 = 0 degrees of freedom and the two acceptance criteria. The quotes in the first
  // sample's name come out doubled, so the field still ends where it should.
  write_block({{"BLANK     ", 1.0f, 0.0f}, {"STANDARD 1", 1.0f, 0.1f}},
              {{"S\"1\"        ", 0.5f}, {"S2          ", 0.0f, ReadingKind::no_number}});
  std::string all = text();
  EXPECT_EQ(all.substr(all.find("\"Statistic\"")),
            "\"Statistic\",\"Value\",\"Unit\"\n"
            "\"points\",2,\"\"\n"
            "\"slope\",,\"abs/(mg/L)\"\n"
            "\"intercept\",,\"abs\"\n"
            "\"r\",,\"\"\n"
            "\"r2\",,\"\"\n"
            "\"alpha\",0.05,\"\"\n"
            "\"degrees of freedom\",0,\"\"\n"
            "\"s(y)\",,\"abs\"\n"
            "\"s(x0)\",,\"mg/L\"\n"
            "\"V(x0)\",,\"%\"\n"
            "\"x_c\",,\"mg/L\"\n"
            "\"x_d\",,\"mg/L\"\n"
            "\"x_q\",,\"mg/L\"\n"
            "\"min r\",0.995,\"\"\n"
            "\"max deviation\",10,\"%\"\n"
            "\"acceptance\",,\"not available (no line)\"\n"
            "\n"
            "\"Sample\",\"Abs\",\"Calc Conc.\",\"+/-\",\"Flag\"\n"
            "\"S\"\"1\"\"        \",0.500,0.50000,,\"NOCAL\"\n"
            "\"S2          \",0.000,0.00000,,\"NOREAD\"\n");
}

}  // namespace
}  // namespace calreg
