// The long table byte for byte: its header row once, whatever is taken
// back; each row's fields, quoted where they need it; the numbers at the
// precisions, the line's in their shortest text; the flags with and
// without the statistics; the acceptance column.
#include "layouts/long_table.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "calibration/acceptance.h"
#include "calibration/statistics.h"
#include "reading/analysis_state.h"
#include "support/memory_file.h"
#include "support/stub_host.h"

namespace calreg {
namespace {

const std::string kHeader = std::string(kLongTableHeader) + "\r\n";
constexpr float kNotAvailable = std::numeric_limits<float>::quiet_NaN();

class LongTableTest : public ::testing::Test {
 protected:
  LongTableTest() : output_(std::make_unique<testing::MemoryFile>(bytes_)) {
    settings_.abs_precision = 3;
    settings_.conc_precision = 5;
    settings_.csv_output = 1;
    settings_.long_table = true;
    host_.clock = {1997, 9, 4, 4, 8, 5, 3};
  }

  const std::string& raw() {
    output_.flush();
    return bytes_;
  }

  // The bytes written since the last take.
  std::string take() {
    output_.flush();
    std::string taken = bytes_;
    bytes_.clear();
    return taken;
  }

  void begin(const ReportHeader& header, std::string_view path = "D:\\DATA\\CU0924.TXT") {
    table_.report_begins(ReportBegins{path, header});
  }

  void line(float slope, float intercept, float r, int points = 5,
            const CalibrationAcceptance* acceptance = nullptr,
            std::string_view unit = {}) {
    LineRecord record;
    record.fit = {intercept, slope, r};
    record.point_count = points;
    record.acceptance = acceptance;
    record.unit = unit;
    table_.calibration_line(record);
  }

  void no_line(int points) {
    LineRecord record;
    record.gap = LineGap::no_fit;
    record.point_count = points;
    table_.calibration_line(record);
  }

  void sample(std::string_view name, Reading absorbance, float concentration,
              std::optional<double> u = std::nullopt, SampleFlag flag = SampleFlag::none) {
    table_.sample(SampleRecord{name, absorbance, concentration, u, flag});
  }

  testing::StubHost host_;
  RunSettings settings_;
  std::string bytes_;
  TextWriter output_;
  LongTable table_{output_, settings_, host_};
  const ReportHeader header_{"M. Keller   ", "09/24/97", "WATER-0924  "};
};

TEST_F(LongTableTest, OneHeaderRowThenARowPerSampleOfEveryReport) {
  begin(header_);
  line(0.048871167f, 0.0022638054f, 0.9999688f);
  sample("W-0924-01   ", {0.15f, ReadingKind::number}, 3.0229743f);
  sample("W-0924-02   ", {0.3f, ReadingKind::number}, 6.0922651f);
  table_.report_ends({true});
  begin({"J. Brandt", "10/03/97", "SOIL-1003"}, "D:\\DATA\\PB1003.TXT");
  line(0.0525f, -0.001666675f, 0.9996222f, 3);
  sample("S-1003-01", {0.15f, ReadingKind::number}, 2.8253968f);
  table_.report_ends({true});
  table_.finish();
  EXPECT_EQ(raw(), kHeader +
                       "D:\\DATA\\CU0924.TXT,WATER-0924,09/24/97,M. Keller,1997-09-04 08:05:03,"
                       "W-0924-01,0.150,3.02297,mg/L,,,0.048871167,0.0022638054,0.9999688,5,\r\n"
                       "D:\\DATA\\CU0924.TXT,WATER-0924,09/24/97,M. Keller,1997-09-04 08:05:03,"
                       "W-0924-02,0.300,6.09227,mg/L,,,0.048871167,0.0022638054,0.9999688,5,\r\n"
                       "D:\\DATA\\PB1003.TXT,SOIL-1003,10/03/97,J. Brandt,1997-09-04 08:05:03,"
                       "S-1003-01,0.150,2.82540,mg/L,,,0.0525,-0.001666675,0.9996222,3,\r\n");
}

// A field with a comma, a quote or a line end is quoted, its quotes
// doubled; padding and a header field's line end are no part of a field.
TEST_F(LongTableTest, FieldsAreQuotedOnlyWhereTheyNeedIt) {
  begin({"Keller, M.\n", "", "\"Q\" 7"}, "D:\\A,B\\X.TXT");
  line(1, 0, 1, 2, nullptr, "ug/L");
  sample("A\"1\"       ", {0.1f, ReadingKind::number}, 0.1f);
  sample("B,2         ", {0.2f, ReadingKind::number}, 0.2f);
  sample("plain\0rest", {0.3f, ReadingKind::number}, 0.3f);
  EXPECT_EQ(raw(), kHeader +
                       "\"D:\\A,B\\X.TXT\",\"\"\"Q\"\" 7\",,\"Keller, M.\",1997-09-04 08:05:03,"
                       "\"A\"\"1\"\"\",0.100,0.10000,ug/L,,,1,0,1,2,\r\n"
                       "\"D:\\A,B\\X.TXT\",\"\"\"Q\"\" 7\",,\"Keller, M.\",1997-09-04 08:05:03,"
                       "\"B,2\",0.200,0.20000,ug/L,,,1,0,1,2,\r\n"
                       "\"D:\\A,B\\X.TXT\",\"\"\"Q\"\" 7\",,\"Keller, M.\",1997-09-04 08:05:03,"
                       "plain,0.300,0.30000,ug/L,,,1,0,1,2,\r\n");
}

// A sample's name loses the padding at both of its ends and whatever
// follows a NUL; what is left is quoted only when it holds a comma, a
// quote or a line end, wherever that stands in the name.
TEST_F(LongTableTest, ASampleNameIsUnpaddedAndQuotedOnlyWhereItNeedsIt) {
  begin(header_);
  line(1, 0, 1);
  struct Case {
    std::string_view name;
    const char* field;
  };
  const Case cases[] = {
      {"W-0924-01   ", "W-0924-01"},
      {" \tLEAD  \r\n", "LEAD"},
      {"            ", ""},
      {"", ""},
      {"QC LONG NAME 0001", "QC LONG NAME 0001"},
      {"QC LONG NAME,0001", "\"QC LONG NAME,0001\""},
      {"ABCDEFGHIJKLMNO\"", "\"ABCDEFGHIJKLMNO\"\"\""},
      {"A\rB", "\"A\rB\""},
      {"A\nB   ", "\"A\nB\""},
      {std::string_view("X \0,Y\"  ", 9), "X"},
      {std::string_view("\0ABC", 4), ""},
  };
  take();
  for (const Case& c : cases) {
    sample(c.name, {0.1f, ReadingKind::number}, 0.1f);
    EXPECT_EQ(take(), std::string("D:\\DATA\\CU0924.TXT,WATER-0924,09/24/97,M. Keller,"
                                  "1997-09-04 08:05:03,") +
                          c.field + ",0.100,0.10000,mg/L,,,1,0,1,5,\r\n")
        << c.field;
  }
}

// Without --stats: no interval, and of the flags only those that say why
// a sample has no result. Values not available are empty fields; a report
// without a line has none of its fields.
TEST_F(LongTableTest, WithoutStatisticsOnlyTheReadingAndLineFlags) {
  begin(header_);
  line(0.5f, 0.01f, 0.999f);
  struct Case {
    Reading absorbance;
    float concentration;
    const char* row_end;
  };
  const Case cases[] = {
      {{0.2f, ReadingKind::number}, 0.38f, "0.200,0.38000,mg/L,,"},
      {{9.0f, ReadingKind::number}, 17.98f, "9.000,17.98000,mg/L,,"},  // no >CAL
      {{0, ReadingKind::no_number}, kNotAvailable, ",,mg/L,,NOREAD"},
      {{0, ReadingKind::out_of_range}, kNotAvailable, ",,mg/L,,NOREAD"},
      {{0, ReadingKind::begun_left}, kNotAvailable, ",,mg/L,,NOREAD"},
      {{0.2f, ReadingKind::decimal_comma}, kNotAvailable, ",,mg/L,,COMMA"},
      {{1e30f, ReadingKind::number}, kNotAvailable, "1000000015047466219876688855040.000,,mg/L,,"},
  };
  ASSERT_EQ(take(), kHeader);
  for (const Case& c : cases) {
    sample("S", c.absorbance, c.concentration);
    EXPECT_EQ(take(), std::string("D:\\DATA\\CU0924.TXT,WATER-0924,09/24/97,M. Keller,"
                                  "1997-09-04 08:05:03,S,") +
                          c.row_end + ",0.5,0.01,0.999,5,\r\n")
        << c.row_end;
  }
  begin(header_);
  no_line(1);
  sample("S", {0.2f, ReadingKind::number}, kNotAvailable);
  EXPECT_EQ(take(), "D:\\DATA\\CU0924.TXT,WATER-0924,09/24/97,M. Keller,1997-09-04 08:05:03,"
                    "S,0.200,,mg/L,,NOCAL,,,,1,\r\n");
}

// With --stats the interval at the concentration's precision (three
// significant digits at least) and the sample's own flag; the acceptance
// verdict of the report's calibration.
TEST_F(LongTableTest, WithStatisticsTheIntervalFlagAndAcceptance) {
  settings_.statistics = 1;
  settings_.conc_precision = 3;
  CalibrationAcceptance pass;
  pass.verdict = Verdict::pass;
  CalibrationAcceptance fail;
  fail.verdict = Verdict::fail;
  CalibrationAcceptance none;
  const std::pair<const CalibrationAcceptance*, std::string> verdicts[] = {
      {&pass, "PASS"}, {&fail, "FAIL"}, {&none, "not available"}, {nullptr, ""}};
  for (const auto& [acceptance, text] : verdicts) {
    begin(header_);
    line(0.5f, 0.01f, 0.999f, 5, acceptance);
    take();
    sample("HIGH", {0.9f, ReadingKind::number}, 1.78f, 0.0421, SampleFlag::above_range);
    sample("LOW", {0.011f, ReadingKind::number}, 0.002f, 0.0000123, SampleFlag::not_detected);
    sample("NONE", {0, ReadingKind::no_number}, kNotAvailable, std::nullopt,
           SampleFlag::no_reading);
    const std::string start =
        "D:\\DATA\\CU0924.TXT,WATER-0924,09/24/97,M. Keller,1997-09-04 08:05:03,";
    const std::string end = ",0.5,0.01,0.999,5," + text + "\r\n";
 EXPECT_EQ(take(), start + "HIGH,0.900,1.780,mg/L,0.0421,>CAL" + end + start +
                         "LOW,0.011,0.002,mg/L,0.0000123,ND" + end + start +
                         "NONE,,,mg/L,,NOREAD" + end)
        << text;
  }
}

// The line's values in the shortest text that reads back as the same
// float, whatever the precision of the other numbers.
TEST_F(LongTableTest, LineValuesReadBackAsTheSameFloats) {
  settings_.abs_precision = 1;
  settings_.conc_precision = 1;
  const float values[] = {0.0022638054f, 1e-7f, -3.4028235e38f, 123456.79f, 0.1f};
  for (float value : values) {
    begin(header_);
    line(value, value, value);
    take();
    sample("S", {0.1f, ReadingKind::number}, 0.1f);
    std::vector<std::string> fields(1);
    for (char c : take()) {
      if (c == ',') fields.emplace_back();
      else fields.back() += c;
    }
    ASSERT_EQ(fields.size(), 16u);
    for (int column : {11, 12, 13})
      EXPECT_EQ(std::strtof(fields[column].c_str(), nullptr), value) << fields[column];
  }
}

// The header row is there exactly once: a report taken back before it
// took it along, and the next report writes it again; a run whose reports
// gave no row still ends with it; a finished run never repeats it.
TEST_F(LongTableTest, TheHeaderRowSurvivesAReportTakenBack) {
  begin(header_);
  line(1, 0, 1);
  sample("GONE", {0.1f, ReadingKind::number}, 0.1f);
  ASSERT_TRUE(output_.roll_back_to(0));
  begin(header_);
  line(1, 0, 1);
  sample("KEPT", {0.1f, ReadingKind::number}, 0.1f);
  const std::uint64_t report_start = output_.mark();
  begin(header_);
  sample("GONE TOO", {0.1f, ReadingKind::number}, 0.1f);
  ASSERT_TRUE(output_.roll_back_to(report_start));
  table_.finish();
  const std::string& text = raw();
  EXPECT_EQ(text.find(kHeader), 0u);
  EXPECT_EQ(text.find(kHeader, 1), std::string::npos);
  EXPECT_NE(text.find(",KEPT,"), std::string::npos);
  EXPECT_EQ(text.find("GONE"), std::string::npos);
}

TEST_F(LongTableTest, ARunWithoutRowsStillHasItsHeaderRow) {
  table_.finish();
  table_.finish();
  EXPECT_EQ(take(), kHeader);
  LongTable other(output_, settings_, host_);
  other.report_begins(ReportBegins{"D:\\DATA\\NONE.TXT", header_});
  other.report_ends({false});
  other.finish();
  EXPECT_EQ(raw(), kHeader);
}

}  // namespace
}  // namespace calreg
